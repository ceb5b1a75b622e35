#pragma once
// The suite's one text decoder: how a file's bytes become text and back. The
// byte-order mark comes first; without one, the settings files (the ini
// engine) and the text viewer each have their way, both here:
// - settings files: UTF-16 when every other byte is NUL, else UTF-8 where the
//   bytes are UTF-8 and Windows-1252 for each run that is not (nothing is
//   lost, and the file is saved as UTF-8 anyway);
// - the viewer: one code page for the whole file, so that it writes back as it
//   read: the chosen one, else UTF-8 when the bytes are valid UTF-8, else
//   Windows-1252; other code pages through iconv.
#include <QByteArray>
#include <QList>
#include <QString>

// ---- decoding and encoding ---------------------------------------------------

// Code page numbers the decoder names itself.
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

// ---- byte-order marks and text without one ---------------------------------

// The code page whose byte-order mark Data begins with (CpUtf8, CpUtf16LE,
// CpUtf16BE) and, in MarkSize, the mark's length; 0 when there is none.
int TextBomCodePage(const QByteArray &Data, int *MarkSize = nullptr);
// The byte-order mark of CpUtf8, CpUtf16LE or CpUtf16BE; empty for others.
QByteArray TextBomBytes(int CodePage);
// UTF-16 that lost its byte-order mark: NUL bytes (the high bytes of ASCII
// characters) on one side of at least one unit in eight. CodePage gets
// CpUtf16LE or CpUtf16BE; false for anything else. No text in UTF-8 or
// Windows-1252 holds NULs.
bool LooksLikeUtf16(const QByteArray &Data, int &CodePage);
// Text without mark, the settings files' way: UTF-8, except that each run of
// bytes that is not valid UTF-8 is read as Windows-1252. A file in
// Windows-1252 throughout therefore reads as Windows-1252, and a stray byte in
// a UTF-8 file spoils nothing else. Any1252 tells whether such a run was there.
// Every text of the suite read without a mark goes through here.
QString DecodeUtf8Or1252(const QByteArray &Data, bool *Any1252 = nullptr);

// ---- code pages -------------------------------------------------------------

struct TCodePageItem {
  QString Text;            // "Western European (Windows) - (1252)"
  unsigned CodePage = 0;   // 0 for the caller's first entry
};
using TCodePageList = QList<TCodePageItem>;

// The code pages this system can decode (those its iconv converts), sorted by
// text; with firstEntry, firstEntry with code page 0 comes first. The
// list is filled only on success; the result tells whether any was found.
bool GetCodePageList(TCodePageList &list, const QString &firstEntry = QString());
// The iconv name of a code page number; empty for one the suite does not know.
QString CodePageToCharsetName(unsigned codePage);
