// How the text viewer reads and writes a file's bytes: the byte-order mark
// first, then the chosen code page (iconv for those Qt does not know).
#include "TextDecode.h"

#include "StringUtils.h"
#include "ui/forms/WinUtils.h"

#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <iconv.h>

namespace {

// Converts between a code page and UTF-8 through iconv; false on a byte
// sequence or character that the other side does not have.
bool iconvConvert(const QByteArray &in, const char *from, const char *to, QByteArray &out) {
  iconv_t cd = iconv_open(to, from);
  if (cd == iconv_t(-1)) return false;
  QByteArray buf;
  buf.resize(qsizetype(in.size()) * 2 + 64);
  char *inp = const_cast<char *>(in.constData());
  size_t inLeft = size_t(in.size());
  size_t used = 0;
  bool ok = true;
  for (;;) {
    char *outp = buf.data() + used;
    size_t outLeft = size_t(buf.size()) - used;
    const size_t r = inLeft ? iconv(cd, &inp, &inLeft, &outp, &outLeft) : iconv(cd, nullptr, nullptr, &outp, &outLeft);
    const int err = errno;
    used = size_t(outp - buf.data());
    if (r != size_t(-1)) {
      if (inLeft == 0) {
        // Flush the shift state (stateful encodings), then done.
        outp = buf.data() + used;
        outLeft = size_t(buf.size()) - used;
        if (iconv(cd, nullptr, nullptr, &outp, &outLeft) == size_t(-1) && errno == E2BIG) {
          buf.resize(buf.size() * 2);
          continue;
        }
        used = size_t(outp - buf.data());
        break;
      }
      continue;
    }
    if (err == E2BIG) {
      buf.resize(buf.size() * 2);
      continue;
    }
    ok = false;  // EILSEQ or an incomplete sequence at the end
    break;
  }
  iconv_close(cd);
  if (!ok) return false;
  buf.truncate(qsizetype(used));
  out = buf;
  return true;
}

struct TBom {
  int CodePage;
  const char *Bytes;
  int Size;
};
const TBom kBoms[] = {{CpUtf8, "\xEF\xBB\xBF", 3}, {CpUtf16LE, "\xFF\xFE", 2}, {CpUtf16BE, "\xFE\xFF", 2}};

const TBom *FindBom(const QByteArray &data) {
  for (const TBom &b : kBoms)
    if (data.startsWith(QByteArray::fromRawData(b.Bytes, b.Size))) return &b;
  return nullptr;
}
const TBom *BomOf(int codePage) {
  for (const TBom &b : kBoms)
    if (b.CodePage == codePage) return &b;
  return nullptr;
}

bool IsWideCodePage(int cp) { return cp == CpUtf16LE || cp == CpUtf16BE; }

QByteArray WithoutZeros(const QByteArray &data) {
  QByteArray r = data;
  r.removeIf([](char c) { return c == '\0'; });
  return r;
}

bool ValidUtf8(const QByteArray &data, QString *text) {
  // A mark inside the text is a character of it, not a mark to drop.
  QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
  QString s = dec(data);
  if (dec.hasError()) return false;
  if (text) *text = std::move(s);
  return true;
}

// Half of a surrogate pair is no character: it becomes U+FFFD, so that the
// text writes back as it reads.
QString WithoutLoneSurrogates(QString s) {
  for (qsizetype i = 0; i < s.size(); ++i) {
    const QChar c = s.at(i);
    if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
      ++i;
      continue;
    }
    if (c.isSurrogate()) s[i] = QChar(QChar::ReplacementCharacter);
  }
  return s;
}

}  // namespace

TDecodedText DecodeTextBytes(const QByteArray &data, int codePage) {
  TDecodedText r;
  const TBom *bom = FindBom(data);
  int cp = codePage > 0 ? codePage : (bom ? bom->CodePage : 0);
  QByteArray body = data;
  if (bom && bom->CodePage == cp) {
    body = data.mid(bom->Size);
    r.Encoding.Bom = true;
  }
  // Zero bytes are noise in a byte-oriented text, but half the characters of a 16-bit one.
  if (!IsWideCodePage(cp)) body = WithoutZeros(body);
  // A UTF-8 mark that zero bytes hid is a mark all the same: kept as one, the
  // text writes back as it reads.
  if (!r.Encoding.Bom && (cp <= 0 || cp == CpUtf8) && body.startsWith("\xEF\xBB\xBF")) {
    body = body.mid(3);
    r.Encoding.Bom = true;
    cp = CpUtf8;
  }
  if (cp <= 0) {
    if (ValidUtf8(body, &r.Text)) {
      cp = CpUtf8;
    } else {
      cp = CpWindows1252;
      r.Text = DecodeWindows1252(body);
    }
    r.Ok = true;
  } else if (cp == CpUtf8) {
    r.Ok = ValidUtf8(body, &r.Text);
  } else if (cp == CpWindows1252) {
    r.Text = DecodeWindows1252(body);
    r.Ok = true;
  } else if (IsWideCodePage(cp)) {
    // Qt rather than iconv: a mark inside the text stays a character of it.
    QStringDecoder dec(cp == CpUtf16LE ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                       QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString text = dec(body);
    r.Ok = body.size() % 2 == 0 && !dec.hasError() && WithoutLoneSurrogates(text) == text;
    if (r.Ok) r.Text = text;
  } else {
    const QString charset = CodePageToCharsetName(unsigned(cp));
    QByteArray utf8;
    r.Ok = !charset.isEmpty() && iconvConvert(body, charset.toLatin1().constData(), "UTF-8", utf8);
    if (r.Ok) r.Text = QString::fromUtf8(utf8);
  }
  if (!r.Ok && codePage <= 0) {
    // A file whose own mark names its encoding but which is damaged (cut in
    // the middle of a character, a stray byte) is still shown, with
    // replacement characters where it cannot be read.
    QStringDecoder dec(cp == CpUtf16LE   ? QStringDecoder::Utf16LE
                       : cp == CpUtf16BE ? QStringDecoder::Utf16BE
                                         : QStringDecoder::Utf8,
                       QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const bool cut = IsWideCodePage(cp) && body.size() % 2 != 0;
    r.Text = WithoutLoneSurrogates(dec(cut ? body.chopped(1) : body));
    if (cut) r.Text += QChar(QChar::ReplacementCharacter);
    r.Ok = true;
  }
  r.Encoding.CodePage = cp;
  r.Encoding.CrLf = r.Text.contains(QStringLiteral("\r\n"));
  if (!r.Ok) r.Text.clear();
  return r;
}

bool EncodeTextBytes(const QString &text, const TTextEncoding &encoding, QByteArray &out) {
  QString t = text;
  if (encoding.CrLf) t.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  const QByteArray utf8 = t.toUtf8();
  QByteArray body;
  if (encoding.CodePage == CpUtf8) {
    body = utf8;
  } else if (encoding.CodePage == CpWindows1252) {
    bool ok = true;
    body = EncodeWindows1252(t, &ok);
    if (!ok) return false;
  } else {
    const QString charset = CodePageToCharsetName(unsigned(encoding.CodePage));
    if (charset.isEmpty() || !iconvConvert(utf8, "UTF-8", charset.toLatin1().constData(), body)) return false;
  }
  out.clear();
  if (encoding.Bom)
    if (const TBom *b = BomOf(encoding.CodePage)) out.append(b->Bytes, b->Size);
  out.append(body);
  return true;
}
