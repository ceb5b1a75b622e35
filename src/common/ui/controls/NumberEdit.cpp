/*
 * Turns text into a 64-bit value and back, and filters the keys typed in between. A key press
 * passes IsValidChar, which also settles the input mode; the key release stores the parsed text in
 * FValue; leaving the box calls ExitStep, which parses once more and writes the text anew through
 * SetValue. FNumMode decides how a value is shown and FInpNumMd how typed text is read, unless
 * prefixes are on, when the text's first character decides. Setters of the display settings
 * reformat from FValue, not from the text.
 */
#include "NumberEdit.h"

#include "StringUtils.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>

#include <cmath>
#include <limits>

namespace {

// One function shared by all number edits, created at first use so that it does not depend on the
// order in which static objects are set up.
TNumberEdit::TBeeper &beeper() {
  static TNumberEdit::TBeeper b;
  return b;
}

TNumMode modeOfChar(QChar c) {
  switch (c.unicode()) {
    case u'$':
      return nmHex;
    case u'%':
      return nmOctal;
    case u'!':
      return nmBin;
    default:
      return nmDecimal;
  }
}

QChar prefixOf(TNumMode m) {
  switch (m) {
    case nmHex:
      return u'$';
    case nmOctal:
      return u'%';
    case nmBin:
      return u'!';
    default:
      return QChar();
  }
}

// Digits for the largest byte, 255: FF in hexadecimal, 11111111 in binary, and three digits both
// in octal (377) and in decimal.
int digitsPerByte(TNumMode m) {
  switch (m) {
    case nmHex:
      return 2;
    case nmBin:
      return 8;
    default:
      return 3;
  }
}

// Digits needed for Bits bits in the mode's base: Bits x ln 2 / ln base + 0.5,
// rounded half to even. Power-of-two bases are worked out exactly, so that 63
// bits give 22 octal digits and not 21 through a rounding error.
int digitsForBits(int bits, TNumMode mode) {
  const int b = qBound(0, bits, 63);
  int k = 0;
  if (mode == nmHex) k = 4;
  else if (mode == nmOctal) k = 3;
  else if (mode == nmBin) k = 1;
  if (k == 0) return int(std::nearbyint(b * std::log(2.0) / std::log(10.0) + 0.5));
  const int num = 2 * b + k;  // (b / k + 1/2) = num / (2k)
  const int den = 2 * k;
  int q = num / den;
  const int r = num % den;
  // An exact half goes to the even neighbour. For 63 bits in octal, num is 129 and den 6, so q is
  // 21 with r 3, a half, and the odd 21 becomes 22. For 32 bits in hexadecimal, 68 / 8 gives 8
  // with r 4, and the even 8 stays.
  if (2 * r > den || (2 * r == den && (q & 1))) ++q;
  return q;
}

// The limits are tested before adding, because signed overflow is undefined in C++. Subtracting b
// from the limit on its own side cannot overflow.
qint64 saturatingAdd(qint64 a, qint64 b) {
  if (b > 0 && a > std::numeric_limits<qint64>::max() - b) return std::numeric_limits<qint64>::max();
  if (b < 0 && a < std::numeric_limits<qint64>::min() - b) return std::numeric_limits<qint64>::min();
  return a + b;
}

}  // namespace

// ---- TCustomNumEdit ---------------------------------------------------------

TCustomNumEdit::TCustomNumEdit(QWidget *parent) : QLineEdit(parent) {}

bool TCustomNumEdit::IsValidChar(QChar) { return true; }

void TCustomNumEdit::IncrementValue(int) {}

void TCustomNumEdit::SetAlignment(Qt::Alignment Value) { setAlignment(Value); }

void TCustomNumEdit::keyPressEvent(QKeyEvent *event) {
  const QString t = event->text();
  // Keys with Ctrl or Alt, and characters below 33 such as the space or the control characters, go
  // to QLineEdit unchecked, so that shortcuts and editing keys keep working.
  if (t.size() == 1 && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    const QChar c = t.at(0);
    if (c.unicode() >= 33 && !IsValidChar(c)) {
      TNumberEdit::Beep();
      event->accept();
      return;
    }
  }
  QLineEdit::keyPressEvent(event);
}

