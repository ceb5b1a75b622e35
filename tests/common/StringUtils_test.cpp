/*
 * Pins down the exact results of the text helpers: option parsing, list readers, quoting,
 * formatting, character edits, integer parsing and Windows-1252 conversion. Many of the tests keep
 * a local table of cases and run one loop over it; SCOPED_TRACE names the row, since a failed
 * EXPECT does not stop the loop. The list readers consume the string they are given, so each row
 * starts from a fresh copy and checks both the item returned and the text left over. Tests whose
 * output depends on separators or currency either pass explicit settings or install a default
 * locale for their own scope, because that locale is shared by the whole process.
 */
#include "StringFormat.h"
#include "StringUtils.h"

#include "TestEnv.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Fixed conventions, so that the results do not depend on the machine's locale.
TFormatSettings englishSettings() {
  TFormatSettings fs;
  fs.DecimalSeparator = ".";
  fs.ThousandSeparator = ",";
  fs.CurrencyString = "$";
  // Format 0 puts the symbol directly before the amount, and negative format 1 puts the minus
  // before the symbol: 1234.5 gives "$1,234.50" and -2 gives "-$2.00".
  fs.CurrencyFormat = 0;
  fs.NegCurrFormat = 1;
  fs.CurrencyDecimals = 2;
  return fs;
}

// Sets the default locale for one test and puts the old one back.
class DefaultLocale {
 public:
  // QLocale() copies the current default, and the initializer list runs before the body, so FOld
  // holds the previous locale by the time the new one is installed.
  explicit DefaultLocale(const QLocale &l) : FOld(QLocale()) { QLocale::setDefault(l); }
  // Runs at the end of the scope, also when a test returns early, so the next test in the process
  // starts with the locale this one found.
  ~DefaultLocale() { QLocale::setDefault(FOld); }

 private:
  QLocale FOld;
};

}  // namespace

// ---------------------------------------------------------------------------
// Options

TEST(ClassifyArgument, LinuxRuleForSlashAndDash) {
  // The rows tell options from absolute paths. A slash behind the colon belongs to the value, so
  // "/ini:/home/u/x.ini" is an option; in "/a/b:c" the second slash comes before the colon, so the
  // whole argument is a path. Text loses one slash or one or two dashes, while a positional
  // argument keeps everything. A lone "/" or "-" is an option with an empty text, not akEmpty.
  struct Case {
    const char *arg;
    TArgKind kind;
    const char *text;
  } cases[] = {
      {"", TArgKind::akEmpty, ""},
      {"/force", TArgKind::akOption, "force"},
      {"-force", TArgKind::akOption, "force"},
      {"--force", TArgKind::akOption, "force"},
      {"/ini:/home/u/x.ini", TArgKind::akOption, "ini:/home/u/x.ini"},
      {"-ini:/home/u/x.ini", TArgKind::akOption, "ini:/home/u/x.ini"},
      {"/L:DE", TArgKind::akOption, "L:DE"},
      {"/home/u/task.buj", TArgKind::akPositional, "/home/u/task.buj"},
      {"/a/b:c", TArgKind::akPositional, "/a/b:c"},
      {"/", TArgKind::akOption, ""},
      {"-", TArgKind::akOption, ""},
      {"/:x", TArgKind::akOption, ":x"},
      {"My Profile", TArgKind::akPositional, "My Profile"},
      {"default-release", TArgKind::akPositional, "default-release"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.arg);
    const TProgramArg a = ClassifyArgument(QString::fromUtf8(c.arg));
    EXPECT_EQ(a.Kind, c.kind);
    EXPECT_EQ(a.Text, QString::fromUtf8(c.text));
    // The marker value shows that the output parameter is left untouched when the argument is no
    // option.
    QString word = "unchanged";
    EXPECT_EQ(IsOptionArgument(QString::fromUtf8(c.arg), &word), c.kind == TArgKind::akOption);
    if (c.kind != TArgKind::akOption) { EXPECT_EQ(word, "unchanged"); }
  }
}

TEST(MatchesOption, AbbreviationsCaseAndEmptyWord) {
  // A word matches when it is a non-empty beginning of the option name: "p" stands for "portable",
  // while "portables" runs past its end. The empty word is refused, as it would otherwise be the
  // beginning of every name. A value is not cut off first, so "force:x" does not match "force".
  struct Case {
    const char *text, *option;
    bool match;
  } cases[] = {
      {"PORT", "portable", true},
      {"p", "portable", true},
      {"portable", "portable", true},
      {"Portable", "portable", true},
      {"portables", "portable", false},
      {"px", "portable", false},
      {"", "lang", false},
      {"force:x", "force", false},
      // Only A-Z fold: letters that Unicode folds to ASCII ones (long s, Kelvin
      // sign, dotted capital I) and letters beyond ASCII stay what they are.
      {"\u017Fuspend", "suspend", false},
      {"\u212A", "k", false},
      {"\u0130ni", "ini", false},
      {"ÜBER", "über", false},
      {"über", "über", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.option);
    EXPECT_EQ(MatchesOption(QString::fromUtf8(c.text), QString::fromUtf8(c.option)), c.match);
  }
}

