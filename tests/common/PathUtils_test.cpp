/*
 * Checks the path helpers as pure text rules for Linux paths: delimiters, extensions, joining,
 * shortening, parent and relative paths, and name repair. Most tests walk a table of inputs and
 * expected results, convert both sides with one UTF-8 helper and print the failing input with the
 * message. Two tests need real folders and make temporary ones; one of these also switches the
 * working directory of the whole process and must put it back. A path may also start with a volume
 * label between two colons, as in ":Stick:/y", and then counts as absolute.
 */
#include "PathUtils.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

// One string in, one string out, shared by several tests; a test with more inputs declares its own
// struct. Plain char pointers can be streamed into the failure message as they are.
struct TextCase {
  const char *input;
  const char *expected;
};

// Decodes as UTF-8, so names such as "Ümlaut ✓" arrive as the characters seen in the source.
QString q(const char *s) { return QString::fromUtf8(s); }

}  // namespace

TEST(PathUtils, TrailingDelimiter) {
  // An empty path stays empty: a slash added to it would turn "no path" into the root.
  const TextCase cases[] = {
      {"", ""}, {"/", "/"}, {"/home/u", "/home/u/"}, {"/home/u/", "/home/u/"}, {"rel", "rel/"},
      // A backslash is an ordinary character of a Linux file name.
      {"dir\\", "dir\\/"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(AddTrailingDelimiter(q(c.input)), q(c.expected)) << c.input;

  // The singular form takes off one slash at most, so "/a//" still ends in one. The root keeps its
  // only slash.
  const TextCase removed[] = {{"", ""}, {"/", "/"}, {"/a/", "/a"}, {"/a", "/a"}, {"/a//", "/a/"}};
  for (const auto &c : removed)
    EXPECT_EQ(RemoveTrailingDelimiter(q(c.input)), q(c.expected)) << c.input;
  // The plural form takes off the whole row, but stops before the root would become empty: "//"
  // gives "/".
  const TextCase allRemoved[] = {{"", ""}, {"/", "/"}, {"//", "/"}, {"/a/", "/a"}, {"/a", "/a"}, {"/a//", "/a"},
                                 {"a//", "a"}};
  for (const auto &c : allRemoved)
    EXPECT_EQ(RemoveTrailingDelimiters(q(c.input)), q(c.expected)) << c.input;
}

TEST(PathUtils, Comparisons) {
  // The two functions differ in this table only for a pair of empty paths. An empty path is not
  // the root either, so adding a delimiter to both sides before comparing must not make them
  // equal.
  struct Case {
    const char *a, *b;
    bool sameDirectory, samePath;
  } cases[] = {
      {"/home/u", "/home/u/", true, true},
      {"/home/u/", "/home/u", true, true},
      {"/home/U", "/home/u", false, false},  // file names are case-sensitive
      {"", "", true, false},                 // SamePath never matches an empty first path
      {"", "/", false, false},
      {"/", "/", true, true},
      {"/a/b", "/a/bc", false, false},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(SameDirectory(q(c.a), q(c.b)), c.sameDirectory) << c.a << " | " << c.b;
    EXPECT_EQ(SamePath(q(c.a), q(c.b)), c.samePath) << c.a << " | " << c.b;
  }
}

TEST(PathUtils, Extensions) {
  // The extension comes back without its dot, while the removal takes the dot too. So "report."
  // has an empty extension yet still loses a character, and ".bashrc" is all extension with
  // nothing left before it.
  struct Case {
    const char *name, *ext, *removed;
  } cases[] = {
      {"/home/u/file.txt", "txt", "/home/u/file"},
      {"/home/u/my.dir/file", "", "/home/u/my.dir/file"},  // the dot belongs to a folder
      {"a.b.c", "c", "a.b"},
      {"report.", "", "report"},
      {"noext", "", "noext"},
      {"", "", ""},
      {".bashrc", "bashrc", ""},
      {"/x.y/.z", "z", "/x.y/"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(ExtractExt(q(c.name)), q(c.ext)) << c.name;
    EXPECT_EQ(RemoveExt(q(c.name)), q(c.removed)) << c.name;
  }
}

TEST(PathUtils, ChangeExt) {
  // The new extension may come with or without its dot, and an empty one just removes the old. An
  // empty name stays empty, so no file called ".zip" can arise from it.
  struct Case {
    const char *name, *ext, *expected;
  } cases[] = {
      {"a.b.c", ".zip", "a.b.zip"}, {"a.b.c", "zip", "a.b.zip"}, {"a.b.c", "", "a.b"},
      {"", "zip", ""},              {"/d.x/f", "ini", "/d.x/f.ini"},
      // A profile name with a dot loses what follows its last dot.
      {"/tasks/tb-my.profile", "buj", "/tasks/tb-my.buj"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ChangeExt(q(c.name), q(c.ext)), q(c.expected)) << c.name << " + " << c.ext;
}

TEST(PathUtils, AddExt) {
  // Mode 0 leaves a name alone that already has the extension, mode 1 replaces the old extension,
  // and mode 2 appends. A name ending in a dot does not get a second one: "report." with "txt"
  // gives "report.txt".
  struct Case {
    const char *name, *ext;
    int mode;
    const char *expected;
  } cases[] = {
      {"a.txt", "zip", 0, "a.txt.zip"},
      {"a.zip", "zip", 0, "a.zip"},
      {"a.ZIP", "zip", 0, "a.ZIP"},   // extension lists ignore case
      {"a.zip", ".zip", 0, "a.zip"},
      {"task", "dbj", 0, "task.dbj"},
      {"a.txt", "zip", 1, "a.zip"},
      {"a.txt", "zip", 2, "a.txt.zip"},
      {"report.", "txt", 2, "report.txt"},
      {"report", ".txt", 2, "report.txt"},
      {"report", "txt", 7, "report.txt"},  // any other mode appends
      {"", "txt", 2, ""},
      {"a", "", 0, "a"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(AddExt(q(c.name), q(c.ext), c.mode), q(c.expected))
        << c.name << " + " << c.ext << " mode " << c.mode;
}

TEST(PathUtils, JoinAndMakeFileName) {
  // There is one slash at the joint whether or not the folder brings its own. An empty side gives
  // the other side unchanged, so a relative name is not made absolute by an empty folder.
  EXPECT_EQ(JoinPath(q("/a"), q("b")), q("/a/b"));
  EXPECT_EQ(JoinPath(q("/a/"), q("b")), q("/a/b"));
  EXPECT_EQ(JoinPath(q(""), q("b")), q("b"));
  EXPECT_EQ(JoinPath(q("/a"), q("")), q("/a"));

  // Two decisions are made apart from each other: whether the folder is put in front, and whether
  // the default extension is added. ":Stick:/y" skips the first but still gets ".ini".
  struct Case {
    const char *dir, *name, *defExt, *expected;
  } cases[] = {
      {"/x", "y", "ini", "/x/y.ini"},
      {"/x/", "y", ".ini", "/x/y.ini"},
      {"/x", "/y", "ini", "/y.ini"},          // an absolute name ignores Dir
      {"/x", ":Stick:/y", "ini", ":Stick:/y.ini"},  // so does a volume-label path
      {"/x", "y.txt", "ini", "/x/y.txt"},
      {"/x", "d.e/y", "ini", "/x/d.e/y"},     // any dot, in a folder too, keeps the name
      {"", "y", "ini", "y.ini"},
      {"/x", "y", "", "/x/y"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(MakeFileName(q(c.dir), q(c.name), q(c.defExt)), q(c.expected))
        << c.dir << " | " << c.name << " | " << c.defExt;
}

TEST(PathUtils, ShortenPath) {
  // Folders give way to "..." from the file name backwards until the result fits. The first path
  // has 24 characters: a limit of 23 costs only dir3 (10 + 4 + 9 = 23), 18 costs dir2 as well (5 +
  // 4 + 9 = 18), and 14 leaves no folder (4 + 9 = 13).
  struct Case {
    const char *path;
    int maxLen;
    const char *expected;
  } cases[] = {
      {"/dir1/dir2/dir3/file.txt", 18, "/dir1/.../file.txt"},
      {"/dir1/dir2/dir3/file.txt", 23, "/dir1/dir2/.../file.txt"},
      {"/dir1/dir2/dir3/file.txt", 14, "/.../file.txt"},
      // The nearest folder is cut first, and only as far as needed.
      {"/home/user/documents/letters/2024/letter.odt", 35, "/home/user/documents/.../letter.odt"},
      // No folder cut is short enough: the tail of the path.
      {"/averyverylongfilename.txt", 10, "...ame.txt"},
      {"averyverylongfilename.txt", 10, "...ame.txt"},
      // A path that fits stays as it is, also at exactly MaxLen.
      {"/dir1/file.txt", 14, "/dir1/file.txt"},
      {"/ab/cd/efghij", 13, "/ab/cd/efghij"},
      {"short", 100, "short"},
      {"/a/b/c/d", 3, "/a/b/c/d"},  // MaxLen <= 3: unchanged
      // A trailing delimiter does not count as the last component's start.
      {"/dir1/dir2/dir3/folder/", 17, "/dir1/.../folder/"},
  };
  for (const auto &c : cases) {
    const QString result = ShortenPath(q(c.path), c.maxLen);
    EXPECT_EQ(result, q(c.expected)) << c.path << " / " << c.maxLen;
    // With a limit of 3 or less there is no room for the dots and a character of the name. The
    // path then comes back whole and may exceed the limit, as the 8 characters of "/a/b/c/d" do.
    if (c.maxLen > 3) {
      EXPECT_LE(result.length(), c.maxLen) << c.path;
    }
  }
}

TEST(PathUtils, ParentAndSubDirs) {
  // The root and a bare name are their own parents. A loop that climbs with this function must
  // therefore stop when the result equals the input, not wait for an empty string.
  const TextCase parents[] = {
      {"/a/b/", "/a"}, {"/a/b", "/a"}, {"/a", "/"}, {"/", "/"},
      {"a/b", "a"},    {"a", "a"},     {"", ""},    {":Stick:/backup", ":Stick:"},
  };
  for (const auto &c : parents) EXPECT_EQ(GetParentDir(q(c.input)), q(c.expected)) << c.input;

  // A folder counts as lying in itself, and the match ends at a component border, so "/ab" is not
  // below "/a". An empty folder contains nothing, while the root contains every absolute path
  // tried here.
  struct Case {
    const char *dir, *path;
    bool expected;
  } cases[] = {
      {"/a", "/a", true},       {"/a", "/a/b", true},   {"/a/", "/a/b/c", true},
      {"/a", "/ab", false},     {"/a", "/A/b", false},  {"", "/a", false},
      {"/", "/anything", true}, {"/a/b", "/a", false},
  };
  for (const auto &c : cases) EXPECT_EQ(IsSubDir(q(c.dir), q(c.path)), c.expected) << c.dir << " | " << c.path;
}

TEST(PathUtils, AbsoluteAndRelative) {
  struct Case {
    const char *path;
    bool absolute;
  } cases[] = {
      {"/x", true}, {"x/y", false}, {"", false}, {":Stick:/x", true},
      {"x:y", false},  // a colon is an ordinary character of a Linux name
      {"~/x", false},
  };
  for (const auto &c : cases) EXPECT_EQ(IsAbsolutePath(q(c.path)), c.absolute) << c.path;

  // Only a path inside the base is cut; anything else comes back whole, so the result can still be
  // absolute. The base itself gives an empty string, and a trailing slash on the path survives.
  struct RelCase {
    const char *base, *path, *expected;
  } rel[] = {
      {"/home/u", "/home/u", ""},
      {"/home/u/", "/home/u", ""},
      {"/home/u", "/home/u/tasks/a.buj", "tasks/a.buj"},
      {"/home/u/", "/home/u/tasks/", "tasks/"},
      {"/home/u", "/home/uv/a.buj", "/home/uv/a.buj"},
      {"/home/u", "/home/U/a.buj", "/home/U/a.buj"},
      {"/", "/etc/x", "etc/x"},
      {"", "/etc/x", "/etc/x"},
  };
  for (const auto &c : rel)
    EXPECT_EQ(MakeRelativePath(q(c.base), q(c.path)), q(c.expected)) << c.base << " | " << c.path;

  // The way back from a relative path: the base is put in front unless the path is already
  // absolute, by slash or by volume label.
  EXPECT_EQ(MakeAbsolutePath(q("/tasks"), q("a.buj")), q("/tasks/a.buj"));
  EXPECT_EQ(MakeAbsolutePath(q("/tasks/"), q("sub/a.buj")), q("/tasks/sub/a.buj"));
  EXPECT_EQ(MakeAbsolutePath(q("/tasks"), q("/other/a.buj")), q("/other/a.buj"));
  EXPECT_EQ(MakeAbsolutePath(q("/tasks"), q(":Stick:/a.buj")), q(":Stick:/a.buj"));
}

TEST(PathUtils, ExpandPath) {
  const QString dir = bvtest::newTempDir(QStringLiteral("expand"));
  // The working directory belongs to the whole process, so later tests would run in the temporary
  // folder if it were not restored at the end.
  const QString saved = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(dir));
  // Asked for again instead of using dir, since the system may report the same folder under
  // another spelling, for example with symbolic links resolved.
  const QString cwd = QDir::currentPath();
  EXPECT_EQ(ExpandPath(q("a/b")), cwd + q("/a/b"));
  // Expanding also resolves "..", but keeps the trailing slash: "a/../b/" becomes "/b/" below the
  // working directory.
  EXPECT_EQ(ExpandPath(q("a/../b/")), cwd + q("/b/"));
  EXPECT_EQ(ExpandPath(q(".")), cwd);
  EXPECT_EQ(ExpandPath(q("/abs/../x")), q("/abs/../x"));  // absolute: untouched
  EXPECT_EQ(ExpandPath(q(":Stick:/x")), q(":Stick:/x"));
  EXPECT_EQ(ExpandPath(q("")), q(""));
  QDir::setCurrent(saved);
}

TEST(PathUtils, GetExistingDir) {
  const QString root = bvtest::newTempDir(QStringLiteral("existing"));
  ASSERT_TRUE(QDir().mkpath(root + q("/a/b")));
  // A regular file in the way: the search has to ask for a folder, not just for something that
  // exists.
  bvtest::writeFile(root + q("/a/file"), "x");
  const QString def = q("/default");

  // The search climbs one component at a time until a folder exists. An input that exists is
  // returned as written, slash included; a folder reached by climbing has none, so "/a/b/c/" gives
  // "/a/b". Reaching the root by climbing gives the default, but asking for the root itself gives
  // the root.
  struct Case {
    QString dir, expected;
  } cases[] = {
      {root + q("/a/b"), root + q("/a/b")},
      {root + q("/a/b/"), root + q("/a/b/")},
      {root + q("/a/x/y/z"), root + q("/a")},
      {root + q("/a/b/c/"), root + q("/a/b")},
      {root + q("/a/file/sub"), root + q("/a")},  // below a regular file
      {q("/"), q("/")},
      {q(""), def},
      {q("relative/dir"), def},
      // Nothing below the root exists: the root itself is no answer.
      {q("/bv-no-such-folder/x/y"), def},
      // Inputs that never reached a drive part: the walk still ends.
      {q("/bv-no-such-folder"), def},
      {q("//bv-no-such-folder//x//"), def},
      {q(":Stick:/backup/x"), def},
      {q(":"), def},
      {q("/proc/self/bv-no-such/../x"), q("/proc/self")},
  };
  for (const auto &c : cases) EXPECT_EQ(GetExistingDir(c.dir, def), c.expected) << qPrintable(c.dir);
}

TEST(PathUtils, ValidFileNames) {
  // Control characters and the characters Windows forbids are refused, although Linux allows most
  // of them. The repair swaps one character for one, so the length stays the same. An empty name
  // passes both functions unchanged.
  struct Case {
    QString name;
    bool valid;
    QString repaired;
  } cases[] = {
      {q("plain name.txt"), true, q("plain name.txt")},
      {q(""), true, q("")},
      {q("a/b"), false, q("a_b")},
      {q("a:b*c?d\"e<f>g|h\\i"), false, q("a_b_c_d_e_f_g_h_i")},
      {q("tab\there"), false, q("tab_here")},
      {QString(QChar(31)) + q("x"), false, q("_x")},
      {q("Ümlaut ✓"), true, q("Ümlaut ✓")},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(IsValidFileName(c.name), c.valid) << qPrintable(c.name);
    EXPECT_EQ(MakeValidFileName(c.name, u'_'), c.repaired) << qPrintable(c.name);
  }
  // The repaired name is always valid.
  QString all;
  // Starts at 0, so the NUL character is among those to be replaced. The replacement must be a
  // valid character itself, or the result would fail the check.
  for (int i = 0; i < 128; ++i) all += QChar(i);
  EXPECT_TRUE(IsValidFileName(MakeValidFileName(all, u'-')));
}

TEST(PathUtils, SpecialDirs) {
  EXPECT_FALSE(NotSpecialDir(q(".")));
  EXPECT_FALSE(NotSpecialDir(q("..")));
  EXPECT_TRUE(NotSpecialDir(q("...")));
  EXPECT_TRUE(NotSpecialDir(q(".hidden")));
  // The second argument lists first characters that also rule a name out. "." and ".." are refused
  // even when that list is empty, and an empty name, which has no first character, passes.
  EXPECT_FALSE(NotSpecialDirEx(q(".hidden"), q(".")));
  EXPECT_FALSE(NotSpecialDirEx(q("~tmp"), q(".~")));
  EXPECT_TRUE(NotSpecialDirEx(q("normal"), q(".~")));
  EXPECT_FALSE(NotSpecialDirEx(q(".."), q("")));
  EXPECT_TRUE(NotSpecialDirEx(q(""), q(".")));
}

TEST(PathUtils, VersionSuffixGoesBeforeTheExtensionOfTheLastComponent) {
  // Only the last extension counts, so "archive.tar.gz" is split before ".gz", and a name that
  // begins with its only dot gets the suffix in front of everything.
  const TextCase cases[] = {
      {"/d/report.docx", "/d/report.bak-2.docx"},
      {"/d/Makefile", "/d/Makefile.bak-2"},
      {"/d/conf.d/Makefile", "/d/conf.d/Makefile.bak-2"},
      {"/d/archive.tar.gz", "/d/archive.tar.bak-2.gz"},
      {"/d/.profile", "/d/.bak-2.profile"},
  };
  for (const auto &c : cases) EXPECT_EQ(InsertSuffix(q(c.input), ".bak-2"), q(c.expected)) << c.input;

  // Here the old extension is dropped and the new one follows the suffix. With an empty one the
  // name ends in the suffix, without a stray dot.
  const struct {
    const char *name, *ext, *expected;
  } exts[] = {
      {"/d/report.docx", "gz", "/d/report.bak-1.gz"},
      {"/d/report.docx", ".gz", "/d/report.bak-1.gz"},
      {"/d/report.docx", "", "/d/report.bak-1"},
      {"/d.x/Makefile", "txt", "/d.x/Makefile.bak-1.txt"},
  };
  for (const auto &c : exts) EXPECT_EQ(InsertSuffixExt(q(c.name), ".bak-1", q(c.ext)), q(c.expected)) << c.name;
}

TEST(PathUtils, PathBelowDriveAndSlashes) {
  // Server and share together act as the drive part and are cut along with the slash after them,
  // so the share alone leaves nothing.
  const TextCase below[] = {
      // A Linux path has no drive part: it is mirrored whole.
      {"/home/u/a.txt", "/home/u/a.txt"},
      {"rel/a.txt", "rel/a.txt"},
      {"", ""},
      {"//srv/share/dir/a.txt", "dir/a.txt"},
      {"//srv/share", ""},
  };
  for (const auto &c : below) EXPECT_EQ(PathBelowDrive(q(c.input)), q(c.expected)) << c.input;

  EXPECT_EQ(SlashesToBackslashes("dir/sub/a.txt"), QStringLiteral("dir\\sub\\a.txt"));
  EXPECT_EQ(SlashesToBackslashes("a\\b"), QStringLiteral("a\\b"));
}
