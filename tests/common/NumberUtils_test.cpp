/*
 * Checks number formatting and parsing mostly through tables of inputs and expected texts.
 * Formatting takes its separators from process-wide settings or, where these are unset, from the
 * default locale, so the tests that depend on them use a fixture that fixes English separators and
 * restores the state afterwards. The parsers are run in two forms, one returning success and one
 * throwing, which have to agree. A round trip over random numbers ties both directions together,
 * and the last tests read and compare size texts with units.
 */
#include "NumberUtils.h"

#include "StringFormat.h"
#include "StringUtils.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <limits>
#include <random>

namespace {

QString q(const char *s) { return QString::fromUtf8(s); }

// Fixes English separators for the test and restores the process's state.
class NumberUtilsTest : public ::testing::Test {
 protected:
  void SetUp() override { setSeparators(".", ","); }
  // Both parts are undone because tests change the settings and the default locale alike. A
  // leftover of either would alter the results of later tests.
  void TearDown() override {
    ResetFormatSettings();
    QLocale::setDefault(savedLocale);
  }
  static void setSeparators(const char *decimal, const char *thousands) {
    TFormatSettings fs;
    fs.DecimalSeparator = QString::fromUtf8(decimal);
    fs.ThousandSeparator = QString::fromUtf8(thousands);
    SetFormatSettings(fs);
  }
  // A default-constructed QLocale copies the current default locale. The member is built with the
  // fixture, before a test can change that default.
  QLocale savedLocale;
};

}  // namespace

