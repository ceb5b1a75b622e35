/*
 * Turns 64-bit integers into padded, grouped text and back, and does the same for byte sizes. The
 * based formatters take the digits of the magnitude, zero-fill them and then group them, so filled
 * zeros are grouped like real digits. All based parsers go through splitNumberText, which strips
 * and validates before any arithmetic; the throwing forms only wrap the Try forms. No state is
 * kept here: separators are looked up on each call that needs them.
 */
#include "NumberUtils.h"

#include <QLocale>

#include "GnuGetText.h"
#include "StringFormat.h"
#include "StringUtils.h"

#include <algorithm>
#include <cmath>

namespace {

const QString Blank = QStringLiteral(" ");

// The digits of Value's magnitude in the given base (no sign), upper case.
QString magnitudeDigits(quint64 magnitude, int base) {
  return QString::number(magnitude, base).toUpper();
}

quint64 magnitudeOf(qint64 Value) {
  // Negating Value directly would overflow for the lowest qint64. Adding 1 first keeps the
  // negation in range: -9223372036854775808 becomes 9223372036854775807, and the last 1 is added
  // in unsigned arithmetic.
  return Value < 0 ? quint64(-(Value + 1)) + 1 : quint64(Value);
}

QString zeroFill(const QString &digits, int Digits) {
  return digits.length() < Digits ? QString(Digits - digits.length(), u'0') + digits : digits;
}

// Puts Separator before every Size characters counted from the right.
QString groupFromRight(const QString &text, int Size, const QString &Separator) {
  if (Size <= 0 || Separator.isEmpty() || text.length() <= Size) return text;
  QString result;
  result.reserve(text.length() + Separator.length() * (text.length() / Size));
  // The leading group takes the remainder. "1234567" by 3 has first = 1, so separators land before
  // indexes 1 and 4: 1,234,567. With six digits first is 0, and the i > 0 test keeps a separator
  // from the front.
  const int first = text.length() % Size;
  for (int i = 0; i < text.length(); ++i) {
    if (i > 0 && (i - first) % Size == 0) result += Separator;
    result += text.at(i);
  }
  return result;
}

// Width of a field of Chars characters once Size-grouping with Separator has widened it.
int groupedWidth(int Chars, int Size, const QString &Separator) {
  if (Size <= 0 || Chars <= 0) return Chars;
  // A full field of 10 characters grouped by 3 holds (10 - 1) / 3 = 3 separators, so with a
  // one-character separator it becomes 13 wide.
  return Chars + int(Separator.length()) * ((Chars - 1) / Size);
}

// Value of an ASCII digit or hexadecimal letter (either case), else -1.
int digitValue(QChar c) {
  const char16_t u = c.unicode();
  if (u >= u'0' && u <= u'9') return u - u'0';
  if (u >= u'a' && u <= u'f') return u - u'a' + 10;
  if (u >= u'A' && u <= u'F') return u - u'A' + 10;
  return -1;
}

// Reads the optional sign and prefix, drops every blank, and checks that
// what is left consists of digits of the base. Returns false for a text
// that is empty once the blanks are gone.
bool splitNumberText(const QString &S, QChar Prefix, int Base, bool &Negative, QString &Digits) {
  QString s = S;
  // Blanks go first, so "- 1 0" reads as -10. The sign must then precede the prefix: "-$1F"
  // passes, while "$-1F" fails because "-" is no digit.
  s.remove(Blank);
  if (s.isEmpty()) return false;
  int pos = 0;
  Negative = s.at(pos) == u'-';
  if (Negative) ++pos;
  if (pos < s.length() && s.at(pos) == Prefix) ++pos;
  // Digits may end up empty with a true result, as for "-" or "$" alone. The callers decide:
  // TryHexTextToInt refuses it, tryAccumulate leaves the value at 0.
  Digits = s.mid(pos);
  for (const QChar c : Digits) {
    const int d = digitValue(c);
    if (d < 0 || d >= Base) return false;
  }
  return true;
}

bool tryAccumulate(const QString &S, QChar Prefix, int Base, qint64 &Value) {
  Value = 0;
  bool negative = false;
  QString digits;
  if (!splitNumberText(S, Prefix, Base, negative, digits)) return false;
  quint64 acc = 0;
  // Each character has passed the base check, so digitValue cannot give -1 here. Octal "777" runs
  // 7, 63, 511; beyond 64 bits the unsigned product wraps without undefined behaviour.
  for (const QChar c : digits) acc = acc * quint64(Base) + quint64(digitValue(c));
  // Negating in unsigned arithmetic yields the two's complement pattern: 5 becomes 2^64 - 5, which
  // the cast turns into -5.
  if (negative) acc = 0 - acc;
  Value = qint64(acc);
  return true;
}

[[noreturn]] void raiseConvertError(const char *Text, const QString &S) {
  throw EConvertError(SafeFormat(BvTrRes(Text), S));
}

}  // namespace

