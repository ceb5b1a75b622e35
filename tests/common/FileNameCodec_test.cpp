// File names as bytes and as QString: every name the system gives comes back
// to the same bytes, and its printable form reads back to the same name.
#include "FileNameCodec.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

namespace {

const QByteArray kNames[] = {
    "plain.txt",
    "K\xC3\xA4se \xE2\x82\xAC \xF0\x9F\x93\x84.odt",  // valid UTF-8: ä, €, a 4-byte character
    "caf\xE9.txt",                                     // Latin-1, not UTF-8
    "\xFF\xFE",                                        // never UTF-8
    "half\xE2\x82",                                    // a sequence cut short at the end
    "\xC0\xAF-overlong",                               // an overlong "/"
    "\xED\xA0\x80-surrogate",                          // an encoded surrogate
    "\xF4\x90\x80\x80-too-big",                        // past U+10FFFF
    "line\nbreak\r\ttab\x01\x7F",                      // control characters
    "back\\slash",
};

TEST(FileNameCodec, EveryNameComesBackAsTheSameBytes) {
  for (const QByteArray &bytes : kNames) {
    const QString name = DecodeFileName(bytes);
    EXPECT_EQ(EncodeFileName(name), bytes) << bytes.toHex().toStdString();
    // The printable form is one line, and reads back to the same name.
    const QString shown = EscapedFileName(name);
    EXPECT_FALSE(shown.contains(u'\n') || shown.contains(u'\r')) << shown.toStdString();
    EXPECT_EQ(UnescapeFileName(shown), name) << shown.toStdString();
  }
}

TEST(FileNameCodec, ValidUtf8IsReadAsQtReadsItAndOnlyBadBytesAreEscaped) {
  EXPECT_EQ(DecodeFileName(QByteArray("K\xC3\xA4se")), QString::fromUtf8("K\xC3\xA4se"));
  EXPECT_FALSE(HasUndecodableBytes(DecodeFileName(QByteArray("K\xC3\xA4se"))));
  const QString cafe = DecodeFileName(QByteArray("caf\xE9.txt"));
  EXPECT_EQ(cafe.size(), 8);
  EXPECT_EQ(cafe.at(3).unicode(), 0xDCE9);
  EXPECT_TRUE(HasUndecodableBytes(cafe));
  struct Case {
    QByteArray Bytes;
    const char *Shown;
    bool Needs;
  } cases[] = {
      {"caf\xE9.txt", "caf\\xE9.txt", true},
      {"line\nbreak\ttab\x01", "line\\nbreak\\ttab\\x01", true},
      {"back\\slash", "back\\\\slash", false},
      {"K\xC3\xA4se", "K\xC3\xA4se", false},
      {"next\xC2\x85line", "next\\u0085line", true},
  };
  for (const Case &c : cases) {
    const QString name = DecodeFileName(c.Bytes);
    EXPECT_EQ(EscapedFileName(name), QString::fromUtf8(c.Shown)) << c.Shown;
    EXPECT_EQ(NeedsEscaping(name), c.Needs) << c.Shown;
  }
  // Text that only looks like an escape half way stays as it is.
  EXPECT_EQ(UnescapeFileName("a\\q\\x4"), "a\\q\\x4");
}

}  // namespace