TEST_F(NumberUtilsTest, FormatIntDigits) {
  // The count is a minimum of digits and leaves out the sign, so -7 with 3 gives "-007". Zero and
  // negative counts add nothing. The smallest 64-bit number is included because its positive
  // counterpart does not fit the type; the largest has 19 digits and gets one zero to reach 20.
  struct Case {
    qint64 value;
    int digits;
    const char *expected;
  } cases[] = {
      {7, 3, "007"},
      {-7, 3, "-007"},
      {1234, 3, "1234"},
      {0, 0, "0"},
      {0, 2, "00"},
      {5, -4, "5"},
      {std::numeric_limits<qint64>::min(), 0, "-9223372036854775808"},
      {std::numeric_limits<qint64>::max(), 20, "09223372036854775807"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(FormatIntDigits(c.value, c.digits), q(c.expected)) << c.value << " / " << c.digits;
}

TEST_F(NumberUtilsTest, IntToDecText) {
  // A negative count asks for thousands separators, and its size is the field width in digits. The
  // field grows by the separators that fit between them: 7 digits hold 2, so it is 9 characters
  // wide and -123456 gets one blank in front. With 6 digits it is 7 wide, and the same number
  // needs 8 and is not cut.
  struct Case {
    qint64 value;
    int digits, group;
    bool zeroPad;
    const char *expected;
  } cases[] = {
      {123, 0, 0, false, "123"},
      {123, 5, 0, false, "  123"},
      {123456, 3, 0, false, "123456"},  // wider than the field: not cut
      {7, 3, 0, true, "007"},
      {-7, 3, 0, true, "-007"},
      {1234, 6, 3, true, "001 234"},
      {-1234, 6, 3, true, "-001 234"},
      {1234567, 0, 3, false, "1 234 567"},
      {-1234567, 0, 3, false, "-1 234 567"},
      // Thousands separators: a field of 8 digits is 10 characters wide, and
      // separators never stand among the padding blanks or after the sign.
      {5, -8, 0, false, "         5"},
      {1234, -8, 0, false, "     1,234"},
      {1234567, -8, 0, false, " 1,234,567"},
      {-1234567, -8, 0, false, "-1,234,567"},
      {-123456, -7, 0, false, " -123,456"},
      {-123456, -6, 0, false, "-123,456"},
      {123, -3, 0, false, "123"},
      {1000, -1, 0, false, "1,000"},
      // Digit groups with blanks widen the field the same way.
      {42, 6, 3, false, "     42"},
      {123456, 6, 3, false, "123 456"},
      {std::numeric_limits<qint64>::min(), -1, 0, false, "-9,223,372,036,854,775,808"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(IntToDecText(c.value, c.digits, c.group, c.zeroPad), q(c.expected))
        << c.value << " digits " << c.digits << " group " << c.group << " pad " << c.zeroPad;
}

TEST_F(NumberUtilsTest, SeparatorsFollowTheFormatSettings) {
  setSeparators(",", ".");
  // Nine digits hold two separators, which makes 11 characters: two blanks and the nine of
  // "1.234.567".
  EXPECT_EQ(IntToDecText(1234567, -9), q("  1.234.567"));
  // A null QChar stands for no choice by the caller, so the process's separator is used.
  EXPECT_EQ(FormatByteSize(false, false, QChar(), 1536), q("1,50 KiB"));
  // A given decimal separator wins over the process's.
  EXPECT_EQ(FormatByteSize(false, false, u'.', 1536), q("1.50 KiB"));
  // Without a thousands separator nothing is grouped and the field keeps its width.
  setSeparators(".", "");
  EXPECT_EQ(IntToDecText(1234567, -8), q(" 1234567"));
  // A separator of more than one character still stays between the digits.
  setSeparators(".", "\u2009\u2009");
  EXPECT_EQ(IntToDecText(1234, -4), QString::fromUtf16(u"1\u2009\u2009234"));

  // Unset, they follow the default locale (the user's own number format).
  ResetFormatSettings();
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(FormatByteSize(true, false, QChar(), 1500), q("1,50 kB"));
  EXPECT_EQ(IntToDecText(1234567, -7), q("1.234.567"));
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  EXPECT_EQ(FormatByteSize(true, false, QChar(), 1500), q("1.50 kB"));
  EXPECT_EQ(IntToDecText(12345, -7), q("   12,345"));
}

TEST_F(NumberUtilsTest, HexOctBinTexts) {
  EXPECT_EQ(IntToHexText(65535, 8, 4), q("0000 FFFF"));
  EXPECT_EQ(IntToHexText(0xabc, 0, 0), q("ABC"));
  EXPECT_EQ(IntToHexText(0, 0, 0), q("0"));
  // Groups are counted from the right, so the incomplete one stands in front: A, BC, DE.
  EXPECT_EQ(IntToHexText(0xABCDE, 0, 2), q("A BC DE"));
  EXPECT_EQ(IntToHexText(0xFF, 4, -1), q("00FF"));
  EXPECT_EQ(IntToHexText(std::numeric_limits<quint64>::max(), 16, 4), q("FFFF FFFF FFFF FFFF"));
  // The cast to 32 bits comes first. Passing -1 directly would widen it to 64 bits and give
  // sixteen digits.
  EXPECT_EQ(IntToHexText(quint32(-1), 8, 0), q("FFFFFFFF"));
  EXPECT_EQ(IntToBinText(5, 8, 4), q("0000 0101"));
  EXPECT_EQ(IntToBinText(5, 0, 0), q("101"));
  EXPECT_EQ(IntToOctText(8, 0, 0), q("10"));
  EXPECT_EQ(IntToOctText(8, 4, 0), q("0010"));
  // 32 bits make ten octal digits of three bits and two bits over, hence the leading 3.
  EXPECT_EQ(IntToOctText(quint32(-1), 11, 3), q("37 777 777 777"));
}

TEST_F(NumberUtilsTest, Parsers) {
  enum Kind { Hex, Oct, Bin };
  // The parsers differ on purpose in these cases. A lone sign or prefix is refused as hex but
  // reads as 0 in octal and binary. More than 64 significant bits are refused as hex, while the
  // others keep the low 64: 2 followed by 21 octal zeros is 2 to the power of 64 and wraps to 0.
  struct Case {
    Kind kind;
    const char *text;
    bool ok;
    qint64 value;
  } cases[] = {
      {Hex, "-1f", true, -31},
      {Hex, "1 F", true, 31},
      {Hex, "$FF", true, 255},
      {Hex, "-$ff", true, -255},
      {Hex, " $ 1 0 ", true, 16},
      {Hex, "7FFFFFFFFFFFFFFF", true, std::numeric_limits<qint64>::max()},
      {Hex, "FFFFFFFFFFFFFFFF", true, -1},
      {Hex, "0000FFFFFFFFFFFFFFFF", true, -1},  // leading zeros do not count
      {Hex, "10000000000000000", false, 0},     // 65 bits
      {Hex, "0x1F", false, 0},
      {Hex, "", false, 0},
      {Hex, "   ", false, 0},
      {Hex, "$", false, 0},
      {Hex, "-", false, 0},
      {Hex, "$-1", false, 0},
      {Hex, "--1", false, 0},
      {Hex, "+1", false, 0},
      {Hex, "G", false, 0},
      {Hex, "\xEF\xBC\x91", false, 0},  // a full-width digit is no hex digit
      {Oct, "%17", true, 15},
      {Oct, "-%17", true, -15},
      {Oct, " 1 7 ", true, 15},
      {Oct, "%", true, 0},
      {Oct, "-", true, 0},
      {Oct, "-%", true, 0},
      {Oct, "8", false, 0},
      {Oct, "", false, 0},
      {Oct, "$17", false, 0},
      {Oct, "1777777777777777777777", true, -1},  // 64 bits set
      {Oct, "2000000000000000000000", true, 0},   // overflow wraps
      {Bin, "!101", true, 5},
      {Bin, "-!1", true, -1},
      {Bin, "1 0 1", true, 5},
      {Bin, "!", true, 0},
      {Bin, "2", false, 0},
      {Bin, "", false, 0},
      {Bin, "1111111111111111111111111111111111111111111111111111111111111111", true, -1},
      {Bin, "10000000000000000000000000000000000000000000000000000000000000000", true, 0},
  };
  for (const auto &c : cases) {
    // The start value occurs in no case, so the check below proves that a refused text sets the
    // result to 0 and does not leave it as it was.
    qint64 value = 12345;
    const QString text = q(c.text);
    const bool ok = c.kind == Hex   ? TryHexTextToInt(text, value)
                    : c.kind == Oct ? TryOctTextToInt(text, value)
                                    : TryBinTextToInt(text, value);
    EXPECT_EQ(ok, c.ok) << c.kind << " " << c.text;
    EXPECT_EQ(value, c.value) << c.kind << " " << c.text;
    // The throwing form has to accept the same texts with the same values and throw EConvertError
    // for the rest.
    const auto raising = [&] {
      return c.kind == Hex ? HexTextToInt(text) : c.kind == Oct ? OctTextToInt(text) : BinTextToInt(text);
    };
    if (c.ok)
      EXPECT_EQ(raising(), c.value) << c.text;
    else
      EXPECT_THROW(raising(), EConvertError) << c.text;
  }
}

TEST_F(NumberUtilsTest, ParserErrorTexts) {
  // Returns an empty text when nothing was thrown, which matches none of the expected messages.
  const auto messageOf = [](auto parse, const QString &text) {
    try {
      parse(text);
    } catch (const EConvertError &e) {
      return e.Message();
    }
    return QString();
  };
  EXPECT_EQ(messageOf(HexTextToInt, q("0x1F")), q("0x1F is not a valid hex value"));
  EXPECT_EQ(messageOf(OctTextToInt, q("8")), q("8 is not a valid octal value"));
  EXPECT_EQ(messageOf(BinTextToInt, q("12")), q("12 is not a valid binary value"));
  // A text that itself holds a format placeholder is inserted as it stands.
  EXPECT_EQ(messageOf(HexTextToInt, q("%s%d")), q("%s%d is not a valid hex value"));
}

// Every text the formatters make, blanks and zero filling included, reads back
// as the same value: the number edits rely on it.
TEST_F(NumberUtilsTest, FormattedTextsReadBack) {
  // The fixed seed gives the same numbers in every run, so a failure can be repeated.
  std::mt19937_64 rng(20240607);
  for (int i = 0; i < 2000; ++i) {
    // The first 64 rounds take 0, 1, 3, 7 and so on up to 63 set bits. After that a random shift
    // spreads the numbers over all lengths instead of leaving most of them near 64 bits.
    const quint64 v = i < 64 ? (quint64(1) << i) - 1 : rng() >> (rng() % 64);
    const int digits = int(rng() % 24);
    // The group size runs from -1 to 4 and so includes the values that mean no grouping.
    const int group = int(rng() % 6) - 1;
    qint64 back = 0;
    ASSERT_TRUE(TryHexTextToInt(IntToHexText(v, digits, group), back));
    // Numbers with the top bit set come back negative, so the comparison is made on the unsigned
    // bits.
    EXPECT_EQ(quint64(back), v);
    ASSERT_TRUE(TryOctTextToInt(IntToOctText(v, digits, group), back));
    EXPECT_EQ(quint64(back), v);
    ASSERT_TRUE(TryBinTextToInt(IntToBinText(v, digits, group), back));
    EXPECT_EQ(quint64(back), v);
    ASSERT_TRUE(TryHexTextToInt(u'-' + IntToHexText(v, digits, group), back));
    // Unsigned subtraction wraps, so 0 - v is the bit pattern of the negated number for every v,
    // also beyond the signed range.
    EXPECT_EQ(quint64(back), 0 - v);
  }
}

TEST_F(NumberUtilsTest, FormatByteSize) {
  // Scaled sizes below 1000 show three significant digits: 1.50, 10.0, 150. Trimming drops the
  // decimals of a number close to a whole one: 10281 / 1024 is 10.04 and becomes "10", while 10342
  // / 1024 is about 10.1 and keeps its digit. 1.50 stays as it is because no single zero is cut
  // off.
  struct Case {
    bool decimal, trim;
    qint64 size;
    const char *expected;
  } cases[] = {
      {false, false, 0, "0 B"},
      {false, false, 1023, "1023 B"},
      {false, false, -5000, "-5000 B"},  // negative sizes stay bytes
      {false, false, 1024, "1.00 KiB"},
      {false, false, 1536, "1.50 KiB"},
      {false, false, 10 * 1024, "10.0 KiB"},
      {false, true, 10 * 1024, "10 KiB"},
      {false, true, 1536, "1.50 KiB"},
      {false, false, 150 * 1024 * 1024, "150 MiB"},
      {false, false, 1023 * 1024, "1023 KiB"},
      {false, false, 1024 * 1024, "1.00 MiB"},
      {false, true, 1024 * 1024, "1 MiB"},
      {false, false, qint64(2) << 30, "2.00 GiB"},
      {false, true, qint64(2) << 30, "2 GiB"},
      {false, false, qint64(1) << 40, "1024.00 GiB"},  // no unit above giga
      {false, true, qint64(1) << 40, "1024 GiB"},
      // Within the tolerance of a whole number: 1.004 KiB, 10.04 KiB.
      {false, true, 1028, "1 KiB"},
      {false, true, 10281, "10 KiB"},
      {false, true, 10342, "10.1 KiB"},
      {true, false, 999, "999 B"},
      {true, false, 1000, "1.00 kB"},
      {true, false, 25500, "25.5 kB"},
      {true, false, 1500000, "1.50 MB"},
      {true, false, 3000000000, "3.00 GB"},
      {true, true, 3000000000, "3 GB"},
      {false, false, std::numeric_limits<qint64>::max(), "8589934592.00 GiB"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(FormatByteSize(c.decimal, c.trim, QChar(), c.size), q(c.expected))
        << c.size << (c.decimal ? " decimal" : " binary") << (c.trim ? " trimmed" : "");
  EXPECT_EQ(FormatByteSize(true, false, u',', 1000), q("1,00 kB"));
  EXPECT_EQ(FormatByteSize(true, true, u',', 1000), q("1 kB"));
}

namespace {

TEST(ParseSizeText, ReadsNumbersWithUnitsAsPeopleWriteThem) {
  // A unit counts in thousands unless it has an "i": 1.5 KB is 1500, 1.5 KiB is 1536. Halves go to
  // the even neighbour, 2.5 to 2 and 3.5 to 4. A blank text is accepted as 0, a unit without a
  // number is not.
  const struct {
    const char *text;
    QChar sep;
    bool ok;
    qint64 value;
  } cases[] = {
      {"1500", u'.', true, 1500},       {"1.5 KB", u'.', true, 1500},       {"1.5KiB", u'.', true, 1536},
      {"2 MiB", u'.', true, 2097152},   {"3g", u'.', true, 3000000000LL},   {"1 TiB", u'.', true, 1099511627776LL},
      {"1,5 K", u',', true, 1500},      {"", u'.', true, 0},                {"  ", u'.', true, 0},
      {"B", u'.', false, 0},            {"iB", u'.', false, 0},             {"12 X", u'.', false, 0},
      {"abc", u'.', false, 0},          {"2.5", u'.', true, 2},             {"3.5", u'.', true, 4},
      {"1e400 K", u'.', false, 0},      {"-", u'.', false, 0},
  };
  for (const auto &c : cases) {
    // Starting from -1 shows that a refused text sets the result to 0.
    qint64 v = -1;
    EXPECT_EQ(ParseSizeText(QString::fromUtf8(c.text), v, c.sep), c.ok) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
}

TEST(ParseSizeText, ComparesSizeTexts) {
  const QLocale old;
  // The C locale fixes the point as decimal separator, which "1.0 MiB" below depends on.
  QLocale::setDefault(QLocale::c());
  // 900 KiB is 921600 bytes and 1 MiB is 1048576, so the order follows the sizes and not the
  // leading digits.
  EXPECT_EQ(CompareSizeTexts(QStringLiteral("900 KiB"), QStringLiteral("1.0 MiB")), -1);
  EXPECT_EQ(CompareSizeTexts(QStringLiteral("2 kB"), QStringLiteral("2000")), 0);
  // Two texts that are no sizes compare as equal, although the texts differ.
  EXPECT_EQ(CompareSizeTexts(QStringLiteral("x"), QStringLiteral("y")), 0);
  EXPECT_EQ(CompareSizeTexts(QStringLiteral("1 G"), QStringLiteral("999 M")), 1);
  QLocale::setDefault(old);
}

}  // namespace