QString FormatIntDigits(qint64 Value, int Digits) {
  const QString digits = zeroFill(magnitudeDigits(magnitudeOf(Value), 10), Digits);
  return Value < 0 ? u'-' + digits : digits;
}

QString IntToDecText(qint64 Value, int Digits, int GroupSize, bool ZeroPad) {
  const QString sign = Value < 0 ? QStringLiteral("-") : QString();
  QString body = magnitudeDigits(magnitudeOf(Value), 10);
  if (ZeroPad) {
    body = zeroFill(body, Digits);
    // The sign is added after grouping, so no blank can follow it: -1234 with Digits 6 and
    // GroupSize 3 gives "-001 234".
    return sign + groupFromRight(body, GroupSize, Blank);
  }
  int width = qAbs(Digits);
  if (Digits < 0) {
    // Body and field width must go through the same grouping steps, or columns would lose their
    // alignment. With "," as separator, -1234567 and Digits -10 give "1,234,567" and width 13; the
    // sign uses one place and three blanks pad the left.
    const QString thousands = GetFormatSettings().ThousandSeparator;
    body = groupFromRight(body, 3, thousands);
    width = groupedWidth(width, 3, thousands);
  }
  body = groupFromRight(body, GroupSize, Blank);
  width = groupedWidth(width, GroupSize, Blank);
  // rightJustified does not truncate by default, so a number wider than the field is shown whole.
  return (sign + body).rightJustified(width, u' ');
}

QString IntToHexText(quint64 Value, int Digits, int GroupSize) {
  // Filling comes before grouping: 0xBEEF with Digits 6 and GroupSize 2 becomes "00BEEF", then "00
  // BE EF". A negative number passed in shows its two's complement digits, so -1 gives sixteen F.
  return groupFromRight(zeroFill(magnitudeDigits(Value, 16), Digits), GroupSize, Blank);
}

QString IntToOctText(quint64 Value, int Digits, int GroupSize) {
  return groupFromRight(zeroFill(magnitudeDigits(Value, 8), Digits), GroupSize, Blank);
}

QString IntToBinText(quint64 Value, int Digits, int GroupSize) {
  return groupFromRight(zeroFill(magnitudeDigits(Value, 2), Digits), GroupSize, Blank);
}

bool TryHexTextToInt(const QString &S, qint64 &Value) {
  Value = 0;
  bool negative = false;
  QString digits;
  if (!splitNumberText(S, u'$', 16, negative, digits) || digits.isEmpty()) return false;
  // Up to 16 significant digits fill the 64 bits (the top one gives a
  // negative number); more would not fit.
  int start = 0;
  while (start < digits.length() - 1 && digits.at(start) == u'0') ++start;
  // The loop above stops before the last digit, so "0000" still leaves one "0" to convert. Leading
  // zeros therefore never count towards the 16.
  if (digits.length() - start > 16) return false;
  bool ok = false;
  quint64 acc = digits.mid(start).toULongLong(&ok, 16);
  if (!ok) return false;
  // "-1" and "FFFFFFFFFFFFFFFF" both end as -1, since the result is the 64-bit pattern read as
  // signed.
  if (negative) acc = 0 - acc;
  Value = qint64(acc);
  return true;
}

bool TryOctTextToInt(const QString &S, qint64 &Value) { return tryAccumulate(S, u'%', 8, Value); }

bool TryBinTextToInt(const QString &S, qint64 &Value) { return tryAccumulate(S, u'!', 2, Value); }

qint64 HexTextToInt(const QString &S) {
  qint64 value = 0;
  if (!TryHexTextToInt(S, value)) raiseConvertError("%s is not a valid hex value", S);
  return value;
}

qint64 OctTextToInt(const QString &S) {
  qint64 value = 0;
  if (!TryOctTextToInt(S, value)) raiseConvertError("%s is not a valid octal value", S);
  return value;
}

qint64 BinTextToInt(const QString &S) {
  qint64 value = 0;
  if (!TryBinTextToInt(S, value)) raiseConvertError("%s is not a valid binary value", S);
  return value;
}

