/*
 * Turns raw file bytes into text plus a record of code page, byte-order mark and line ending, and
 * turns text and record back into bytes. DecodeTextBytes settles the code page first, then strips
 * the mark and zero bytes, and decodes last, since each step depends on the one before.
 * EncodeTextBytes goes the other way: line breaks, code page, mark. Code pages without a branch of
 * their own are looked up in kCodePages and handed to iconv, and the same table feeds
 * GetCodePageList. DecodeUtf8Or1252 stands apart: it may mix two encodings within one text and
 * reports only whether it did.
 */
#include "TextDecode.h"

#include "StringUtils.h"

#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <iconv.h>

namespace {

// Converts between a code page and UTF-8 through iconv; false on a byte
// sequence or character that the other side does not have.
bool iconvConvert(const QByteArray &in, const char *from, const char *to, QByteArray &out) {
  // iconv_open wants the target first and the source second, the reverse of this function's
  // parameters.
  iconv_t cd = iconv_open(to, from);
  if (cd == iconv_t(-1)) return false;
  QByteArray buf;
  // Only a starting size, doubled on E2BIG. The 64 extra bytes keep it above zero for empty input,
  // where doubling would otherwise never make room.
  buf.resize(qsizetype(in.size()) * 2 + 64);
  char *inp = const_cast<char *>(in.constData());
  size_t inLeft = size_t(in.size());
  size_t used = 0;
  bool ok = true;
  for (;;) {
    // Rebuilt from the offset on each turn, because a resize may move the buffer and leave an
    // older pointer dangling.
    char *outp = buf.data() + used;
    size_t outLeft = size_t(buf.size()) - used;
    // With no input left this call is a flush: that is the turn after a flush that ran out of
    // room, or the first turn for empty input.
    const size_t r = inLeft ? iconv(cd, &inp, &inLeft, &outp, &outLeft) : iconv(cd, nullptr, nullptr, &outp, &outLeft);
    const int err = errno;
    // iconv moves its pointers past whatever it managed to convert even when it stops with E2BIG,
    // so the next turn resumes there and converts nothing twice.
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
  // Assigned on success only, so after a failure the caller's array is as it was.
  out = buf;
  return true;
}

// Length of the valid UTF-8 sequence at P (N bytes left), or 0 when the bytes
// there are no valid UTF-8 (overlong forms and surrogates included).
int utf8SequenceLength(const uchar *P, qsizetype N) {
  // Reads P[0] unchecked: N must be at least 1. E2 82 AC gives 3, while E2 82 at the end of the
  // data gives 0, because cont checks the index against N before it reads.
  const uchar b = P[0];
  if (b < 0x80) return 1;
  auto cont = [&](qsizetype i, uchar lo = 0x80, uchar hi = 0xBF) { return i < N && P[i] >= lo && P[i] <= hi; };
  // C0 and C1 are left out as lead bytes: they could only start overlong forms of ASCII
  // characters.
  if (b >= 0xC2 && b <= 0xDF) return cont(1) ? 2 : 0;
  if (b >= 0xE0 && b <= 0xEF) {
    // After E0 a second byte below A0 would be an overlong form; after ED one above 9F would
    // encode a surrogate.
    const uchar lo = b == 0xE0 ? 0xA0 : 0x80;
    const uchar hi = b == 0xED ? 0x9F : 0xBF;
    return cont(1, lo, hi) && cont(2) ? 3 : 0;
  }
  if (b >= 0xF0 && b <= 0xF4) {
    // After F0 a second byte below 90 would be overlong; after F4 one above 8F would lie beyond
    // U+10FFFF.
    const uchar lo = b == 0xF0 ? 0x90 : 0x80;
    const uchar hi = b == 0xF4 ? 0x8F : 0xBF;
    return cont(1, lo, hi) && cont(2) && cont(3) ? 4 : 0;
  }
  return 0;
}

// Bytes points at a string literal, which lives as long as the program, so FindBom can wrap it
// without copying.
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

// The text is handed over only when the whole input is valid; a null pointer asks for the check
// alone.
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
    // A proper pair is stepped over as a whole. Otherwise its low half would be met alone on the
    // next turn and replaced.
    if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
      ++i;
      continue;
    }
    if (c.isSurrogate()) s[i] = QChar(QChar::ReplacementCharacter);
  }
  return s;
}

}  // namespace

int TextBomCodePage(const QByteArray &Data, int *MarkSize) {
  const TBom *bom = FindBom(Data);
  if (MarkSize) *MarkSize = bom ? bom->Size : 0;
  return bom ? bom->CodePage : 0;
}

QByteArray TextBomBytes(int CodePage) {
  const TBom *bom = BomOf(CodePage);
  return bom ? QByteArray(bom->Bytes, bom->Size) : QByteArray();
}

