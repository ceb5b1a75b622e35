/*
 * Checks mask matching, the filter built on it and the sorted string list, each through its public
 * calls. The free functions IsValidMask and MatchesMask handle one mask; TTextFilter splits its
 * text into items at a separator, or takes it as one regular expression, and its mode turns a
 * match into pass or reject. Setting a filter may rewrite or refuse the text, so the tests read
 * the stored text back as well as the verdict. Tables hold the combinations, and the later tests
 * follow state through setters, Assign and copies.
 */
#include "TextFilter.h"

#include <gtest/gtest.h>

namespace {

// Decodes literals as UTF-8, so names such as "ü.txt" reach the matcher as characters and not as
// single bytes.
QString q(const char *s) { return QString::fromUtf8(s); }

struct MaskCase {
  const char *name;
  const char *mask;
  bool matches;
};

// The filter under test: mask or expression, include or exclude, file filter or not.
struct FilterCase {
  // True takes the text as one regular expression; false splits it into masks.
  bool regular;
  bool fileFilter;
  TFilterMode mode;
  const char *filter;
  const char *text;
  bool passes;
};

}  // namespace

// A mask has to cover the whole name: "a*c" matches "ac" because the star may stand for nothing,
// but not "abcd", where the d is left over. The long run of a's with many stars has no match, and
// a matcher that tried every split of the stars would need a very long time to find that out.
TEST(TextFilter, MaskMatcher) {
  const MaskCase cases[] = {
      {"a.txt", "*.txt", true},
      {"a.TXT", "*.txt", false},  // file names are case-sensitive
      {"a.txt", "*", true},
      {"", "*", true},
      {"", "?", false},
      {"abc", "a?c", true},
      {"ac", "a?c", false},
      {"abc", "a*c", true},
      {"ac", "a*c", true},
      {"abcd", "a*c", false},
      {"a.b.c", "*.c", true},
      {"aXbXc", "*X*X*", true},
      {"aXbc", "*X*X*", false},
      {"b", "[abc]", true},
      {"d", "[abc]", false},
      {"m", "[a-z]", true},
      {"M", "[a-z]", false},
      {"M", "[!a-z]", true},
      {"m", "[!a-z]", false},
      {"file1.log", "file[0-9].log", true},
      {"filex.log", "file[0-9].log", false},
      {"ü.txt", "?.txt", true},
      {"😀.txt", "?.txt", true},  // one character, even outside the basic plane
      {"*", "[*]", true},
      {"x", "[*]", false},
      {"a+b", "a+b", true},
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*a*a*a*a*a*c", false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(MatchesMask(q(c.name), q(c.mask)), c.matches) << c.name << " ~ " << c.mask;

  // The optional third argument switches off case for plain letters, for ranges and for letters
  // outside ASCII alike.
  EXPECT_TRUE(MatchesMask(q("a.TXT"), q("*.txt"), Qt::CaseInsensitive));
  EXPECT_TRUE(MatchesMask(q("M"), q("[a-z]"), Qt::CaseInsensitive));
  EXPECT_TRUE(MatchesMask(q("Ü"), q("ü"), Qt::CaseInsensitive));
}

// Both functions must agree on what is malformed. The name "xyz" already differs from "a[]b" at
// its first character, yet an exception is expected, so a mask's validity may not depend on how
// far the matching gets.
TEST(TextFilter, MalformedMasksAreRejected) {
  for (const char *mask : {"[", "[abc", "a[]b", "[!]", "[a-]", "[z-a]", "x[a-", "[!"}) {
    EXPECT_FALSE(IsValidMask(q(mask))) << mask;
    EXPECT_THROW(MatchesMask(q("xyz"), q(mask)), EFilterError) << mask;
  }
  // Outside a set, "]", "-", "!" and "+" are ordinary characters here. The leading "+" and "!" get
  // their special meaning only in a TTextFilter's text.
  for (const char *mask : {"", "*", "?", "[a]", "[a-b]", "a-b", "]", "a]b", "!x", "+y"})
    EXPECT_TRUE(IsValidMask(q(mask))) << mask;
}

// Covers how mode, items and text combine to a verdict. For example, "+a*|*z" on "ab" meets the
// first item but not the second, so the filter does not match: include rejects the name and
// exclude lets it pass.
TEST(TextFilter, MatchesFilterTable) {
  const FilterCase cases[] = {
      // Off: everything passes, whatever the filter.
      {false, true, fmOff, "*.txt", "a.pdf", true},
      {true, true, fmOff, "^x$", "a.pdf", true},
      // A list: the first matching item decides.
      {false, true, fmInclude, "*.txt|*.doc", "a.txt", true},
      {false, true, fmInclude, "*.txt|*.doc", "b.doc", true},
      {false, true, fmInclude, "*.txt|*.doc", "a.pdf", false},
      {false, true, fmInclude, "*.txt|*.doc", "a.TXT", false},
      {false, true, fmExclude, "*.txt|*.doc", "a.txt", false},
      {false, true, fmExclude, "*.txt|*.doc", "a.pdf", true},
      // "+": every item must match.
      {false, false, fmInclude, "+a*|*z", "abz", true},
      {false, false, fmInclude, "+a*|*z", "ab", false},
      {false, false, fmInclude, "+a*|*z", "bz", false},
      {false, false, fmExclude, "+a*|*z", "ab", true},
      // Negated items.
      {false, true, fmInclude, "!*.tmp", "a.txt", true},
      {false, true, fmInclude, "!*.tmp", "Makefile", true},
      {false, true, fmInclude, "!*.tmp", "a.tmp", false},
      {false, true, fmInclude, "+!*.tmp|!*.bak", "a.bak", false},
      {false, true, fmInclude, "+!*.tmp|!*.bak", "a.c", true},
      // Empty items change nothing.
      {false, true, fmInclude, "*.txt||*.doc", "a.doc", true},
      {false, true, fmInclude, "*.txt||*.doc", "a.pdf", false},
      // Names without extension.
      {false, true, fmInclude, "makefile.", "makefile", true},
      {false, true, fmInclude, "makefile.", "makefile.c", false},
      {false, true, fmInclude, "readme", "readme", true},
      {false, true, fmInclude, "readme", "readme.md", true},
      {false, true, fmInclude, "readme", "readme2", false},
      {false, true, fmInclude, "*", "Makefile", true},
      {false, true, fmInclude, "*", ".bashrc", true},
      {false, true, fmInclude, "*.*", "Makefile", true},
      {false, true, fmInclude, "*", "a.txt", true},
      {false, true, fmExclude, "*", "Makefile", false},
      // A folder filter takes the masks as they stand.
      {false, false, fmInclude, "cache", "cache", true},
      {false, false, fmInclude, "cache", "cache.old", false},
      {false, false, fmExclude, "*cache*|log*", "Cache", true},
      {false, false, fmExclude, "*cache*|log*", "mycache2", false},
      // A dot inside a folder of the path does not count as an extension.
      {false, true, fmInclude, "data/readme", "data/readme", true},
      {false, true, fmInclude, "*.txt", "v1.0/notes", false},
      // Regular expressions match anywhere in the text unless anchored.
      {true, true, fmInclude, "\\.jpe?g$", "photo.jpeg", true},
      {true, true, fmInclude, "\\.jpe?g$", "photo.jpg.bak", false},
      {true, true, fmInclude, "cache", "mycache2", true},
      {true, true, fmInclude, "^cache$", "mycache2", false},
      {true, true, fmExclude, "^~|\\.tmp$", "~lock", false},
      {true, true, fmExclude, "^~|\\.tmp$", "doc.odt", true},
      {true, true, fmInclude, "", "anything", true},
      {true, true, fmInclude, "Ä", "ä", false},
      {true, true, fmInclude, "ü", "Müller.txt", true},
  };
  for (const auto &c : cases) {
    TTextFilter f(c.fileFilter, false);
    // The kind is set before the text, because a file filter in mask mode completes its text:
    // "cache" would be stored as "cache.*", which is a different expression.
    f.SetRegular(c.regular);
    f.SetFilter(q(c.filter));
    f.SetMode(c.mode);
    EXPECT_EQ(f.MatchesFilter(q(c.text)), c.passes)
        << (c.regular ? "regex " : "mask ") << c.filter << " mode " << int(c.mode) << " on " << c.text;
  }
}

// A file filter appends ".*" to an item without an extension, which is why "readme" also accepts
// "readme.md". The completion works per item and leaves the prefixes "+" and "!" in place:
// "+a*|!b" becomes "+a*.*|!b.*". A lone "*", an empty item and an item ending in a dot stay as
// they are, while a wholly empty text becomes "*".
TEST(TextFilter, StoredMaskText) {
  struct {
    bool fileFilter;
    const char *set;
    const char *stored;
  } cases[] = {
      {true, "readme", "readme.*"},
      {true, "*.txt|readme|makefile.", "*.txt|readme.*|makefile."},
      {true, "*", "*"},
      {true, "+a*|!b", "+a*.*|!b.*"},
      {true, "!*", "!*"},
      {true, "a||b", "a.*||b.*"},
      {true, "v1.0/notes", "v1.0/notes.*"},
      {true, "", "*"},
      {false, "readme", "readme"},
      {false, "", "*"},
  };
  for (const auto &c : cases) {
    TTextFilter f(c.fileFilter, false);
    f.SetFilter(q(c.set));
    EXPECT_EQ(f.Filter(), q(c.stored)) << c.set;
  }
}

// A refused text throws, but it also changes the filter: the previous text is gone and the
// match-all text takes its place. Callers that catch the exception therefore hold a filter that
// accepts everything in include mode.
TEST(TextFilter, InvalidFiltersFallBackToMatchAll) {
  for (const char *mask : {"*.txt|[abc", "a[]", "[z-a].txt"}) {
    TTextFilter f(true, false);
    f.SetMode(fmInclude);
    // A valid filter comes first so that the checks below can tell a fallback to "*" from a filter
    // left unchanged; "*.doc" would reject "anything.pdf".
    f.SetFilter(q("*.doc"));
    try {
      f.SetFilter(q(mask));
      // Reached only when nothing was thrown. The failure is not fatal, so the state checks after
      // the block still run.
      ADD_FAILURE() << "accepted " << mask;
    } catch (const EFilterError &e) {
      EXPECT_EQ(e.Message(), q("Illegal mask!"));
    }
    EXPECT_EQ(f.Filter(), q("*")) << mask;
    EXPECT_TRUE(f.MatchesFilter(q("anything.pdf"))) << mask;
  }
  // An open set, an open group, a reversed count, a repeat with nothing before it and a lone
  // backslash.
  for (const char *expr : {"[", "(a", "a{2,1}", "*x", "\\"}) {
    TTextFilter f(true, false);
    f.SetRegular(true);
    f.SetMode(fmInclude);
    // Serves as the old state again: "^x$" would reject "abc", while the fallback "." finds a
    // character in it.
    f.SetFilter(q("^x$"));
    try {
      f.SetFilter(q(expr));
      ADD_FAILURE() << "accepted " << expr;
    } catch (const EFilterError &e) {
      EXPECT_EQ(e.Message(), q("Illegal regular expression!"));
    }
    EXPECT_EQ(f.Filter(), q(".")) << expr;
    EXPECT_TRUE(f.MatchesFilter(q("abc"))) << expr;
  }
}

TEST(TextFilter, ResetMatchAllAndCaseOption) {
  TTextFilter f(true, true);
  EXPECT_EQ(f.Mode(), fmOff);
  EXPECT_FALSE(f.Regular());
  EXPECT_EQ(f.Filter(), q("*"));
  // The match-all text depends on the kind of filter: "*" for masks, "." once SetRegular(true) has
  // been called.
  EXPECT_EQ(f.MatchAll(), q("*"));
  EXPECT_EQ(f.Separator(), QLatin1Char('|'));

  f.SetRegular(true);
  EXPECT_EQ(f.MatchAll(), q("."));
  f.SetFilter(q("^readme"));
  f.SetMode(fmInclude);
  // The case option applies to expressions.
  EXPECT_TRUE(f.MatchesFilter(q("README.md")));
  // Same expression and mode without the case option, to show that the constructor's second
  // argument makes the difference.
  TTextFilter exact(true, false);
  exact.SetRegular(true);
  exact.SetFilter(q("^readme"));
  exact.SetMode(fmInclude);
  EXPECT_FALSE(exact.MatchesFilter(q("README.md")));

  // Reset has to undo all three settings made above: the mode, the kind and the text.
  f.Reset();
  EXPECT_EQ(f.Mode(), fmOff);
  EXPECT_FALSE(f.Regular());
  EXPECT_EQ(f.Filter(), q("*"));

  TTextFilter s(false, false);
  // The separator is set before the text here, so "a*;b*" is two masks and "bee" meets the second.
  s.SetSeparator(QLatin1Char(';'));
  s.SetFilter(q("a*;b*"));
  s.SetMode(fmInclude);
  EXPECT_TRUE(s.MatchesFilter(q("bee")));
  EXPECT_FALSE(s.MatchesFilter(q("cee")));
  // A separator set afterwards splits the same text anew.
  s.SetSeparator(QLatin1Char('|'));
  // With "|" the text holds no separator and is the single mask "a*;b*". "bee" does not begin with
  // a, while "a1;b1" fits from end to end.
  EXPECT_FALSE(s.MatchesFilter(q("bee")));
  EXPECT_TRUE(s.MatchesFilter(q("a1;b1")));
}

// Masks match case-sensitively unless asked otherwise (names from a phone or
// a camera card); Assign leaves the target's own choice.
TEST(TextFilter, MasksCanIgnoreCase) {
  // The constructor's case option is on, yet the first check expects ".JPG" to miss "*.jpg": that
  // option does not reach masks, which have their own setting.
  TTextFilter f(true, true);
  f.SetFilter(q("*.jpg|*.mp4"));
  f.SetMode(fmInclude);
  EXPECT_FALSE(f.MatchesFilter(q("IMG_0001.JPG")));
  // Takes effect on the text already set; no new SetFilter call is needed.
  f.SetMaskCaseSensitivity(Qt::CaseInsensitive);
  EXPECT_TRUE(f.MatchesFilter(q("IMG_0001.JPG")));
  EXPECT_TRUE(f.MatchesFilter(q("img_0001.jpg")));
  EXPECT_FALSE(f.MatchesFilter(q("IMG_0001.PNG")));
  f.SetMode(fmExclude);
  EXPECT_FALSE(f.MatchesFilter(q("Img_1.Jpg")));

  TTextFilter exact(true, true);
  exact.Assign(f);
  EXPECT_EQ(exact.MaskCaseSensitivity(), Qt::CaseSensitive);
  // The mode is exclude by now. With case counting, "*.jpg" misses "IMG_0001.JPG", so the name
  // passes; the copy below carries the relaxed setting along, matches and rejects it.
  EXPECT_TRUE(exact.MatchesFilter(q("IMG_0001.JPG")));
  const TTextFilter copy = f;
  EXPECT_FALSE(copy.MatchesFilter(q("IMG_0001.JPG")));
}

TEST(TextFilter, AssignCopiesTheWholeFilter) {
  TTextFilter src(true, false);
  src.SetRegular(true);
  src.SetFilter(q("\\.log$"));
  src.SetMode(fmExclude);
  TTextFilter dst(true, false);
  // The target starts with masks and mode off, so each value checked below must have come from the
  // source.
  dst.Assign(src);
  EXPECT_TRUE(dst.Regular());
  EXPECT_EQ(dst.Mode(), fmExclude);
  EXPECT_EQ(dst.Filter(), q("\\.log$"));
  EXPECT_FALSE(dst.MatchesFilter(q("x.log")));
  EXPECT_TRUE(dst.MatchesFilter(q("x.txt")));

  TTextFilter masks(true, false);
  masks.SetSeparator(QLatin1Char(';'));
  masks.SetFilter(q("*.c;*.h"));
  masks.SetMode(fmInclude);
  // The second Assign goes from an expression back to masks, so nothing of the old kind or
  // separator may linger in the target.
  dst.Assign(masks);
  EXPECT_FALSE(dst.Regular());
  EXPECT_EQ(dst.Separator(), QLatin1Char(';'));
  EXPECT_EQ(dst.Filter(), q("*.c;*.h"));
  EXPECT_TRUE(dst.MatchesFilter(q("x.h")));
  EXPECT_FALSE(dst.MatchesFilter(q("x.cpp")));
  // A copy must be able to match by itself, without a new SetFilter call.
  const TTextFilter copy = dst;
  EXPECT_TRUE(copy.MatchesFilter(q("x.c")));
  EXPECT_FALSE(copy.MatchesFilter(q("x.cpp")));

  // A folder filter that takes over a file filter's masks applies them as a folder filter.
  TTextFilter folders(false, false);
  TTextFilter files(true, false);
  files.SetFilter(q("cache"));
  files.SetMode(fmInclude);
  EXPECT_TRUE(files.MatchesFilter(q("cache")));
  folders.Assign(files);
  // The completed text is taken over as it stands, but not the file filter's treatment of names
  // without an extension. "cache.*" needs a real dot in a folder name, so "cache" no longer
  // matches.
  EXPECT_EQ(folders.Filter(), q("cache.*"));
  EXPECT_FALSE(folders.MatchesFilter(q("cache")));
  EXPECT_TRUE(folders.MatchesFilter(q("cache.old")));
}

// Five names go in and four stay, since the second "a.txt" is an exact duplicate. The list is
// ordered by character code, which puts "A.txt" before "a.txt".
TEST(TextFilter, MatchListKeepsNamesThatDifferInCase) {
  TMatchList files;
  for (const char *s : {"b.txt", "a.txt", "A.txt", "a.txt", "dir/B.txt"}) files.Add(q(s));
  ASSERT_EQ(files.Count(), 4);
  EXPECT_EQ(files.Items(), (QStringList{q("A.txt"), q("a.txt"), q("b.txt"), q("dir/B.txt")}));
  EXPECT_GE(files.IndexOf(q("a.txt")), 0);
  EXPECT_GE(files.IndexOf(q("A.txt")), 0);
  EXPECT_NE(files.IndexOf(q("a.txt")), files.IndexOf(q("A.txt")));
  // The lookup compares whole entries: "dir/B.txt" does not answer for "B.txt", and "b.txt"
  // differs in case.
  EXPECT_EQ(files.IndexOf(q("B.txt")), -1);
  EXPECT_TRUE(files.Remove(q("A.txt")));
  EXPECT_FALSE(files.Remove(q("A.txt")));
  EXPECT_TRUE(files.Contains(q("a.txt")));
  EXPECT_EQ(files.Count(), 3);

  // Extension lists compare without regard to case.
  TMatchList exts(Qt::CaseInsensitive);
  // Of entries equal but for case, the first spelling stays: "JPG" wins over "jpg" and "zip" over
  // "Zip". Sorting then gives 7z, JPG, zip.
  exts.SetCommaText(q("zip,JPG,jpg,7z,Zip"));
  EXPECT_EQ(exts.Items(), (QStringList{q("7z"), q("JPG"), q("zip")}));
  EXPECT_TRUE(exts.Contains(q("jpg")));
  EXPECT_TRUE(exts.Contains(q("ZIP")));
  EXPECT_EQ(exts.CommaText(), q("7z,JPG,zip"));

  // A copy sorts and merges by its own rule.
  TMatchList copy;
  copy.Assign(files);
  EXPECT_EQ(copy.Items(), files.Items());
  TMatchList folded(Qt::CaseInsensitive);
  folded.AddStrings({q("a.txt"), q("A.TXT"), q("b")});
  EXPECT_EQ(folded.Count(), 2);

  // Blanks and commas inside a name must survive the trip through CommaText; otherwise "x,y.txt"
  // would come back as two entries.
  TMatchList spaced;
  spaced.AddStrings({q("my file.txt"), q("x,y.txt")});
  TMatchList back;
  back.SetCommaText(spaced.CommaText());
  EXPECT_EQ(back.Items(), spaced.Items());
}