TEST(MatchesOption, DottedCapitalIInTurkishLocale) {
  // Turkish lower-casing turns "I" into a dotless i, so a comparison that followed the locale
  // would miss "ini" here. Option names have to match the same way under every locale.
  DefaultLocale l(QLocale(QLocale::Turkish, QLocale::Turkey));
  EXPECT_TRUE(MatchesOption("INI", "ini"));
  QString s = "INI:/x";
  EXPECT_TRUE(ReadOptionValue(s, "ini"));
  EXPECT_EQ(s, "/x");
}

TEST(SameOptionWord, WholeWordAsciiCaseOnly) {
  // Abbreviations that MatchesOption accepts are refused here, and two empty words count as equal.
  EXPECT_TRUE(SameOptionWord("ShutDown", "shutdown"));
  EXPECT_FALSE(SameOptionWord("shut", "shutdown"));
  EXPECT_FALSE(SameOptionWord("shutdowns", "shutdown"));
  EXPECT_FALSE(SameOptionWord("\u017Fhutdown", "shutdown"));
  EXPECT_FALSE(SameOptionWord("loc\u212Adown", "lockdown"));
  EXPECT_FALSE(SameOptionWord("H\u0130BERNATE", "hibernate"));
  EXPECT_TRUE(SameOptionWord("", ""));
}

TEST(ReadOptionValue, NameColonValue) {
  // The first colon ends the name, which may be abbreviated: "i:C:\\Data\\x.ini" matches "ini" and
  // leaves the path with its own colon. On a match the string is overwritten with the value;
  // otherwise it stays whole, so a caller can try the next option name on the same string.
  struct Case {
    const char *word, *option;
    bool match;
    const char *after;
  } cases[] = {
      {"L:DE", "lang", true, "DE"},                      // the value keeps its case
      {"ini:", "ini", true, ""},                         // empty value
      {"lang", "lang", false, "lang"},                   // no colon: never a valued option
      {"ini:/home/u/a:b.ini", "ini", true, "/home/u/a:b.ini"},  // colons in the value
      {"i:C:\\Data\\x.ini", "ini", true, "C:\\Data\\x.ini"},
      {"inis:x", "ini", false, "inis:x"},
      {":x", "ini", false, ":x"},                        // empty name
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.word);
    QString s = QString::fromUtf8(c.word);
    EXPECT_EQ(ReadOptionValue(s, QString::fromUtf8(c.option)), c.match);
    EXPECT_EQ(s, QString::fromUtf8(c.after));
  }
}

// The scan every program runs: options tested in a fixed order, the first
// match consumes the argument, absolute paths and names are positional.
TEST(OptionScan, FixedOrderDecidesAbbreviations) {
  const QStringList args = {"", "/l:DE", "/i:/home/u/my.ini", "/p", "/home/u/task.buj", "-",
                            "/ini", "/force:x", "Profile"};
  QString lang, ini;
  bool portable = false;
  QStringList positional, unknown;
  for (const QString &arg : args) {
    const TProgramArg a = ClassifyArgument(arg);
    if (a.Kind == TArgKind::akEmpty) continue;
    if (a.Kind == TArgKind::akPositional) {
      positional << a.Text;
      continue;
    }
    // ReadOptionValue changes its argument, so the scan works on a copy and a.Text can still be
    // reported in full as unknown.
    QString s = a.Text;
    // The valued options may be tried one after the other because a failed attempt leaves s as it
    // was. "/p" has no colon, so it passes both of them and reaches "portable".
    if (ReadOptionValue(s, "lang")) lang = s;
    else if (ReadOptionValue(s, "ini")) ini = s;
    else if (MatchesOption(s, "portable")) portable = true;
    else unknown << a.Text;
  }
  EXPECT_EQ(lang, "DE");
  EXPECT_EQ(ini, "/home/u/my.ini");
  EXPECT_TRUE(portable);
  EXPECT_EQ(positional, QStringList({"/home/u/task.buj", "Profile"}));
  // The empty entry comes from "-", whose text is empty; the empty first argument was skipped as
  // akEmpty. "/ini" ends up here because it has no colon and so carries no value, and "force:x"
  // fits none of the three names.
  EXPECT_EQ(unknown, QStringList({"", "ini", "force:x"}));
}

// ---------------------------------------------------------------------------
// List readers

TEST(ReadNextItem, TakesTheFront) {
  // The delimiter is removed together with the item, so "a;" and "a" both leave an empty rest, and
  // a trailing empty item cannot be told from the end of the list. Blanks around an item are kept.
  struct Case {
    const char *in;
    QChar delim;
    const char *item, *rest;
  } cases[] = {
      {"a;b;c", ';', "a", "b;c"}, {"abc", ';', "abc", ""}, {"", ';', "", ""},
      {";x", ';', "", "x"},       {"a;", ';', "a", ""},    {" a ,b", ',', " a ", "b"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.in);
    QString s = c.in;
    // GetFirstItem only looks, so it has to leave s whole for ReadNextItem, which must then return
    // the same item.
    EXPECT_EQ(GetFirstItem(s, c.delim), c.item);
    EXPECT_EQ(ReadNextItem(s, c.delim), c.item);
    EXPECT_EQ(s, c.rest);
  }
}