// Counts NULs at even and odd offsets; an odd last byte is ignored. "Hi" as 48 00 69 00 has two
// units and two odd NULs: 2 * 8 >= 2 and 2 > 0, so it is little endian. CodePage is left untouched
// when the answer is false.
bool LooksLikeUtf16(const QByteArray &Data, int &CodePage) {
  qsizetype nulEven = 0, nulOdd = 0;
  const qsizetype n = Data.size();
  const char *p = Data.constData();
  for (qsizetype i = 0; i + 1 < n; i += 2) {
    if (p[i] == 0) ++nulEven;
    if (p[i + 1] == 0) ++nulOdd;
  }
  const qsizetype units = n / 2;
  // At least one unit in eight has a NUL high byte, and the NULs sit on one side.
  if (nulOdd * 8 >= units && nulOdd > 2 * nulEven && nulOdd > 0) {
    CodePage = CpUtf16LE;
    return true;
  }
  if (nulEven * 8 >= units && nulEven > 2 * nulOdd && nulEven > 0) {
    CodePage = CpUtf16BE;
    return true;
  }
  return false;
}

// Tries the whole input as UTF-8 first and splits it into runs only when that fails. C3 A9 41 E9
// 42 gives a valid run of three bytes, then E9 alone as Windows-1252, since 42 cannot continue it,
// then 42 as UTF-8 again.
QString DecodeUtf8Or1252(const QByteArray &Data, bool *Any1252) {
  if (Any1252) *Any1252 = false;
  {
    QStringDecoder dec(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = dec.decode(Data);
    if (!dec.hasError()) return text;
  }
  QString text;
  text.reserve(Data.size());
  const auto *p = reinterpret_cast<const uchar *>(Data.constData());
  const qsizetype n = Data.size();
  qsizetype i = 0;
  // The first inner loop stops at a bad byte or the end, and the second takes at least that bad
  // byte, so each turn moves forward.
  while (i < n) {
    const qsizetype start = i;
    int len = 0;
    while (i < n && (len = utf8SequenceLength(p + i, n - i)) > 0) i += len;
    if (i > start) text += QString::fromUtf8(Data.constData() + start, i - start);
    const qsizetype bad = i;
    while (i < n && utf8SequenceLength(p + i, n - i) == 0) ++i;
    if (i > bad) {
      text += DecodeWindows1252(QByteArray::fromRawData(Data.constData() + bad, i - bad));
      if (Any1252) *Any1252 = true;
    }
  }
  return text;
}

// A codePage above zero wins over any mark. With such a choice, bytes that do not fit give Ok
// false and an empty text; with automatic detection the result is readable in every case, if need
// be with replacement characters.
TDecodedText DecodeTextBytes(const QByteArray &data, int codePage) {
  TDecodedText r;
  const TBom *bom = FindBom(data);
  int cp = codePage > 0 ? codePage : (bom ? bom->CodePage : 0);
  QByteArray body = data;
  // Only a mark of the encoding in use is cut off. If the caller chose another code page, the
  // mark's bytes stay in the body and are decoded like the rest.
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
  // Reached only without a mark and without a chosen code page. Windows-1252 is the last resort
  // here, so this branch does not fail.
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
    // Comparing with the repaired text finds lone surrogates. They count as a failure, as does an
    // odd byte count, because such a text would not write back to the same bytes.
    r.Ok = body.size() % 2 == 0 && !dec.hasError() && WithoutLoneSurrogates(text) == text;
    if (r.Ok) r.Text = text;
  } else {
    const QString charset = CodePageToCharsetName(unsigned(cp));
    QByteArray utf8;
    // An unknown code page has an empty charset name and fails here before iconv is asked.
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
    // Half a unit at the end is taken off before decoding and shown as one replacement character.
    // cp can only be UTF-8 or UTF-16 at this point, as the unmarked case has already succeeded.
    const bool cut = IsWideCodePage(cp) && body.size() % 2 != 0;
    r.Text = WithoutLoneSurrogates(dec(cut ? body.chopped(1) : body));
    if (cut) r.Text += QChar(QChar::ReplacementCharacter);
    r.Ok = true;
  }
  r.Encoding.CodePage = cp;
  // One CR LF anywhere sets this, even if other lines end in a bare LF; writing back with it then
  // gives CR LF throughout.
  r.Encoding.CrLf = r.Text.contains(QStringLiteral("\r\n"));
  if (!r.Ok) r.Text.clear();
  return r;
}

bool EncodeTextBytes(const QString &text, const TTextEncoding &encoding, QByteArray &out) {
  QString t = text;
  // The text must hold bare "\n" by now: a "\r\n" still in it would become "\r\r\n".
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
  // Nothing touches out before this point, so a failed conversion leaves the caller's bytes alone.
  out.clear();
  // A code page without a mark in kBoms writes none, even when Bom is set.
  if (encoding.Bom)
    if (const TBom *b = BomOf(encoding.CodePage)) out.append(b->Bytes, b->Size);
  out.append(body);
  return true;
}

// ---- code pages -------------------------------------------------------------

