// The password rating: what it counts and the percentage it gives.
#include "PasswordStrength.h"

#include <gtest/gtest.h>

#include <QString>

namespace {

TEST(PasswordStrength, RatingsOfATableOfPasswords) {
  struct Case {
    const char *Pwd;  // UTF-8
    int Points, Percent;
  } cases[] = {
      {"", 0, 0},
      {"aaaaaaaa", 0, 0},  // eight equal lower-case letters
      {"abcdefgh", 0, 0},  // alphabetical order
      {"12345678", 0, 0},  // ascending digits
      {"a", 3, 2},
      {"x", 3, 2},
      {"9", 3, 2},
      // four lower (two adjacent), two upper, two digits inside, no repeats or runs
      {"aB3xy7Kq", 70, 50},
      {"aB3xy7K", 56, 42},  // seven characters: no length requirement
      {"        ", 0, 0},   // blanks only
      {"ab", 4, 3},
      {"a b", 4, 3},  // the blank does not count
      {"aa", 0, 0},
      {"ZZZZ", 0, 0},
      {"zyx", 2, 1},  // a run backwards counts too
      {"cba", 2, 1},
      {"!@#", 29, 25},  // a run of the symbol row
      {"A1", 14, 12},
      {"ab1", 16, 14},
      {"a1b", 20, 18},  // a digit inside earns more
      {"Ab1", 24, 21},
      {"qwerty", 8, 7},
      {"hunter2", 24, 21},
      {"Password1", 54, 41},
      {"P@ssw0rd!", 82, 56},
      {"AAAbbb111", 29, 25},
      {"abcABC123", 66, 48},
      {"Ab1!Ab1!", 86, 57},
      {"Tr0ub4dor&3", 101, 63},
      {"correct horse battery staple", 25, 22},
      {"Straße", 42, 34},        // a letter beyond A-Z is a symbol
      {"Pässwörd€ж", 98, 62},
      {"Xk9#mQ2$vL7&pR4", 160, 80},
      {"Xk9#mQ2$vL7&pR4wE!", 188, 85},
      {"Q7!vR2@kW9#mZ4$pT6%xY3^bN8&cL5*dH1(fJ0)gK", 436, 99},
  };
  for (const Case &c : cases) {
    const QString pwd = QString::fromUtf8(c.Pwd);
    const TPasswordCounts counts = CountPasswordFeatures(pwd);
    EXPECT_EQ(PasswordPoints(counts), c.Points) << c.Pwd;
    EXPECT_EQ(ScorePassword(counts), c.Percent) << c.Pwd;
    EXPECT_EQ(GetPasswordStrength(pwd), c.Percent) << c.Pwd;
  }
}

TEST(PasswordStrength, NeverReachesHundred) {
  QString pwd;
  const QString pool = QStringLiteral("Q7!vR2@kW9#mZ4$pT6%xY3^bN8&cL5*dH1(fJ0)gK");
  for (int i = 0; i < 4; ++i) pwd += pool;  // far beyond 500 points before the repeats
  const int p = GetPasswordStrength(pwd);
  EXPECT_GE(p, 0);
  EXPECT_LE(p, 99);
  TPasswordCounts many;
  many.Length = 1000;
  many.Symbols = 1000;
  EXPECT_EQ(PasswordPoints(many), 500);
  EXPECT_EQ(ScorePassword(many), 99);
}

TEST(PasswordStrength, CountsOfTheClasses) {
  const TPasswordCounts c = CountPasswordFeatures(QStringLiteral("AB cd 12 !?"));
  EXPECT_EQ(c.Length, 8);  // blanks removed
  EXPECT_EQ(c.Upper, 2);
  EXPECT_EQ(c.Lower, 2);
  EXPECT_EQ(c.Digits, 2);
  EXPECT_EQ(c.Symbols, 2);
  EXPECT_EQ(c.Middle, 3);  // 1, 2 and "!"; the last "?" is not inside
  EXPECT_EQ(c.Requirements, 5);
  EXPECT_EQ(c.ConsecutiveUpper, 1);
  EXPECT_EQ(c.ConsecutiveLower, 1);
  EXPECT_EQ(c.ConsecutiveDigits, 1);
  EXPECT_EQ(c.ConsecutiveSymbols, 1);
  EXPECT_EQ(c.LettersOnly, 0);
  EXPECT_EQ(c.DigitsOnly, 0);
  EXPECT_EQ(c.Repeated, 0);
  EXPECT_EQ(c.RepeatIncrement, 0);
}

TEST(PasswordStrength, LettersOnlyAndDigitsOnly) {
  EXPECT_EQ(CountPasswordFeatures(QStringLiteral("abcXYZ")).LettersOnly, 6);
  EXPECT_EQ(CountPasswordFeatures(QStringLiteral("abcXYZ")).DigitsOnly, 0);
  EXPECT_EQ(CountPasswordFeatures(QStringLiteral("2468")).DigitsOnly, 4);
  EXPECT_EQ(CountPasswordFeatures(QStringLiteral("2468")).LettersOnly, 0);
  // A letter beyond A-Z is a symbol: neither letters nor digits only.
  EXPECT_EQ(CountPasswordFeatures(QStringLiteral("abcä")).LettersOnly, 0);
  EXPECT_EQ(CountPasswordFeatures(QStringLiteral("12€")).DigitsOnly, 0);
}

TEST(PasswordStrength, RepeatsGrowWithCloseness) {
  // "aa": 2/1 over one unique character, then 2 + 2/1 over none.
  TPasswordCounts c = CountPasswordFeatures(QStringLiteral("aa"));
  EXPECT_EQ(c.Repeated, 2);
  EXPECT_EQ(c.RepeatIncrement, 4);
  // Case matters: "aA" repeats nothing.
  EXPECT_EQ(CountPasswordFeatures(QStringLiteral("aA")).Repeated, 0);
  // "abca": 4/3 over three unique gives 1; then 1 + 4/3 over two gives 2.
  c = CountPasswordFeatures(QStringLiteral("abca"));
  EXPECT_EQ(c.Repeated, 2);
  EXPECT_EQ(c.RepeatIncrement, 2);
}

TEST(PasswordStrength, SequencesCountOncePerRun) {
  struct Case {
    const char *Pwd;
    int Alpha, Digit, Symbol;
  } cases[] = {
      {"abcabc", 1, 0, 0},      // the same run twice counts once
      {"abcd", 2, 0, 0},        // abc and bcd
      {"DCBA", 2, 0, 0},        // upper case and backwards
      {"xyz", 1, 0, 0},
      {"yza", 0, 0, 0},         // the alphabet does not wrap
      {"890", 0, 0, 0},         // nor do the digits
      {"789", 0, 1, 0},
      {"3210", 0, 2, 0},
      {"!@#$", 0, 0, 2},
      {"{}~", 0, 0, 1},
      {"~}{", 0, 0, 1},
      {"a1b2c3", 0, 0, 0},
  };
  for (const Case &c : cases) {
    const TPasswordCounts n = CountPasswordFeatures(QString::fromUtf8(c.Pwd));
    EXPECT_EQ(n.AlphaSequences, c.Alpha) << c.Pwd;
    EXPECT_EQ(n.DigitSequences, c.Digit) << c.Pwd;
    EXPECT_EQ(n.SymbolSequences, c.Symbol) << c.Pwd;
  }
}

}  // namespace