TEST(ReadNextQuotedItem, QuotedAndPlainItems) {
  // Leading blanks are skipped, and a quote counts only at the start of an item, so a"b" stays as
  // written. Inside quotes a doubled quote stands for one, and text between the closing quote and
  // the delimiter is dropped: "a" junk;c gives a, then c. An opening quote that is never closed
  // takes the whole rest literally, delimiters included, with blanks trimmed from its end. A quote
  // standing alone gives an empty item.
  struct Case {
    const char *in, *item, *rest;
  } cases[] = {
      {"\"a b\";c", "a b", "c"},
      {"\"x;y\";z", "x;y", "z"},
      {"  plain ; next", "plain ", " next"},
      {"\"q\"", "q", ""},
      {"\"no end", "\"no end", ""},
      {"\"no end ;x  ", "\"no end ;x", ""},
      {"\"\";x", "", "x"},
      {"\";x", "\";x", ""},
      {"\"", "", ""},
      {"\"a\"\"b\";c", "a\"b", "c"},
      {"\"a\" junk;c", "a", "c"},
      {"\"a\"  ;c", "a", "c"},
      {"a\"b\";c", "a\"b\"", "c"},
      {"", "", ""},
      {" \t ", "", ""},
      {"abc", "abc", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.in);
    QString s = c.in;
    EXPECT_EQ(ReadNextQuotedItem(s, ';', '"'), c.item);
    EXPECT_EQ(s, c.rest);
  }
}

TEST(ListToLines, CountsItemsButNotAnEmptyFirstOne) {
  // Lines are joined with CR LF. An empty first item still gets its line break but is not counted,
  // so ",b" gives two lines and a count of 1. The comma at the end of "a," leaves nothing to read
  // and adds neither a line nor a count.
  struct Case {
    const char *in, *out;
    int count;
  } cases[] = {
      {"a,b,c", "a\r\nb\r\nc", 3},
      {",b", "\r\nb", 1},
      {"", "", 0},
      {"a,", "a", 1},
      {"\"x,y\",z", "x,y\r\nz", 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.in);
    // Starting from -1 shows that the function sets the count itself, also for the empty list,
    // where 0 is expected.
    int count = -1;
    EXPECT_EQ(ListToLines(c.in, ',', '"', count), c.out);
    EXPECT_EQ(count, c.count);
  }
}

TEST(ExtractQuoted, WalksOverPercentTokens) {
  // Positions count from 1, and the result includes both percent signs. "%a%" fills places 3 to 5,
  // so pos moves on to 6; "%b%" fills 9 to 11 and leaves 12. The last "%" has no partner, so the
  // result is empty and pos stays where it was, as it does for a start beyond the end.
  const QString s = "x %a% y %b% %open";
  int pos = 1;
  EXPECT_EQ(ExtractQuoted(s, '%', pos), "%a%");
  EXPECT_EQ(pos, 6);
  EXPECT_EQ(ExtractQuoted(s, '%', pos), "%b%");
  EXPECT_EQ(pos, 12);
  EXPECT_EQ(ExtractQuoted(s, '%', pos), "");
  EXPECT_EQ(pos, 12);
  pos = 100;
  EXPECT_EQ(ExtractQuoted(s, '%', pos), "");
  EXPECT_EQ(pos, 100);
}