namespace {
struct CodePageDef {
  unsigned cp;
  const char *name;
  const char *charset;
};

// The charset column is passed to iconv as it stands, so a new row needs a name iconv knows. A row
// it does not support is merely left out of the list.
const CodePageDef kCodePages[] = {
    {437, "OEM - United States", "CP437"},
    {737, "OEM - Greek 437G", "CP737"},
    {775, "OEM - Baltic", "CP775"},
    {850, "OEM - Multilingual Latin I", "CP850"},
    {852, "OEM - Latin II", "CP852"},
    {855, "OEM - Cyrillic", "CP855"},
    {857, "OEM - Turkish", "CP857"},
    {858, "OEM - Multilingual Latin I + Euro", "CP858"},
    {860, "OEM - Portuguese", "CP860"},
    {861, "OEM - Icelandic", "CP861"},
    {862, "OEM - Hebrew", "CP862"},
    {863, "OEM - Canadian French", "CP863"},
    {864, "OEM - Arabic", "CP864"},
    {865, "OEM - Nordic", "CP865"},
    {866, "OEM - Russian", "CP866"},
    {869, "OEM - Modern Greek", "CP869"},
    {874, "ANSI/OEM - Thai", "CP874"},
    {932, "ANSI/OEM - Japanese Shift-JIS", "CP932"},
    {936, "ANSI/OEM - Simplified Chinese GBK", "CP936"},
    {949, "ANSI/OEM - Korean", "CP949"},
    {950, "ANSI/OEM - Traditional Chinese Big5", "CP950"},
    {1200, "Unicode UTF-16, little endian", "UTF-16LE"},
    {1201, "Unicode UTF-16, big endian", "UTF-16BE"},
    {1250, "ANSI - Central Europe", "CP1250"},
    {1251, "ANSI - Cyrillic", "CP1251"},
    {1252, "ANSI - Latin I", "CP1252"},
    {1253, "ANSI - Greek", "CP1253"},
    {1254, "ANSI - Turkish", "CP1254"},
    {1255, "ANSI - Hebrew", "CP1255"},
    {1256, "ANSI - Arabic", "CP1256"},
    {1257, "ANSI - Baltic", "CP1257"},
    {1258, "ANSI/OEM - Viet Nam", "CP1258"},
    {10000, "MAC - Roman", "MACINTOSH"},
    {20127, "US-ASCII", "ASCII"},
    {20866, "Russian - KOI8-R", "KOI8-R"},
    {21866, "Ukrainian - KOI8-U", "KOI8-U"},
    {28591, "ISO 8859-1 Latin I", "ISO-8859-1"},
    {28592, "ISO 8859-2 Central Europe", "ISO-8859-2"},
    {28593, "ISO 8859-3 Latin 3", "ISO-8859-3"},
    {28594, "ISO 8859-4 Baltic", "ISO-8859-4"},
    {28595, "ISO 8859-5 Cyrillic", "ISO-8859-5"},
    {28596, "ISO 8859-6 Arabic", "ISO-8859-6"},
    {28597, "ISO 8859-7 Greek", "ISO-8859-7"},
    {28598, "ISO 8859-8 Hebrew: Visual Ordering", "ISO-8859-8"},
    {28599, "ISO 8859-9 Latin 5", "ISO-8859-9"},
    {28603, "ISO 8859-13 Latin 7", "ISO-8859-13"},
    {28605, "ISO 8859-15 Latin 9", "ISO-8859-15"},
    {50220, "ISO-2022 Japanese", "ISO-2022-JP"},
    {51932, "EUC - Japanese", "EUC-JP"},
    {51949, "EUC - Korean", "EUC-KR"},
    {54936, "GB18030 Simplified Chinese", "GB18030"},
    {65000, "UTF-7", "UTF-7"},
    {65001, "UTF-8", "UTF-8"},
};

// Tests only the direction to UTF-8, by opening a converter and closing it again at once.
bool charsetAvailable(const char *charset) {
  iconv_t cd = iconv_open("UTF-8", charset);
  if (cd == iconv_t(-1)) return false;
  iconv_close(cd);
  return true;
}
}  // namespace

QString CodePageToCharsetName(unsigned codePage) {
  for (const CodePageDef &d : kCodePages)
    if (d.cp == codePage) return QString::fromLatin1(d.charset);
  return QString();
}

bool GetCodePageList(TCodePageList &list, const QString &firstEntry) {
  TCodePageList items;
  for (const CodePageDef &d : kCodePages) {
    if (!charsetAvailable(d.charset)) continue;
    items.append({QStringLiteral("%1 - (%2)").arg(QString::fromLatin1(d.name)).arg(d.cp), d.cp});
  }
  // Checked before firstEntry is added, so that entry alone does not count as a code page found.
  if (items.isEmpty()) return false;
  std::stable_sort(items.begin(), items.end(), [](const TCodePageItem &a, const TCodePageItem &b) {
    return a.Text.compare(b.Text, Qt::CaseInsensitive) < 0;
  });
  // First by its place, not by a leading blank that would indent it.
  if (!firstEntry.isEmpty()) items.prepend({firstEntry, 0});
  list = items;
  return true;
}
