// The suite's text decoder: the code pages it offers, and the byte-order marks
// and mark-less texts of the settings files (the viewer's decoding is tested
// with the viewer, and both by the fuzz harnesses).
#include "TextDecode.h"

#include "StringUtils.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

namespace {

TEST(CodePages, ListMatchesWhatIconvConverts) {
  TCodePageList list;
  ASSERT_TRUE(GetCodePageList(list, QStringLiteral("Automatic")));
  ASSERT_GT(list.size(), 10);
  // First by its place, without a blank in front that would indent it.
  EXPECT_EQ(list.first().Text, QStringLiteral("Automatic"));
  EXPECT_EQ(list.first().CodePage, 0u);
  for (int i = 2; i < list.size(); ++i)
    EXPECT_LE(list[i - 1].Text.compare(list[i].Text, Qt::CaseInsensitive), 0) << i;
  bool has1252 = false, has65001 = false;
  for (const TCodePageItem &it : list) {
    if (it.CodePage == 1252) {
      has1252 = true;
      EXPECT_EQ(it.Text, QStringLiteral("ANSI - Latin I - (1252)"));
    }
    if (it.CodePage == 65001) has65001 = true;
  }
  EXPECT_TRUE(has1252);
  EXPECT_TRUE(has65001);
  // The decoding a code page stands for is the real one: 0x80 is the euro sign in 1252.
  const bvtest::RunResult r =
      bvtest::run(QStringLiteral("iconv"), {QStringLiteral("-f"), CodePageToCharsetName(1252), QStringLiteral("-t"),
                                            QStringLiteral("UTF-8")},
                  QByteArray("\x80"));
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(QString::fromUtf8(r.out), QString(QChar(0x20AC)));
  // Without a first entry, none is added.
  TCodePageList plain;
  ASSERT_TRUE(GetCodePageList(plain));
  EXPECT_EQ(plain.size(), list.size() - 1);
}

TEST(TextMarks, MarksAndTheirCodePages) {
  const struct {
    QByteArray data;
    int codePage;
    int size;
  } cases[] = {
      {QByteArray("\xEF\xBB\xBFx"), CpUtf8, 3},
      {QByteArray("\xFF\xFEx\0", 4), CpUtf16LE, 2},
      {QByteArray("\xFE\xFF\0x", 4), CpUtf16BE, 2},
      {QByteArray("\xEF\xBB"), 0, 0},
      {QByteArray("plain"), 0, 0},
  };
  for (const auto &c : cases) {
    int size = -1;
    EXPECT_EQ(TextBomCodePage(c.data, &size), c.codePage) << c.data.toHex().toStdString();
    EXPECT_EQ(size, c.size);
    if (c.codePage) EXPECT_EQ(TextBomBytes(c.codePage), c.data.left(c.size));
  }
  EXPECT_TRUE(TextBomBytes(CpWindows1252).isEmpty());
}

TEST(TextWithoutMark, Utf16IsToldByItsNulBytes) {
  int cp = 0;
  EXPECT_TRUE(LooksLikeUtf16(QByteArray("[\0a\0]\0", 6), cp));
  EXPECT_EQ(cp, CpUtf16LE);
  EXPECT_TRUE(LooksLikeUtf16(QByteArray("\0[\0a\0]", 6), cp));
  EXPECT_EQ(cp, CpUtf16BE);
  cp = 0;
  EXPECT_FALSE(LooksLikeUtf16(QByteArray("[a]\r\nb=\xC3\xA4"), cp));
  EXPECT_EQ(cp, 0);
}

TEST(TextWithoutMark, RunsThatAreNoUtf8AreWindows1252) {
  bool any = true;
  EXPECT_EQ(DecodeUtf8Or1252(QByteArray("gr\xC3\xBC\xC3\x9F"), &any), QStringLiteral("gr\u00fc\u00df"));
  EXPECT_FALSE(any);
  // A stray byte spoils only itself: 0x80 is the euro sign in Windows-1252.
  EXPECT_EQ(DecodeUtf8Or1252(QByteArray("\xC3\xA4 \x80 \xC3\xB6"), &any), QStringLiteral("\u00e4 \u20ac \u00f6"));
  EXPECT_TRUE(any);
}

// Every byte comes out as a character: valid UTF-8 as such, each run that is
// not as Windows-1252, so a file of either kind (or a mix) reads in full.
TEST(TextWithoutMark, Utf8WhereValidElseWindows1252) {
  struct Case {
    QByteArray bytes;
    bool utf8;         // the whole is valid UTF-8
    const char *text;  // UTF-8 of the expected text
  } cases[] = {
      {"abc", true, "abc"},
      {"", true, ""},
      {"\xC3\xA4", true, "ä"},
      {"\xE2\x82\xAC", true, "€"},
      {"\xF0\x9F\x98\x80", true, "\xF0\x9F\x98\x80"},
      {"\xC3", false, "Ã"},
      {"\xE4\x80\n", false, "ä€\n"},
      {"\xC0\xAF", false, "À¯"},                   // an overlong form is no UTF-8
      {"\xED\xA0\x80", false, "í\xC2\xA0€"},       // nor is a surrogate
      {"Stra\xDF" "e \xE2\x82\xAC", false, "Straße €"},  // a Windows-1252 word in a UTF-8 line
      {"abc\xE2\x82", false, "abcâ‚"},              // a sequence cut off at the end
      {"\x81\x8D", false, "\xC2\x81\xC2\x8D"},       // bytes without a character keep their code
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.bytes.toHex().constData());
    EXPECT_EQ(IsValidUtf8(c.bytes), c.utf8);
    bool any1252 = c.utf8;
    EXPECT_EQ(DecodeUtf8Or1252(c.bytes, &any1252), QString::fromUtf8(c.text));
    EXPECT_EQ(any1252, !c.utf8);
    EXPECT_EQ(DecodeUtf8Or1252(c.bytes), QString::fromUtf8(c.text));
  }
}

}  // namespace