TEST(ReadNextInt, ItemsErrorsAndDefaults) {
  // The item and its delimiter are consumed even when it is no number, so a loop over the list
  // moves on after an error. An empty item before a delimiter is an error, while empty or blank
  // text just gives the default. Leading blanks are allowed, but the blank in "12 ,7" spoils the
  // number. A value too large for 64 bits is an error as well.
  struct Case {
    const char *in;
    qint64 value;
    bool error;
    const char *rest;
  } cases[] = {
      {"  12,7", 12, false, "7"},
      {",7", -1, true, "7"},
      {"", -1, false, ""},
      {"   ", -1, false, ""},
      {"$1F,x", 31, false, "x"},
      {"0x10", 16, false, ""},
      {"x10,", 16, false, ""},
      {"\t-5,6", -5, false, "6"},
      {"12 ,7", -1, true, "7"},
      {"abc,7", -1, true, "7"},
      {"99999999999999999999,1", -1, true, "1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.in);
    QString s = c.in;
    bool error = false;
    EXPECT_EQ(ReadNextInt(s, ',', -1, error), c.value);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(s, c.rest);
  }
  // The error flag is never reset, and an empty text leaves it alone.
  QString s = "5";
  bool error = true;
  EXPECT_EQ(ReadNextInt(s, ',', 0, error), 5);
  EXPECT_TRUE(error);
  s = "";
  EXPECT_EQ(ReadNextInt(s, ',', 9, error), 9);
  EXPECT_TRUE(error);
  s = "8,x";
  EXPECT_EQ(ReadNextInt(s, ',', 0), 8);
  EXPECT_EQ(s, "x");
}

TEST(ReadNextInt, SetOfDelimiters) {
  // Each character of the second argument ends an item by itself. The blank before the 2 is none
  // of them and is skipped as leading space.
  QString s = "1;2, 3:4";
  bool error = false;
  EXPECT_EQ(ReadNextInt(s, ";,:", 0, error), 1);
  EXPECT_EQ(ReadNextInt(s, ";,:", 0, error), 2);
  EXPECT_EQ(ReadNextInt(s, ";,:", 0, error), 3);
  EXPECT_EQ(ReadNextInt(s, ";,:", 0, error), 4);
  EXPECT_FALSE(error);
  EXPECT_TRUE(s.isEmpty());
  // Characters from 256 on are no delimiters.
  s = QString::fromUtf8("7€8");
  // The euro sign is U+20AC, far above 255, so "7€8" is read as a single item. That is no number,
  // hence the default 0, the error flag and an empty rest.
  EXPECT_EQ(ReadNextInt(s, QString::fromUtf8("€"), 0, error), 0);
  EXPECT_TRUE(error);
  EXPECT_TRUE(s.isEmpty());
}

// ---------------------------------------------------------------------------
// Quoting and comma text

TEST(QuoteIfNeeded, QuotesWhenAsked) {
  // An empty set of characters means quote in any case, whereas a non-empty set asks for quotes
  // only if one of its characters occurs in the text. Quotes inside are doubled. Empty text stays
  // empty under both rules and gets no pair of quotes.
  struct Case {
    const char *s, *chars, *out;
  } cases[] = {
      {"abc", " ", "abc"},
      {"a b", " ", "\"a b\""},
      {"/ini:/home/u/My Files/x.ini", " ", "\"/ini:/home/u/My Files/x.ini\""},
      {"", "", ""},
      {"", " ", ""},
      {"abc", "", "\"abc\""},
      {"a\"b", "", "\"a\"\"b\""},
      {"a,b", " ,;", "\"a,b\""},
      {"a;b", ",", "a;b"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.s);
    EXPECT_EQ(QuoteIfNeeded(c.s, c.chars), c.out);
  }
}

TEST(CommaText, ReadsLikeTheStringLists) {
  // Without strict, blanks separate items just as the delimiter does, and blanks around items
  // vanish; with strict, only the delimiter splits and blanks belong to the item. A delimiter at
  // either end adds an empty item, but empty or blank text is a list of none, so one empty item
  // has to be written as a pair of quotes. A closing quote ends its item even without a delimiter,
  // so "a"b gives a and b.
  struct Case {
    const char *text;
    bool strict;
    QStringList items;
  } cases[] = {
      {"a,b,c", false, {"a", "b", "c"}},
      {"a b,c", false, {"a", "b", "c"}},
      {"a b,c", true, {"a b", "c"}},
      {"\"a b\",c", false, {"a b", "c"}},
      {"\"a\"\"b\"", false, {"a\"b"}},
      {"a,", false, {"a", ""}},
      {",a", false, {"", "a"}},
      {"a,,b", false, {"a", "", "b"}},
      {"", false, {}},
      {"  ", false, {}},
      {"\"\"", false, {""}},
      {"  a ,  b  ", false, {"a", "b"}},
      {" a ,b", true, {" a ", "b"}},
      {"\"a\"b,c", false, {"a", "b", "c"}},
      {"\"open,x", false, {"open,x"}},
      {"tmp,\"*.zip\", doc", false, {"tmp", "*.zip", "doc"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CommaTextToList(c.text, ',', '"', c.strict), c.items);
  }
  EXPECT_EQ(CommaTextToList("a;'b;c';d", ';', '\''), QStringList({"a", "b;c", "d"}));
}

TEST(CommaText, WritesWhatItReadsBack) {
  // Quotes appear where reading back would otherwise change the list. A single empty item needs
  // them, because empty text reads as no items; in front of another item the comma alone is
  // enough. Blanks force quotes only without strict, where they would split the item.
  struct Case {
    QStringList items;
    bool strict;
    const char *text;
  } cases[] = {
      {{"a", "b"}, false, "a,b"},
      {{"a b", "c"}, false, "\"a b\",c"},
      {{"a b", "c"}, true, "a b,c"},
      {{"a\"b"}, false, "\"a\"\"b\""},
      {{""}, false, "\"\""},
      {{"", "a"}, false, ",a"},
      {{}, false, ""},
      {{"a,b", "tab\there"}, false, "\"a,b\",\"tab\there\""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ListToCommaText(c.items, ',', '"', c.strict), c.text);
    EXPECT_EQ(CommaTextToList(c.text, ',', '"', c.strict), c.items);
  }
  // The items hold both a comma and a semicolon, so whichever delimiter is used below, one item
  // contains it. The blanks at the start and end of items would be lost without quotes.
  const QStringList tricky = {" lead", "trail ", "x,y", "\"q\"", QString::fromUtf8("Grüße"), "a;b"};
  EXPECT_EQ(CommaTextToList(ListToCommaText(tricky)), tricky);
  EXPECT_EQ(CommaTextToList(ListToCommaText(tricky, ';'), ';'), tricky);
}

// ---------------------------------------------------------------------------
// SafeFormat

TEST(SafeFormat, Placeholders) {
  const TFormatSettings fs = englishSettings();
  // For %d the precision is the least number of digits, sign not included: "%.3d" of -5 gives
  // "-005". %u and %x show a negative number's bits at the width of its own type, so an int -1
  // gives ffffffff and a qint64 -1 gives sixteen f digits. For %s the precision cuts the text, and
  // a minus aligns to the left.
  struct Case {
    const char *fmt;
    // A star takes the width or precision from the list, ahead of the value: "%*d|" with 4 and 7
    // gives "   7|". An index also moves the running position, so in "%0:s %s %0:s" the plain %s
    // takes the argument after index 0.
    TFormatArgs args;
    // Halves round away from zero (0.5 to 1, 2.5 to 3, -0.25 to -0.3), and a result of zero loses
    // its minus, as -0.4 shows. Without a precision, %f and %n write two decimals and %e writes 15
    // significant digits. The precision of %e counts all digits, not just the decimals: "%.3e"
    // gives 1.23E-004. %g turns to an exponent for 0.00001 but not yet for 0.0001.
    const char *out;
  } cases[] = {
      {"%s has %d files", {"x", 3}, "x has 3 files"},
      {"no placeholders", {}, "no placeholders"},
      {"100%%", {}, "100%"},
      {"%d", {42}, "42"},
      {"%5d|", {42}, "   42|"},
      {"%-5d|", {42}, "42   |"},
      {"%.3d", {-5}, "-005"},
      {"%d", {std::numeric_limits<qint64>::min()}, "-9223372036854775808"},
      {"%d", {std::numeric_limits<quint64>::max()}, "18446744073709551615"},
      {"%u", {-1}, "4294967295"},
      {"%u", {qint64(-1)}, "18446744073709551615"},
      {"%x", {255}, "ff"},
      {"%X", {255}, "FF"},
      {" (0x%.8x)", {112}, " (0x00000070)"},
      {"%.8x", {-1}, "ffffffff"},
      {"%x", {qint64(-1)}, "ffffffffffffffff"},
      {"%s", {"abc"}, "abc"},
      {"%5s|", {"abc"}, "  abc|"},
      {"%-5s|", {"abc"}, "abc  |"},
      {"%.2s", {"abc"}, "ab"},
      {"%s", {QChar('x')}, "x"},
      {"%1:s %0:s", {"a", "b"}, "b a"},
      {"%0:s %s %0:s", {"a", "b"}, "a b a"},
      {"%*d|", {4, 7}, "   7|"},
      {"%-*d|", {3, 7}, "7  |"},
      {"%.*f", {1, 2.26}, "2.3"},
      {"%f", {1.5}, "1.50"},
      {"%f", {3}, "3.00"},
      {"%.0f", {0.5}, "1"},
      {"%.0f", {2.5}, "3"},
      {"%.1f", {-0.25}, "-0.3"},
      {"%.0f", {-0.4}, "0"},
      {"%n", {1234567.891}, "1,234,567.89"},
      {"%.0n", {12345.0}, "12,345"},
      {"%n", {-1234.5}, "-1,234.50"},
      {"%n", {999.0}, "999.00"},
      {"%e", {1234.5}, "1.23450000000000E+003"},
      {"%.3e", {0.000123}, "1.23E-004"},
      {"%g", {1234.5}, "1234.5"},
      {"%g", {1e20}, "1E20"},
      {"%g", {0.00001}, "1E-5"},
      {"%g", {0.0001}, "0.0001"},
      {"%g", {0.0}, "0"},
      {"%m", {1234.5}, "$1,234.50"},
      {"%m", {-2}, "-$2.00"},
      {"%f", {std::numeric_limits<double>::infinity()}, "INF"},
      {"%D %S %F", {1, "s", 1.0}, "1 s 1.00"},
      {"%s", {QVariant(QStringLiteral("v"))}, "v"},
      {"%d", {QVariant(5)}, "5"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.fmt);
    EXPECT_EQ(SafeFormat(c.fmt, c.args, fs), c.out);
  }
}

TEST(SafeFormat, BrokenFormatsGiveTheFormatErrorText) {
  const TFormatSettings fs = englishSettings();
  // Arguments are not converted between kinds: a bool or a real does not serve %d, a number does
  // not serve %s, and the text "1.5" does not serve %f. Missing arguments, an index past the list,
  // unknown letters and placeholders that break off fail in the same way.
  struct Case {
    const char *fmt;
    // 0x100000005 is 2^32 + 5. Cut down to 32 bits it would pass as a width of 5, so the bound has
    // to be checked on the full 64-bit value.
    TFormatArgs args;
  } cases[] = {
      {"n=%d", {"text"}},  {"%d", {1.5}},       {"%d", {true}},      {"%s", {5}},
      {"%s %s", {"one"}},  {"%z", {1}},         {"50%", {}},         {"%5", {1}},
      {"%2:s", {"a"}},     {"%*d", {"w", 1}},   {"%x", {2.0}},       {"%f", {"1.5"}},
      {"%s", {QVariant()}},
      // Widths and precisions taken from arguments are bounded like written ones.
      {"%*d", {2000000000, 1}}, {"%*d", {Q_INT64_C(0x100000005), 1}}, {"%.*d", {-2000000000, 1}},
      {"%*s", {Q_INT64_C(-9223372036854775807) - 1, "a"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.fmt);
    // One bad placeholder replaces the whole result: the message carries the unexpanded format and
    // no partly formatted text.
    EXPECT_EQ(SafeFormat(c.fmt, c.args, fs), QString("Format error: ") + c.fmt);
    // Starting from true shows that FormatChecked clears the flag itself.
    bool ok = true;
    FormatChecked(c.fmt, c.args, fs, ok);
    EXPECT_FALSE(ok);
  }
  // The variadic front end and the second name.
  EXPECT_EQ(SafeFormat("n=%d", "text"), "Format error: n=%d");
  EXPECT_EQ(SafeFormatStr("%s-%d", QStringLiteral("a"), 2), "a-2");
}

TEST(SafeFormat, GermanSeparators) {
  TFormatSettings fs;
  fs.DecimalSeparator = ",";
  fs.ThousandSeparator = ".";
  fs.CurrencyString = QString::fromUtf8("€");
  // Format 3 writes the amount, a blank and the symbol; negative format 8 does the same with a
  // minus in front.
  fs.CurrencyFormat = 3;
  fs.NegCurrFormat = 8;
  fs.CurrencyDecimals = 2;
  EXPECT_EQ(SafeFormat("%n", {1234.5}, fs), "1.234,50");
  EXPECT_EQ(SafeFormat("%f", {-0.5}, fs), "-0,50");
  EXPECT_EQ(SafeFormat("%m", {1234.5}, fs), QString::fromUtf8("1.234,50 €"));
  EXPECT_EQ(SafeFormat("%m", {-3}, fs), QString::fromUtf8("-3,00 €"));
  // An empty separator turns grouping off, so %n writes the digits without a break.
  fs.ThousandSeparator.clear();
  EXPECT_EQ(SafeFormat("%.0n", {1234567.0}, fs), "1234567");
}

TEST(FormatSettings, FollowTheDefaultLocaleUnlessOverridden) {
  {
    // The inner block limits this locale to the checks that need it; the old default is back
    // before the German settings are read.
    DefaultLocale l(QLocale(QLocale::English, QLocale::UnitedStates));
    const TFormatSettings fs = GetFormatSettings();
    EXPECT_EQ(fs.DecimalSeparator, ".");
    EXPECT_EQ(fs.ThousandSeparator, ",");
    EXPECT_EQ(fs.CurrencyString, "$");
    EXPECT_EQ(fs.CurrencyFormat, 0);
    EXPECT_EQ(fs.NegCurrFormat, 0);  // "($1)", as in the locale data
    EXPECT_EQ(fs.CurrencyDecimals, 2);
    // No settings are passed here, so the current ones apply: those of the default locale until
    // SetFormatSettings overrides them.
    EXPECT_EQ(SafeFormat("%.0n", 12345.0), "12,345");

    TFormatSettings own = englishSettings();
    own.ThousandSeparator = "'";
    SetFormatSettings(own);
    EXPECT_EQ(SafeFormat("%.0n", 12345.0), "12'345");
    // The override outlives this block, as no destructor takes it back. Without the reset, later
    // calls that pass no settings would still group with an apostrophe.
    ResetFormatSettings();
    EXPECT_EQ(SafeFormat("%.0n", 12345.0), "12,345");
  }
  // FromLocale works from its argument and needs no change of the default locale.
  const TFormatSettings de = TFormatSettings::FromLocale(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(de.DecimalSeparator, ",");
  EXPECT_EQ(de.ThousandSeparator, ".");
  EXPECT_EQ(de.CurrencyString, QString::fromUtf8("€"));
  EXPECT_EQ(de.CurrencyFormat, 3);
  EXPECT_EQ(de.NegCurrFormat, 8);
}

TEST(FormatCount, ZeroOneAndGrouping) {
  DefaultLocale l(QLocale(QLocale::English, QLocale::UnitedStates));
  // The zero text is used only if it is not empty; otherwise 0 goes through the plural format. A
  // count of 1 takes the singular text as it stands. Grouping starts at five digits, so 9999 stays
  // plain and 10000 becomes "10,000". %u reads the int as unsigned: -3 gives 2^32 - 3 =
  // 4294967293.
  struct Case {
    const char *zero;
    int count;
    bool group;
    const char *out;
  } cases[] = {
      {"no files", 0, false, "no files"},
      {"", 0, false, "0 files"},
      {"no files", 1, true, "one file"},
      {"", 2, true, "2 files"},
      {"", 9999, true, "9999 files"},
      {"", 10000, true, "10,000 files"},
      {"", 12345, true, "12,345 files"},
      {"", 12345, false, "12345 files"},
      {"", -3, false, "4294967293 files"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.out);
    EXPECT_EQ(FormatCount(c.zero, "one file", "%u files", c.count, c.group), c.out);
  }
  EXPECT_EQ(FormatCount("", "", "%d files", 5, false), "5 files");
}

// ---------------------------------------------------------------------------
// Character edits

TEST(CharacterEdits, Table) {
  EXPECT_EQ(ChangeTextCase(QString::fromUtf8("Grüße"), tcLower), QString::fromUtf8("grüße"));
  EXPECT_EQ(ChangeTextCase(QString::fromUtf8("äbc"), tcUpper), QString::fromUtf8("ÄBC"));
  EXPECT_EQ(ChangeTextCase("MiXed", tcNone), "MiXed");
  // Only the blank itself is removed; the tab stays.
  EXPECT_EQ(RemoveSpaces("a b\tc  "), "ab\tc");
  EXPECT_EQ(RepeatChar('*', 0), "");
  EXPECT_EQ(RepeatChar('*', 3), "***");
  EXPECT_EQ(RepeatChar('*', 255).size(), 255);
  EXPECT_TRUE(IsEmptyStr(""));
  EXPECT_FALSE(IsEmptyStr(" "));
  EXPECT_EQ(ReplaceChar("a\\b\\C", '\\', '/'), "a/b/C");
  EXPECT_EQ(ReplaceChar("aAa", 'a', 'x'), "xAx");
  EXPECT_EQ(RemoveLeadingChars("00120", '0'), "120");
  // Text made up of nothing but the given character shrinks to an empty string.
  EXPECT_EQ(RemoveLeadingChars("000", '0'), "");
  EXPECT_EQ(RemoveTrailingChars("1.500", '0'), "1.5");
  EXPECT_EQ(RemoveTrailingChars("/a//", '/'), "/a");
  // The second argument is a set of single characters, not a substring, and their case matters.
  EXPECT_EQ(RemoveChars("a-b_c-", "-_"), "abc");
  EXPECT_EQ(RemoveChars("", "-"), "");
  EXPECT_EQ(RemoveChars("aAb", "a"), "Ab");
}

TEST(PosText, CaseInsensitiveOneBased) {
  // The result is a place counted from 1, and 0 means not found. The offset only says where the
  // search begins; the place still counts from the start of the string, so "a" in "abab" from 2
  // gives 3. An offset of 0, one past the end and an empty search text all give 0. Unlike the
  // option words, letters beyond ASCII fold too: "Ä" is found in "bär".
  struct Case {
    const char *sub, *s;
    int offset, pos;
  } cases[] = {
      {"B", "abc", 1, 2},   {"", "abc", 1, 0},     {"x", "abc", 1, 0},  {"a", "abab", 2, 3},
      {"a", "abab", 5, 0},  {"a", "abab", 0, 0},   {"AB", "xab", 1, 2}, {"Ä", "bär", 1, 2},
      {"abc", "ab", 1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.sub) + " in " + c.s);
    EXPECT_EQ(PosTextEx(QString::fromUtf8(c.sub), QString::fromUtf8(c.s), c.offset), c.pos);
    // PosText takes no offset, so its result can be compared only for rows that search from the
    // first character.
    if (c.offset == 1) { EXPECT_EQ(PosText(QString::fromUtf8(c.sub), QString::fromUtf8(c.s)), c.pos); }
  }
}

TEST(TrimCtl, BlanksAndControlCharacters) {
  // The blank behind \x01 also ends the hex escape; an "a" directly after it would be read as one
  // more hex digit. The blank between a and b is inside the text and stays.
  EXPECT_EQ(TrimCtl(" \t\x01 a b \r\n"), "a b");
  EXPECT_EQ(TrimCtlLeft("  a "), "a ");
  EXPECT_EQ(TrimCtlRight("  a \t"), "  a");
  EXPECT_EQ(TrimCtl(QString::fromUtf8("\u00A0a")), QString::fromUtf8("\u00A0a"));  // not a control character
}

// ---------------------------------------------------------------------------
// Integer parser

TEST(IntegerParser, Table) {
  // Decimal numbers must fit the signed range, but hex digits without a sign may fill all bits of
  // the target: $FFFFFFFF is 4294967295 in 64 bits and -1 in 32. $100000000 needs 33 bits and
  // fails as an int. With a minus, the smallest value is still reachable, as -$80000000 shows.
  // Leading blanks are accepted, trailing ones are not.
  struct Case {
    const char *s;
    bool ok64;
    qint64 v64;
    bool ok32;
    int v32;
  } cases[] = {
      {"12", true, 12, true, 12},
      {"  12", true, 12, true, 12},
      {"12 ", false, 0, false, 0},
      {"+5", true, 5, true, 5},
      {"-$10", true, -16, true, -16},
      {"0x1f", true, 31, true, 31},
      {"X1F", true, 31, true, 31},
      {"0x", false, 0, false, 0},
      {"$", false, 0, false, 0},
      {"", false, 0, false, 0},
      {"-", false, 0, false, 0},
      {"1e3", false, 0, false, 0},
      {"2147483647", true, 2147483647, true, 2147483647},
      {"2147483648", true, Q_INT64_C(2147483648), false, 0},
      {"-2147483648", true, Q_INT64_C(-2147483648), true, std::numeric_limits<int>::min()},
      {"$FFFFFFFF", true, Q_INT64_C(4294967295), true, -1},
      {"$100000000", true, Q_INT64_C(4294967296), false, 0},
      {"9223372036854775807", true, std::numeric_limits<qint64>::max(), false, 0},
      {"9223372036854775808", false, 0, false, 0},
      {"-9223372036854775808", true, std::numeric_limits<qint64>::min(), false, 0},
      {"$FFFFFFFFFFFFFFFF", true, -1, false, 0},
      {"$10000000000000000", false, 0, false, 0},
      {"-$8000000000000000", true, std::numeric_limits<qint64>::min(), false, 0},
      {"-0x8000000000000000", true, std::numeric_limits<qint64>::min(), false, 0},
      {"-$80000000", true, Q_INT64_C(-2147483648), true, std::numeric_limits<int>::min()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.s);
    qint64 v64 = 0;
    EXPECT_EQ(TryStrToInt64(c.s, v64), c.ok64);
    // The value is compared only after a success; what a failed call leaves in it is not fixed by
    // this test.
    if (c.ok64) { EXPECT_EQ(v64, c.v64); }
    int v32 = 0;
    EXPECT_EQ(TryStrToInt(c.s, v32), c.ok32);
    if (c.ok32) { EXPECT_EQ(v32, c.v32); }
    // 77 is the value of no row, so getting it back can only mean that the default was used.
    EXPECT_EQ(StrToIntDef(c.s, 77), c.ok32 ? c.v32 : 77);
    EXPECT_EQ(StrToInt64Def(c.s, 77), c.ok64 ? c.v64 : 77);
  }
  qint64 v;
  EXPECT_FALSE(TryStrToInt64(QString::fromUtf8("١٢"), v));  // digits of other scripts are no digits
}

// ---------------------------------------------------------------------------
// ANSI text

TEST(Windows1252, MatchesIconv) {
  QByteArray all;
  for (int b = 0x20; b < 0x100; ++b)
    if (b != 0x81 && b != 0x8D && b != 0x8F && b != 0x90 && b != 0x9D) all += char(b);
  // iconv serves as an independent reference, so the conversion table is not checked against a
  // copy of itself.
  const bvtest::RunResult r = bvtest::run("iconv", {"-f", "CP1252", "-t", "UTF-8"}, all);
  // ASSERT ends the test here, because without the output of iconv the comparisons below would
  // mean nothing.
  ASSERT_EQ(r.exitCode, 0) << r.err.constData();
  EXPECT_EQ(DecodeWindows1252(all), QString::fromUtf8(r.out));
  bool ok = false;
  EXPECT_EQ(EncodeWindows1252(QString::fromUtf8(r.out), &ok), all);
  EXPECT_TRUE(ok);
  // The five bytes without a character survive a round trip.
  const QByteArray holes("\x81\x8D\x8F\x90\x9D");
  EXPECT_EQ(EncodeWindows1252(DecodeWindows1252(holes), &ok), holes);
  EXPECT_TRUE(ok);
  // A character that the code page lacks becomes "?" and clears the flag, while the text around it
  // is still converted.
  EXPECT_EQ(EncodeWindows1252(QString::fromUtf8("aΩb"), &ok), "a?b");
  EXPECT_FALSE(ok);
}

TEST(CommaText, NormalizedListIsSortedWithoutDuplicatesOrEmptyItems) {
  // Duplicates are found without regard to case and the first spelling wins: "ZIP,jpg,zip,Jpg"
  // keeps ZIP and jpg, and the sorting ignores case too. Blanks split items on input, so "mp3 ogg"
  // is two of them, and an item with a blank inside is quoted again on output.
  const struct {
    const char *in, *out;
  } cases[] = {
      {"zip,7z,zip", "7z,zip"},
      {"ZIP,jpg,zip,Jpg", "jpg,ZIP"},
      // A user's empty list followed by the program's own list.
      {",gz,bz2", "bz2,gz"},
      {"a,,b,", "a,b"},
      {"", ""},
      {"mp3 ogg,\"my ext\"", "mp3,\"my ext\",ogg"},
  };
  for (const auto &c : cases) EXPECT_EQ(NormalizeCommaList(c.in), QString::fromUtf8(c.out)) << c.in;
}
