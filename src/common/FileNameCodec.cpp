/*
 * Converts file names between the system's bytes and QString, and gives them a printable form in
 * one line. DecodeFileName measures the bytes with Utf8SequenceLength and turns each one that
 * starts no valid sequence into a lone low surrogate; EncodeFileName finds these through
 * IsEscapedByte and writes the bytes back. EscapedFileName and UnescapeFileName make a second,
 * textual round trip on the decoded name, where the same surrogates appear as \x80 to \xFF. Both
 * trips rest on kEscapeBase, so the two directions must change together.
 */
#include "FileNameCodec.h"

namespace {

constexpr char16_t kEscapeBase = 0xDC00;  // U+DC80..U+DCFF: the bytes 0x80..0xFF
constexpr uchar kFirstHighByte = 0x80;

bool InEscapeRange(char16_t c) { return c >= kEscapeBase + kFirstHighByte && c <= kEscapeBase + 0xFF; }

// The character at i stands for a byte: in the range, and not the second
// half of a surrogate pair (whose low halves share the range).
bool IsEscapedByte(const QString &s, qsizetype i) {
  // U+1F480 is stored as D83D DC80; without the look at the preceding unit its low half would pass
  // for the byte 0x80.
  return InEscapeRange(s.at(i).unicode()) && (i == 0 || !s.at(i - 1).isHighSurrogate());
}

// Length of the valid UTF-8 sequence at p (at most n bytes), 0 when there is none.
int Utf8SequenceLength(const uchar *p, qsizetype n) {
  const uchar b = p[0];
  if (b < 0x80) return 1;
  int len;
  char32_t cp;
  // C0 and C1 could only start overlong forms, so beginning at C2 spares two-byte sequences the
  // range check below.
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
    cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    cp = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    cp = b & 0x07;
  } else {
    return 0;
  }
  if (n < len) return 0;
  for (int i = 1; i < len; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
  if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
  // ED B3 BF would decode to U+DCFF, the mark of an undecoded byte FF; refusing it keeps the two
  // apart.
  if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
  return len;
}

bool IsLineBreaker(char16_t c) { return c == 0x85 || c == 0x2028 || c == 0x2029; }

QString Hex(uint Value, int Digits) { return QStringLiteral("%1").arg(Value, Digits, 16, QLatin1Char('0')).toUpper(); }

}  // namespace

QByteArray EncodeFileName(const QString &Name) {
  if (!HasUndecodableBytes(Name)) return Name.toUtf8();
  QByteArray out;
  out.reserve(Name.size() * 3);
  qsizetype run = 0;  // start of the text not yet written
  for (qsizetype i = 0; i < Name.size(); ++i) {
    const char16_t c = Name.at(i).unicode();
    if (!IsEscapedByte(Name, i)) continue;
    // The pending text goes out before the byte to keep the order: a, U+DCFF, b gives 61 FF 62.
    out += QStringView(Name).mid(run, i - run).toUtf8();
    out += char(c - kEscapeBase);
    run = i + 1;
  }
  out += QStringView(Name).mid(run).toUtf8();
  return out;
}

QString DecodeFileName(const QByteArray &Bytes) {
  const auto *p = reinterpret_cast<const uchar *>(Bytes.constData());
  const qsizetype n = Bytes.size();
  qsizetype i = 0;
  // The usual case costs one pass.
  while (i < n) {
    const int len = Utf8SequenceLength(p + i, n - i);
    if (len == 0) break;
    i += len;
  }
  if (i == n) return QString::fromUtf8(Bytes);
  QString out = QString::fromUtf8(Bytes.constData(), i);
  while (i < n) {
    const int len = Utf8SequenceLength(p + i, n - i);
    if (len == 0) {
      // Just one byte is consumed, so decoding can resume right behind it: E2 82 41 gives U+DCE2,
      // U+DC82 and A.
      out += QChar(char16_t(kEscapeBase + p[i]));
      ++i;
    } else {
      out += QString::fromUtf8(Bytes.constData() + i, len);
      i += len;
    }
  }
  return out;
}

bool HasUndecodableBytes(const QString &Name) {
  for (qsizetype i = 0; i < Name.size(); ++i)
    if (IsEscapedByte(Name, i)) return true;
  return false;
}

bool NeedsEscaping(const QString &Name) {
  for (qsizetype i = 0; i < Name.size(); ++i) {
    const char16_t c = Name.at(i).unicode();
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || IsLineBreaker(c) || IsEscapedByte(Name, i))
      return true;
  }
  return false;
}

QString EscapedFileName(const QString &Name) {
  QString out;
  out.reserve(Name.size());
  for (qsizetype i = 0; i < Name.size(); ++i) {
    const QChar q = Name.at(i);
    const char16_t c = q.unicode();
    // Doubled so that a name holding a real backslash followed by n does not read back as a line
    // feed.
    if (c == u'\\')
      out += QStringLiteral("\\\\");
    else if (c == u'\n')
      out += QStringLiteral("\\n");
    else if (c == u'\r')
      out += QStringLiteral("\\r");
    else if (c == u'\t')
      out += QStringLiteral("\\t");
    else if (c < 0x20 || c == 0x7F)
      out += QStringLiteral("\\x") + Hex(c, 2);
    else if (IsEscapedByte(Name, i))
      out += QStringLiteral("\\x") + Hex(c - kEscapeBase, 2);
    else if ((c >= 0x80 && c <= 0x9F) || IsLineBreaker(c))
      out += QStringLiteral("\\u") + Hex(c, 4);
    else
      out += q;
  }
  return out;
}

QString UnescapeFileName(const QString &Text) {
  QString out;
  out.reserve(Text.size());
  for (qsizetype i = 0; i < Text.size(); ++i) {
    const QChar c = Text.at(i);
    if (c != u'\\' || i + 1 >= Text.size()) {
      out += c;
      continue;
    }
    const QChar k = Text.at(i + 1);
    const auto hex = [&](int Digits, uint &Value) {
      if (i + 2 + Digits > Text.size()) return false;
      bool ok = false;
      Value = Text.mid(i + 2, Digits).toUInt(&ok, 16);
      return ok;
    };
    uint v = 0;
    if (k == u'\\') {
      out += u'\\';
      ++i;
    } else if (k == u'n') {
      out += u'\n';
      ++i;
    } else if (k == u'r') {
      out += u'\r';
      ++i;
    } else if (k == u't') {
      out += u'\t';
      ++i;
    } else if (k == u'x' && hex(2, v)) {
      // \xE9 becomes U+DCE9, which EncodeFileName writes as byte E9, while \x07 becomes the
      // control character itself.
      out += v >= kFirstHighByte ? QChar(char16_t(kEscapeBase + v)) : QChar(char16_t(v));
      i += 3;
    } else if (k == u'u' && hex(4, v)) {
      out += QChar(char16_t(v));
      i += 5;
    } else {
      // The backslash alone is copied; the next pass takes the character after it, so \q comes out
      // unchanged.
      out += c;
    }
  }
  return out;
}