QString FormatByteSize(bool DecimalUnits, bool TrimZeros, QChar DecimalSep, qint64 Size) {
  const int base = DecimalUnits ? 1000 : 1024;
  // Negative sizes take this exit too and are printed as plain bytes.
  if (Size < base) return QString::number(Size) + QStringLiteral(" B");

  static const char *const binaryUnits[] = {"KiB", "MiB", "GiB"};
  static const char *const decimalUnits[] = {"kB", "MB", "GB"};
  const char *const *units = DecimalUnits ? decimalUnits : binaryUnits;

  // The number of decimals depends on the value before rounding, so the printed text can reach the
  // next step: 10239 bytes are 9.999 KiB and print as "10.00 KiB".
  const auto decimalsFor = [](double v) { return v < 10 ? 2 : v < 100 ? 1 : 0; };
  double value = double(Size) / base;
  int unit = 0;
  int decimals = 0;
  if (value < base) {
    decimals = decimalsFor(value);
  } else {
    value /= base;
    unit = 1;
    if (value < base) {
      decimals = decimalsFor(value);
    } else {
      // The largest unit takes whatever is left, so 5 * 1024^4 bytes print as "5120.00 GiB".
      value /= base;
      unit = 2;
      decimals = 2;
    }
  }
  QString text = QString::number(value, 'f', decimals);
  // Trimming looks at the printed value: 10.04 prints as 10.0 and loses its
  // decimals, 10.09 prints as 10.1 and keeps them.
  if (TrimZeros && decimals > 0) {
    const QStringView fraction = QStringView(text).mid(text.length() - decimals);
    if (std::all_of(fraction.begin(), fraction.end(), [](QChar c) { return c == u'0'; }))
      text = QString::number(std::round(value), 'f', 0);
  }
  text.replace(u'.', DecimalSep.isNull() ? GetFormatSettings().DecimalSeparator : QString(DecimalSep));
  return text + u' ' + QString::fromLatin1(units[unit]);
}

bool ParseSizeText(const QString &Text, qint64 &Value, QChar DecimalSep) {
  Value = 0;
  QString s = Text.trimmed();
  if (s.isEmpty()) s = QStringLiteral("0");
  // The suffix is peeled from the end: "1.5 KiB" loses "B", then "i", which selects base 1024, and
  // "K" is left for the unit lookup. That gives 1.5 * 1024 = 1536.
  if (s.endsWith(u'B') || s.endsWith(u'b')) s.chop(1);
  int base = 1000;
  if (s.endsWith(u'I') || s.endsWith(u'i')) {
    s.chop(1);
    base = 1024;
  }
  s = s.trimmed();
  if (s.isEmpty()) return false;
  const QChar c = s.back().toUpper();
  // A text ending in a character below "0", such as "5." or "5-", is refused before the unit
  // lookup.
  if (c < u'0') return false;
  double factor = 1;
  QString number = s;
  if (c > u'9') {
    static const QString units = QStringLiteral("KMGT");
    const int k = units.indexOf(c);
    if (k < 0) return false;
    const int blank = s.indexOf(u' ');
    number = blank >= 0 ? s.left(blank) : s.left(s.size() - 1);
    // The position in "KMGT" gives the exponent: K is base^1, T is base^4.
    factor = std::pow(double(base), k + 1);
  }
  const QLocale loc;
  const QChar sep = DecimalSep.isNull() ? loc.decimalPoint().at(0) : DecimalSep;
  // Only the one separator counts; the C locale reads the rest.
  if (sep != u'.' && number.contains(u'.')) return false;
  number.replace(sep, u'.');
  bool ok = false;
  const double v = QLocale::c().toDouble(number.trimmed(), &ok);
  // The limit lies a little under 2^63 (about 9.223e18), so the cast to qint64 stays in range.
  if (!ok || !std::isfinite(v * factor) || std::fabs(v * factor) > 9.2e18) return false;
  Value = qint64(std::nearbyint(v * factor));  // the default rounding: halves to even
  return true;
}

int CompareSizeTexts(const QString &A, const QString &B) {
  qint64 a = 0, b = 0;
  if (!ParseSizeText(A, a)) a = 0;
  if (!ParseSizeText(B, b)) b = 0;
  // Comparing instead of subtracting cannot overflow. "1 KiB" against "1 KB" is 1024 against 1000
  // and gives 1.
  return a < b ? -1 : a > b ? 1 : 0;
}
