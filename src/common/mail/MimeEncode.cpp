/*
 * Turns texts and bytes into forms that may stand in a mail message. The header encoders first
 * flatten control characters to blanks, then keep plain ASCII where they can and use encoded words
 * or percent-encoding where they cannot. Bodies become base64 or quoted-printable, unless
 * IsSafe7Bit finds that they may go unchanged. FoldList joins finished items, which may already
 * hold folds of their own.
 */
#include "mail/MimeEncode.h"

#include <QList>

namespace mime {

namespace {

const QByteArray Crlf = QByteArrayLiteral("\r\n");
const QByteArray Fold = QByteArrayLiteral("\r\n ");
const QByteArray WordStart = QByteArrayLiteral("=?UTF-8?B?");
const QByteArray WordEnd = QByteArrayLiteral("?=");
// UTF-8 bytes per encoded word: 45 bytes give 60 base64 characters, and with
// the charset around them the word stays below the limit of 75.
constexpr int WordBytes = 45;
constexpr int Base64LineChars = 76;
constexpr int QpLineChars = 75;  // and the "=" of a soft break

bool IsPrintableAscii(QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7F; }

bool AllPrintableAscii(const QString &Text) {
  for (const QChar c : Text)
    if (!IsPrintableAscii(c)) return false;
  return true;
}

// Letters, digits and the other characters an atom may hold.
bool IsAtext(QChar c) {
  if (c.unicode() >= 0x80) return false;
  if (c.isLetterOrNumber()) return true;
  return QByteArrayLiteral("!#$%&'*+-/=?^_`{|}~").contains(char(c.unicode()));
}

// Encoded words for Text, at most WordBytes UTF-8 bytes each and never
// splitting a character, separated by folds.
QByteArray EncodedWords(const QString &Text) {
  QList<QByteArray> words;
  QByteArray chunk;
  for (int i = 0; i < Text.size();) {
    const int len = Text.at(i).isHighSurrogate() && i + 1 < Text.size() && Text.at(i + 1).isLowSurrogate() ? 2 : 1;
    const QByteArray bytes = Text.mid(i, len).toUtf8();
    // A character takes at most 4 bytes, so a full chunk holds 42 to 45: at 43 bytes a 3-byte
    // character starts a new word.
    if (!chunk.isEmpty() && chunk.size() + bytes.size() > WordBytes) {
      words << WordStart + chunk.toBase64() + WordEnd;
      chunk.clear();
    }
    chunk += bytes;
    i += len;
  }
  // Empty text still gives one word, with nothing between its marks.
  if (!chunk.isEmpty() || words.isEmpty()) words << WordStart + chunk.toBase64() + WordEnd;
  // Readers drop the blank between adjacent encoded words, so the folds add nothing to the text.
  return words.join(Fold);
}

char HexDigit(int v) { return "0123456789ABCDEF"[v & 0xF]; }

void AppendQpLine(QByteArray &Out, const QByteArray &Line) {
  int col = 0;
  for (int i = 0; i < Line.size(); ++i) {
    const auto c = static_cast<unsigned char>(Line.at(i));
    const bool last = i == Line.size() - 1;
    QByteArray piece;
    // A blank at the line's end is written as =20 or =09, because mail systems may strip trailing
    // white space.
    if ((c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !last))
      piece = QByteArray(1, char(c));
    else
      piece = QByteArray{"="} + HexDigit(c >> 4) + HexDigit(c);
    // An escape is never split: at column 73 its 3 characters would reach 76, so the soft break
    // comes first.
    if (col + piece.size() > QpLineChars) {
      Out += "=\r\n";
      col = 0;
    }
    Out += piece;
    col += piece.size();
  }
}

}  // namespace

QString FlattenHeaderText(const QString &Text) {
  QString s = Text;
  for (QChar &c : s)
    if (c.unicode() < 0x20 && c != QLatin1Char('\t')) c = QLatin1Char(' ');
  return s;
}

QByteArray EncodeUnstructured(const QString &Text, int NameLength) {
  const QString flat = FlattenHeaderText(Text);
  // A literal =? would be read as the start of an encoded word, so such text is encoded as well.
  if (!AllPrintableAscii(flat) || flat.contains(QLatin1String("=?"))) return EncodedWords(flat);
  // Plain text: folded before blanks where the line would grow too long.
  const QStringList words = flat.split(QLatin1Char(' '));
  for (const QString &w : words)
    if (NameLength + w.size() > MaxLineLength) return EncodedWords(flat);
  QByteArray out;
  int col = NameLength;
  for (int i = 0; i < words.size(); ++i) {
    const QByteArray w = words.at(i).toLatin1();
    if (i > 0) {
      // CR LF goes in front of the existing blank, so unfolding restores the text. At column 70 a
      // word of 6 needs 77, so it moves to the next line and ends at column 7.
      if (col + 1 + w.size() > FoldLength && col > 1) {
        out += Crlf;
        col = 0;
      }
      out += ' ';
      ++col;
    }
    out += w;
    col += w.size();
  }
  return out;
}

QByteArray EncodePhrase(const QString &Text) {
  const QString flat = FlattenHeaderText(Text).trimmed();
  if (!AllPrintableAscii(flat)) return EncodedWords(flat);
  // An empty name, or one holding =?, goes to the quoted form below.
  bool atoms = !flat.isEmpty() && !flat.contains(QLatin1String("=?"));
  for (const QChar c : flat)
    if (c != QLatin1Char(' ') && !IsAtext(c)) atoms = false;
  if (atoms) return flat.toLatin1();
  QByteArray out = "\"";
  for (const QChar c : flat) {
    if (c == QLatin1Char('"') || c == QLatin1Char('\\')) out += '\\';
    out += char(c.unicode());
  }
  return out + '"';
}

QByteArray EncodeParameter(const QByteArray &Name, const QString &Value) {
  const QString flat = FlattenHeaderText(Value);
  if (AllPrintableAscii(flat)) {
    QByteArray out = Name + "=\"";
    for (const QChar c : flat) {
      if (c == QLatin1Char('"') || c == QLatin1Char('\\')) out += '\\';
      out += char(c.unicode());
    }
    return out + '"';
  }
  return Name + "*=utf-8''" + flat.toUtf8().toPercentEncoding();
}

QByteArray Base64Lines(const QByteArray &Data) {
  const QByteArray b64 = Data.toBase64();
  QByteArray out;
  out.reserve(b64.size() + (b64.size() / Base64LineChars + 1) * 2);
  for (int i = 0; i < b64.size(); i += Base64LineChars) out += b64.mid(i, Base64LineChars) + Crlf;
  return out;
}

// Only CR LF ends a line; a lone CR or LF reaches AppendQpLine and is escaped as =0D or =0A. A
// last line without CR LF gets one, and empty data gives nothing.
QByteArray QuotedPrintable(const QByteArray &Data) {
  QByteArray out;
  int start = 0;
  while (start <= Data.size()) {
    const int end = Data.indexOf(Crlf, start);
    if (end < 0) {
      if (start < Data.size()) {
        AppendQpLine(out, Data.mid(start));
        out += Crlf;
      }
      break;
    }
    AppendQpLine(out, Data.mid(start, end - start));
    out += Crlf;
    start = end + 2;
  }
  return out;
}

bool IsSafe7Bit(const QByteArray &Data) {
  int col = 0;
  for (int i = 0; i < Data.size(); ++i) {
    const auto c = static_cast<unsigned char>(Data.at(i));
    if (c == 0 || c >= 0x80) return false;
    if (c == '\r') {
      // The pair is stepped over as one, so an LF that the loop itself meets stands alone and
      // fails.
      if (i + 1 >= Data.size() || Data.at(i + 1) != '\n') return false;
      ++i;
      col = 0;
      continue;
    }
    if (c == '\n') return false;
    if (++col > MaxLineLength) return false;
  }
  return true;
}

QByteArray FoldList(const QByteArray &Name, const QList<QByteArray> &Items) {
  QByteArray out = Name + ':';
  int col = out.size();
  for (int i = 0; i < Items.size(); ++i) {
    const QByteArray &item = Items.at(i);
    const QByteArray sep = i + 1 < Items.size() ? QByteArrayLiteral(",") : QByteArray();
    // An item may hold folds; only the part before its first CR has to fit on the current line.
    const int firstLine = item.contains('\r') ? int(item.indexOf('\r')) : int(item.size());
    if (i > 0 && col + 1 + firstLine + sep.size() > FoldLength) {
      out += Crlf;
      col = 0;
    }
    out += ' ' + item + sep;
    const int lastBreak = int(item.lastIndexOf('\n'));
    // After an item with a fold the column counts from its last LF: 20 bytes with the LF at index
    // 11 leave 8, and the comma makes 9.
    col = lastBreak >= 0 ? int(item.size()) - lastBreak : col + 1 + int(item.size()) + int(sep.size());
  }
  return out;
}

}  // namespace mime