// ---- TNumberEdit ------------------------------------------------------------

TNumberEdit::TNumberEdit(QWidget *parent) : TCustomNumEdit(parent) {
  setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setText(QStringLiteral("0"));
}

void TNumberEdit::SetBeeper(TBeeper Beeper) { beeper() = std::move(Beeper); }

void TNumberEdit::Beep() {
  if (beeper()) beeper()();
  else QApplication::beep();
}

TNumMode TNumberEdit::ModeForTyping(QChar Key) const {
  const QString t = text().trimmed();
  const bool whollySelected = hasSelectedText() && selectedText().trimmed() == t;
  // Text that stays in the box decides by its first character: after "$1" an "A" is a hexadecimal
  // digit, while after "12" a "$" is refused. If the box is empty or the key replaces all of the
  // text, the key itself decides.
  const QChar decider = (!t.isEmpty() && !whollySelected) ? t.at(0) : Key;
  return modeOfChar(decider);
}

bool TNumberEdit::IsValidChar(QChar Key) {
  const ushort c = Key.unicode();
  if (c < 33) return true;
  if (c > 255) return false;
  // Without prefixes the input mode stays the one SetNumMode gave.
  if (FPrefix) FInpNumMd = ModeForTyping(Key);
  // Bytes are shown separated by "_": the user may type them the same way.
  if (FBytes && c == u'_') return true;
  switch (FInpNumMd) {
    case nmHex:
      return c == u'$' || (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
    case nmOctal:
      return c == u'%' || (c >= u'0' && c <= u'7');
    case nmBin:
      return c == u'!' || c == u'0' || c == u'1';
    default:
      return c == u'+' || c == u'-' || (c >= u'0' && c <= u'9');
  }
}

qint64 TNumberEdit::ParseText(bool beep) {
  const QString t = text().trimmed();
  // A lone sign is the start of a number, not an error, so it gives 0 without a beep.
  if (t.isEmpty() || t == QStringLiteral("+") || t == QStringLiteral("-")) return 0;
  const TNumMode mode = FPrefix ? modeOfChar(t.at(0)) : FInpNumMd;
  FConvertError = false;
  quint64 result = 0;  // unsigned: a long text wraps instead of overflowing
  for (const QString &part : t.split(u'_')) {
    qint64 v = 0;
    bool ok = false;
    switch (mode) {
      case nmHex:
        ok = TryHexTextToInt(part, v);
        break;
      case nmOctal:
        ok = TryOctTextToInt(part, v);
        break;
      case nmBin:
        ok = TryBinTextToInt(part, v);
        break;
      default:
        v = RemoveSpaces(part).toLongLong(&ok, 10);
        break;
    }
    if (!ok) {
      if (beep) Beep();
      FConvertError = true;
      v = 0;
    }
    // The parts are bytes with the highest first: "001_002" gives (1 << 8) + 2 = 258. A part that
    // cannot be converted counts as 0, and the others keep their places.
    result = (result << 8) + quint64(v);
  }
  return qint64(result);
}

QString TNumberEdit::FormatPart(quint64 Value, int Digits) const {
  const qint64 s = qint64(Value);
  QString r;
  switch (FNumMode) {
    case nmHex:
    case nmOctal:
    case nmBin: {
      // A negative value that fits the edit's width is shown in that width
      // (-1 in 16 bits is $FFFF); any other value with all its 64 bits.
      quint64 v = Value;
      // For 16 bits the lowest value that fits is -32768, so -40000 keeps all 64 bits. The test
      // for 64 also keeps the shift by FBits below the width of the type, where it is defined.
      // Single bytes from FormatValue are never negative here.
      if (s < 0 && FBits < 64 && s >= -(qint64(1) << (FBits - 1))) v &= (quint64(1) << FBits) - 1;
      if (FNumMode == nmHex) r = IntToHexText(v, Digits, FGroupDigits);
      else if (FNumMode == nmOctal) r = IntToOctText(v, Digits, FGroupDigits);
      else r = IntToBinText(v, Digits, FGroupDigits);
      if (FPrefix) r.prepend(prefixOf(FNumMode));
      return r;
    }
    default:
      return IntToDecText(s, Digits, FGroupDigits, FNumMode == nmZeroDec);
  }
}

QString TNumberEdit::FormatValue(qint64 Value) const {
  if (FBytes) {
    // Rounds up to whole bytes: 16 bits make 2 groups, 17 make 3. The loop takes the lowest byte
    // first, so each part is put in front of the earlier ones. FDigits plays no part in this form.
    const int groups = (FBits - 1) / 8 + 1;
    const int dpb = digitsPerByte(FNumMode);
    QStringList parts;
    quint64 v = quint64(Value);
    for (int i = 0; i < groups; ++i) {
      parts.prepend(FormatPart(v & 0xFF, dpb));
      v >>= 8;
    }
    return parts.join(u'_');
  }
  int digits = FDigits;
  // A digit count of 0 means the width that FBits needs, such as 8 hexadecimal digits for 32 bits;
  // plain decimal gets no such width.
  if (FNumMode != nmDecimal && digits == 0) digits = digitsForBits(FBits, FNumMode);
  return FormatPart(quint64(Value), digits);
}

void TNumberEdit::SetValue(qint64 Value) {
  const bool changed = Value != FValue;
  FValue = Value;
  setText(FormatValue(Value));
  deselect();
  setCursorPosition(text().size());
  // setText clears the modified flag of QLineEdit, so the flag can only be set after it.
  if (changed) setModified(true);
}

void TNumberEdit::IncrementValue(int Delta) {
  // From the text the user sees now: the remembered value may be older.
  SetValue(saturatingAdd(GetValue(), Delta));
}

void TNumberEdit::SetBits(int Value) {
  if (Value == 0) Value = 32;
  // At least 1, because FormatPart shifts by FBits - 1.
  Value = qBound(1, Value, 64);
  // Like the other setters, returns early on an unchanged setting, since reformatting would drop
  // the selection and move the cursor to the end.
  if (Value == FBits) return;
  FBits = Value;
  Reformat();
}

void TNumberEdit::SetDigits(int Value) {
  Value = qBound(0, Value, 64);
  if (Value == FDigits) return;
  FDigits = Value;
  Reformat();
}

void TNumberEdit::SetGroupDigits(int Value) {
  Value = qBound(0, Value, 64);
  if (Value == FGroupDigits) return;
  FGroupDigits = Value;
  Reformat();
}

void TNumberEdit::SetPrefix(bool Value) {
  if (Value == FPrefix) return;
  FPrefix = Value;
  Reformat();
}

void TNumberEdit::SetBytes(bool Value) {
  if (Value == FBytes) return;
  FBytes = Value;
  Reformat();
}

void TNumberEdit::SetNumMode(TNumMode Value) {
  if (Value == FNumMode) return;
  FNumMode = Value;
  // Set before the reformatting, so that without prefixes the new text is also read in the mode it
  // is written in.
  FInpNumMd = Value;
  Reformat();
}

void TNumberEdit::keyPressEvent(QKeyEvent *event) { TCustomNumEdit::keyPressEvent(event); }

void TNumberEdit::keyReleaseEvent(QKeyEvent *event) {
  // Follows the typing without beeping at every half-typed text ("$", "-");
  // a text that stays wrong beeps when the box is left.
  FValue = ParseText(false);
  TCustomNumEdit::keyReleaseEvent(event);
}

void TNumberEdit::focusInEvent(QFocusEvent *event) {
  TCustomNumEdit::focusInEvent(event);
  // When a mouse click brings the focus, nothing is selected, so that the click can place the
  // cursor.
  if (FAutoSelect && !(QApplication::mouseButtons() & Qt::LeftButton)) selectAll();
}

void TNumberEdit::focusOutEvent(QFocusEvent *event) {
  TCustomNumEdit::focusOutEvent(event);
  // Another window or a context menu taking the focus is not leaving the box.
  if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason) return;
  // Virtual: TRangeEdit refuses values outside its limits at this step.
  ExitStep();
}

// With prefixes on and decimal display, a typed "$FF" is read as 255 and shown in decimal.
void TNumberEdit::ExitStep() { SetValue(GetValue()); }
