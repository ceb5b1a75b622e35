#include "StringUtils.h"

#include <gtest/gtest.h>

TEST(MatchesOption, AbbreviationsAndCase) {
  EXPECT_TRUE(MatchesOption("PORT", "portable"));
  EXPECT_TRUE(MatchesOption("p", "portable"));
  EXPECT_FALSE(MatchesOption("portables", "portable"));
  // An empty word matches no option.
  EXPECT_FALSE(MatchesOption("", "lang"));
}

TEST(ReadOptionValue, NameColonValue) {
  QString s = "L:DE";
  EXPECT_TRUE(ReadOptionValue(s, "lang"));
  EXPECT_EQ(s, "DE");
  s = "ini:";
  EXPECT_TRUE(ReadOptionValue(s, "ini"));
  EXPECT_EQ(s, "");
  s = "lang";
  EXPECT_FALSE(ReadOptionValue(s, "lang"));
  EXPECT_EQ(s, "lang");
}

TEST(ReadNextItem, TakesFront) {
  QString s = "a;b;c";
  EXPECT_EQ(ReadNextItem(s, ';'), "a");
  EXPECT_EQ(s, "b;c");
  s = "abc";
  EXPECT_EQ(ReadNextItem(s, ';'), "abc");
  EXPECT_EQ(s, "");
}

TEST(QuoteIfNeeded, Basics) {
  EXPECT_EQ(QuoteIfNeeded("abc", " "), "abc");
  EXPECT_EQ(QuoteIfNeeded("a b", " "), "\"a b\"");
  EXPECT_EQ(QuoteIfNeeded("", ""), "");
  EXPECT_EQ(QuoteIfNeeded("a\"b", ""), "\"a\"\"b\"");
}

TEST(SafeFormat, Basics) {
  EXPECT_EQ(SafeFormat("%s has %d files", "x", 3), "x has 3 files");
  EXPECT_EQ(SafeFormat("(0x%.8x)", 112), "(0x00000070)");
  EXPECT_EQ(SafeFormat("n=%d", "text"), "Format error: n=%d");
  EXPECT_EQ(SafeFormat("%s %s", "one"), "Format error: %s %s");
}
