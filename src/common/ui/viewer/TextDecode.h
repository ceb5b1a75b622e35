#pragma once
// How the text viewer reads and writes a file's bytes: the byte-order mark
// first, then the chosen code page (iconv for those Qt does not know).
#include <QByteArray>
#include <QString>

// ---- decoding and encoding ---------------------------------------------------

// Code page numbers the viewer names itself.
inline constexpr int CpUtf16LE = 1200;
inline constexpr int CpUtf16BE = 1201;
inline constexpr int CpWindows1252 = 1252;
inline constexpr int CpUtf8 = 65001;

// How a text file was decoded, so that it can be written back the same way.
struct TTextEncoding {
  int CodePage = CpUtf8;  // what the bytes were decoded with
  bool Bom = false;       // the file began with this encoding's byte-order mark
  bool CrLf = false;      // lines end with CR LF
};

struct TDecodedText {
  QString Text;            // line breaks as in the file
  TTextEncoding Encoding;
  bool Ok = false;         // false: the bytes are not valid in the chosen code page
};

// Decodes a file's bytes. codePage > 0 uses that code page (a byte-order mark
// of the same encoding is skipped); otherwise the byte-order mark decides, and
// without one UTF-8 when valid, else Windows-1252. Zero bytes are dropped from
// single-byte and UTF-8 texts only, after the encoding is known, so 16-bit
// texts keep theirs.
TDecodedText DecodeTextBytes(const QByteArray &data, int codePage);
// Encodes a text (with "\n" line breaks) the way it was read: line breaks,
// byte-order mark and code page. False when a character cannot be written in
// that code page (nothing is lost silently).
bool EncodeTextBytes(const QString &text, const TTextEncoding &encoding, QByteArray &out);
