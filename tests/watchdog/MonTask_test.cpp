// Monitored tasks: which backup-task files can be monitored, what is read from
// them, and how a task that cannot be reached is kept. The task files are
// written with the suite's ini engine as UTF-16 settings files, as the task
// editors write them.
#include "watchdog/MonTask.h"

#include "IniFileUtils.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <utility>
#include <vector>

namespace {

using Keys = std::vector<std::pair<QString, QString>>;

// A task file: [Global] from Global (DirCount taken from the sources unless
// given), one [DirNNN] per source with Source and the keys given for it.
struct TaskSpec {
  // Written in this order. A "DirCount" among them replaces the count taken from Sources, which
  // lets a test write a count that does not match.
  Keys Global;
  std::vector<std::pair<QString, Keys>> Sources;  // source directory, its keys
};

void writeTask(const QString &file, const TaskSpec &spec) {
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(file, true);
  bool hasCount = false;
  for (const auto &[k, v] : spec.Global) {
    ini.WriteString("Global", k, v);
    // The name is compared exactly, so a test that wants its own count has to spell the key this
    // way.
    hasCount = hasCount || k == "DirCount";
  }
  if (!hasCount) ini.WriteInteger("Global", "DirCount", int(spec.Sources.size()));
  for (size_t i = 0; i < spec.Sources.size(); ++i) {
    // The number has three digits, filled up with zeros: the first source gets Dir000, the
    // thirteenth Dir012.
    const QString sec = QStringLiteral("Dir%1").arg(int(i), 3, 10, QLatin1Char('0'));
    ini.WriteString(sec, "Source", spec.Sources[i].first);
    for (const auto &[k, v] : spec.Sources[i].second) ini.WriteString(sec, k, v);
  }
  ini.UpdateFile();
}

// Hands the path back so that a folder can be made and assigned in one expression. One that is
// already there is no failure.
QString mkdir(const QString &path) {
  EXPECT_TRUE(QDir().mkpath(path)) << path.toStdString();
  return path;
}

// Each test gets a source and a destination that exist, side by side, and the path of a task file
// that is not written until the test does so.
class MonTaskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = bvtest::newTempDir("montask");
    source = mkdir(root + "/src");
    dest = mkdir(root + "/dest");
    task = root + "/task.buj";
    // Values the tests recognise: where they come back from ReadTaskSettings, the task file had
    // nothing of its own to say.
    defaults.DriveId = "Drv?";
    defaults.NoCompress = "gz,jpg,zip";
  }
  // A task that passes all checks. A key in extraGlobal takes the place of the one with the same
  // name, so {"DestMode", "0"} turns the "1" into "0" instead of writing the key twice; other keys
  // are added at the end.
  TaskSpec plain(const Keys &dirKeys = {}, const Keys &extraGlobal = {}) const {
    TaskSpec s;
    s.Global = {{"Destination", dest}, {"DestMode", "1"}};
    for (const auto &kv : extraGlobal) {
      bool replaced = false;
      for (auto &g : s.Global)
        if (g.first == kv.first) g.second = kv.second, replaced = true;
      if (!replaced) s.Global.push_back(kv);
    }
    s.Sources = {{source, dirKeys}};
    return s;
  }
  // Reads the task and fails the test when it cannot.
  TMonTask &read(const TaskSpec &spec) {
    writeTask(task, spec);
    // The task of the call before is destroyed here, so a reference returned by read() is good
    // only until the next call.
    mon = std::make_unique<TMonTask>(task, source);
    log.clear();
    const int rc = ReadTaskSettings(*mon, defaults, [this](const QString &s) { log << s; });
    // The test goes on after a failure and gets the task as the reading left it; the collected log
    // lines go into the message.
    EXPECT_EQ(rc, rtOk) << log.join("\n").toStdString();
    return *mon;
  }

  QString root, source, dest, task;
  TTaskDefaults defaults;
  std::unique_ptr<TMonTask> mon;
  QStringList log;
};

}  // namespace

TEST(MonTask, PlaceholdersOtherThanTheHour) {
  // A placeholder is text between two percent signs. In "/backup/%hour%%x%" the hour is passed
  // over and "%x%" remains, while the single sign in "/backup/50%" has no partner.
  const struct {
    const char *dest;
    bool has;
  } cases[] = {
      {"/backup/x", false},
      {"/backup/%hour%", false},
      {"/backup/%HOUR%/a/%Hour%", false},
      {"/backup/50%", false},
      {"/backup/%date%", true},
      {"/backup/%hour%/%date%", true},
      {"/backup/%hour%%x%", true},
      {"/backup/a%b/c%d", true},  // anything between two percent signs counts
      {"", false},
  };
  for (const auto &c : cases) EXPECT_EQ(HasPlaceholders(c.dest), c.has) << c.dest;
}

TEST_F(MonTaskTest, WhichTaskFilesCanBeMonitored) {
  const struct {
    const char *what;
    // These replace or extend the keys of plain(), so apart from them each case is a usable task.
    Keys global;
    int expected;
  } cases[] = {
      {"plain, whole structure", {}, ctUsable},
      {"drive folders", {{"DestMode", "0"}}, ctUsable},
      {"only the hour", {{"Destination", "/backup/%hour%/x"}}, ctUsable},
      {"another placeholder", {{"Destination", "/backup/%date%"}}, ctUnusable},
      {"hour and another", {{"Destination", "/backup/%hour%-%yaw%"}}, ctUnusable},
      {"FTP", {{"FtpBackup", "1"}}, ctUnusable},
      {"encrypted", {{"Encrypt", "1"}}, ctUnusable},
      {"encrypted, other method", {{"Encrypt", "2"}}, ctUnusable},
      {"one archive", {{"DestMode", "2"}}, ctUnusable},
      {"damaged mode", {{"DestMode", "-1"}}, ctUnusable},
      {"no FTP written as 0", {{"FtpBackup", "0"}, {"Encrypt", "0"}}, ctUsable},
  };
  // Each file is checked with and without a list, because asking for the list brings in the
  // sources as well. The source exists here, so both ways have to agree.
  for (const auto &c : cases) {
    writeTask(task, plain({}, c.global));
    EXPECT_EQ(CheckTaskFile(task), c.expected) << c.what;
    TTaskSources list;
    EXPECT_EQ(CheckTaskFile(task, &list), c.expected) << c.what;
    // A refused task must leave the list empty, so a caller cannot go on with sources of a task it
    // may not monitor.
    EXPECT_EQ(list.size(), c.expected == ctUsable ? 1 : 0) << c.what;
  }
  EXPECT_EQ(CheckTaskFile(root + "/missing.buj"), ctNotFound);
  EXPECT_EQ(CheckTaskFile(root), ctNotFound) << "a folder is no task file";
  EXPECT_EQ(CheckTaskFile(QString()), ctNotFound);
  // A FIFO cannot be read as a task file (and must not block), for root too.
  const QString fifo = root + "/fifo.buj";
  // Opening a FIFO for reading normally waits for a writer, and there is none. The path exists, so
  // the result differs from that of a missing file.
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  EXPECT_EQ(CheckTaskFile(fifo), ctReadError);
}

TEST_F(MonTaskTest, SourcesOfATaskFile) {
  const QString second = mkdir(root + "/second dir");
  TaskSpec spec;
  // The count is given here so that the file says openly that all four sections are meant, the
  // empty and the missing one included.
  spec.Global = {{"Destination", dest}, {"DirCount", "4"}};
  spec.Sources = {{source, {}}, {root + "/not there", {}}, {"", {}}, {second, {}}};
  writeTask(task, spec);
  TTaskSources list;
  ASSERT_EQ(CheckTaskFile(task, &list), ctUsable);
  ASSERT_EQ(list.size(), 2);
  EXPECT_EQ(list[0].Dir, source);
  EXPECT_EQ(list[0].Section, 0);
  EXPECT_EQ(list[1].Dir, second);
  // Section is the number in the file and not the place in the list: the two sources between are
  // left out, so the second entry has section 3.
  EXPECT_EQ(list[1].Section, 3);

  // Sections beyond DirCount do not count; neither does a name with too few digits.
  {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(task, false);
    // A count of 3 covers Dir000 to Dir002. Dir003 is still in the file, but the second folder
    // drops out with it.
    ini.WriteInteger("Global", "DirCount", 3);
    ini.WriteString("Dir5", "Source", second);
  }
  list.clear();
  ASSERT_EQ(CheckTaskFile(task, &list), ctUsable);
  ASSERT_EQ(list.size(), 1);
  EXPECT_EQ(list[0].Dir, source);

  // No sources at all, or none that exist: nothing to monitor.
  for (const char *count : {"0", "-3"}) {
    // The count is written as text, so that a negative value gets into the file just as it stands.
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(task, false);
    ini.WriteString("Global", "DirCount", count);
    ini.UpdateFile();
    list.clear();
    EXPECT_EQ(CheckTaskFile(task, &list), ctUnusable) << count;
    EXPECT_EQ(CheckTaskFile(task), ctUsable) << "without a list the sources are not looked at";
  }
  // Named folders that are gone: the caller learns which.
  spec.Sources = {{root + "/gone", {}}, {"", {}}, {root + "/gone too", {}}};
  writeTask(task, spec);
  list.clear();
  QStringList missing;
  EXPECT_EQ(CheckTaskFile(task, &list, &missing), ctNoSource);
  // An empty "Source" names no folder, so it is not listed as missing, although it cannot be
  // monitored either.
  EXPECT_EQ(missing, (QStringList{root + "/gone", root + "/gone too"}));
  // One line for each missing folder, joined by a line break and with none at the end.
  EXPECT_EQ(TaskCheckText(ctNoSource, task, missing),
            "Directory \"" + root + "/gone\" not found!\r\nDirectory \"" + root + "/gone too\" not found!");
  // Where one source is there, the missing one is only reported.
  spec.Sources = {{root + "/gone", {}}, {source, {}}};
  writeTask(task, spec);
  list.clear();
  missing.clear();
  // One folder that exists is enough to keep the task usable; missing is filled all the same, so
  // the caller can still mention the other.
  EXPECT_EQ(CheckTaskFile(task, &list, &missing), ctUsable);
  EXPECT_EQ(list.size(), 1);
  EXPECT_EQ(missing, QStringList{root + "/gone"});

  // A huge count with few sections is no work.
  spec.Global = {{"Destination", dest}, {"DirCount", "2147483647"}};
  spec.Sources = {{source, {}}};
  writeTask(task, spec);
  list.clear();
  EXPECT_EQ(CheckTaskFile(task, &list), ctUsable);
  EXPECT_EQ(list.size(), 1);
}

TEST_F(MonTaskTest, DestinationLayoutAndCompression) {
  const struct {
    const char *what;
    Keys global;
    // Expected results: compress is 0 for plain copies, 1 for gzip and 2 for zip, which the file
    // spreads over the two keys "Compress" and "CompressAsZip".
    int destMode, compress;
    const char *drvId, *noComp;
  } cases[] = {
      {"defaults", {{"DestMode", "0"}}, 0, 0, "Drv?", "gz,jpg,zip"},
      {"own drive pattern", {{"DestMode", "0"}, {"DriveId", "Lw?"}}, 0, 0, "Lw?", "gz,jpg,zip"},
      {"whole structure, no drive folder", {{"DriveId", "Lw?"}}, 1, 0, "", "gz,jpg,zip"},
      {"gzip", {{"Compress", "1"}}, 1, 1, "", "gz,jpg,zip"},
      {"zip", {{"Compress", "1"}, {"CompressAsZip", "1"}}, 1, 2, "", "gz,jpg,zip"},
      {"zip flag alone", {{"CompressAsZip", "1"}}, 1, 0, "", "gz,jpg,zip"},
      {"everything compressed", {{"Compress", "1"}, {"NoCompTypes", "#"}}, 1, 1, "", ""},
      {"own list", {{"Compress", "1"}, {"NoCompTypes", "mp3,ogg"}}, 1, 1, "", "mp3,ogg"},
      {"empty list: the program's", {{"Compress", "1"}, {"NoCompTypes", ""}}, 1, 1, "", "gz,jpg,zip"},
  };
  for (const auto &c : cases) {
    TMonTask &t = read(plain({}, c.global));
    // The task file has the path without a slash at its end; the reading adds one, so names can be
    // appended directly.
    EXPECT_EQ(t.DestDir, dest + "/") << c.what;
    EXPECT_EQ(t.DestMode, c.destMode) << c.what;
    // "CompressAsZip" only picks the kind of compression. Without "Compress" it has no effect and
    // the result stays 0.
    EXPECT_EQ(t.Compress, c.compress) << c.what;
    // The drive pattern matters only for mode 0. With the whole structure it comes out empty even
    // when the file has a "DriveId".
    EXPECT_EQ(t.DrvId, QString(c.drvId)) << c.what;
    // "#" stands for no exceptions and gives an empty list, whereas an empty entry falls back to
    // the list in defaults.
    EXPECT_EQ(t.NoCompCommaText, QString(c.noComp)) << c.what;
    EXPECT_EQ(t.MonStatus, mtEnabled) << c.what;
  }
}

TEST_F(MonTaskTest, FileFilters) {
  const struct {
    const char *what;
    Keys keys;
    // The mode that is expected after reading, which is not always the one in the file: a filter
    // that lets everything pass ends as fmOff.
    TFilterMode mode;
    bool regular;
    std::vector<std::pair<const char *, bool>> names;
  } cases[] = {
      {"none", {}, fmOff, false, {{"a.txt", true}, {"Makefile", true}}},
      {"all files written as *.*", {{"FilterMode", "1"}, {"Filter", "*.*"}}, fmOff, false, {{"x", true}}},
      {"all files as *", {{"FilterMode", "2"}, {"Filter", "*"}}, fmOff, false, {{"x", true}}},
      {"masks included",
       {{"FilterMode", "1"}, {"Filter", "*.txt|*.doc"}},
       fmInclude,
       false,
       {{"a.txt", true}, {"b.doc", true}, {"c.pdf", false}}},
      {"masks excluded",
       {{"FilterMode", "2"}, {"Filter", "*.tmp"}},
       fmExclude,
       false,
       {{"a.tmp", false}, {"a.txt", true}}},
      {"expression",
       {{"Regular", "1"}, {"FilterMode", "1"}, {"Filter", "^re.*\\.txt$"}},
       fmInclude,
       true,
       {{"report.txt", true}, {"REPORT.TXT", true}, {"a report.txt", false}}},
      {"expression that matches all", {{"Regular", "1"}, {"FilterMode", "1"}}, fmInclude, true, {{"a", true}}},
      // A filter that cannot be used is switched off rather than excluding everything.
      {"broken expression", {{"Regular", "1"}, {"FilterMode", "2"}, {"Filter", "["}}, fmOff, true, {{"a", true}}},
      {"broken mask", {{"FilterMode", "2"}, {"Filter", "[a"}}, fmOff, false, {{"a", true}}},
      {"unknown mode", {{"FilterMode", "7"}, {"Filter", "*.txt"}}, fmOff, false, {{"a.doc", true}}},
  };
  for (const auto &c : cases) {
    // A reference into the task held by the fixture; it must not be used after the next read().
    const TTextFilter &f = read(plain(c.keys)).MonFilter.FileFilter;
    EXPECT_EQ(f.Mode(), c.mode) << c.what;
    // Stays true for the broken expression although its mode is off, so the kind of filter and its
    // being in use are two separate things.
    EXPECT_EQ(f.Regular(), c.regular) << c.what;
    // The second value is whether the name passes, so with fmExclude a name that fits the mask is
    // expected as false. "REPORT.TXT" shows that expressions ignore case.
    for (const auto &[name, passes] : c.names) EXPECT_EQ(f.MatchesFilter(name), passes) << c.what << ": " << name;
  }
}

TEST_F(MonTaskTest, FolderFilters) {
  const struct {
    // The value of "DirFilter". A leading "#" makes the rest an expression, "##" stands for a mask
    // that begins with "#", and commas separate masks.
    const char *text;
    TFilterMode mode;
    bool regular;
    const char *filter;
    std::vector<std::pair<const char *, bool>> names;
  } cases[] = {
      {"", fmOff, false, "*", {{"any", true}}},
      {"#^te?mp$", fmInclude, true, "^te?mp$", {{"tmp", true}, {"TEMP", true}, {"temps", false}}},
      {"##x*", fmInclude, false, "#x*", {{"#xy", true}, {"xy", false}}},
      {"a,b", fmInclude, false, "a|b", {{"a", true}, {"b", true}, {"ab", false}}},
      {"cache*,.git", fmInclude, false, "cache*|.git", {{"cache2", true}, {".git", true}, {"src", false}}},
      {"#", fmInclude, false, "*", {{"any", true}}},
      {"#(", fmOff, true, ".", {{"any", true}}},
  };
  for (const auto &c : cases) {
    const TTextFilter &f = read(plain({{"DirFilter", c.text}})).MonFilter.SubDirFilter;
    // Folder and file filters share one class, and the filter has to know which kind it is.
    EXPECT_FALSE(f.IsFileFilter());
    EXPECT_EQ(f.Mode(), c.mode) << c.text;
    EXPECT_EQ(f.Regular(), c.regular) << c.text;
    // The text as it is after reading: "a,b" becomes "a|b", "##x*" loses its first sign, and a
    // lone "#" turns into "*".
    EXPECT_EQ(f.Filter(), QString(c.filter)) << c.text;
    for (const auto &[name, passes] : c.names) EXPECT_EQ(f.MatchesFilter(name), passes) << c.text << ": " << name;
  }
}

TEST_F(MonTaskTest, ExtensionsAndFolderLists) {
  {
    // "BackupMode" 0 with an empty "Include": the list is empty and names what
    // is included, so no file passes the extension test.
    const TMonFilter &f = read(plain({{"BackupMode", "0"}, {"Exclude", "tmp"}})).MonFilter;
    EXPECT_TRUE(f.IncludeExts);
    EXPECT_TRUE(f.ExtList.IsEmpty());
  }
  {
    const TMonFilter &f = read(plain({{"BackupMode", "0"}, {"Include", "txt,DOC"}})).MonFilter;
    EXPECT_TRUE(f.IncludeExts);
    EXPECT_TRUE(f.ExtList.Contains("doc")) << "extensions compare without case";
    // Stored as "txt" but asked for in capitals: the comparison ignores case in both directions.
    EXPECT_TRUE(f.ExtList.Contains("TXT"));
    EXPECT_EQ(f.ExtList.Count(), 2);
  }
  {
    const TMonFilter &f = read(plain({{"BackupMode", "1"}, {"Include", "txt"}, {"Exclude", "tmp,bak"}})).MonFilter;
    EXPECT_FALSE(f.IncludeExts);
    // "BackupMode" 1 makes "Exclude" the list in use, and "txt" from "Include" is not taken. The
    // items come sorted, so "tmp,bak" is expected the other way round.
    EXPECT_EQ(f.ExtList.Items(), QStringList({"bak", "tmp"}));
  }
  {
    // "SubCount" says nine but eight entries follow; the missing ninth adds nothing. Quotes around
    // a name are taken off before it is stored or judged.
    const TMonFilter &f = read(plain({{"IncludeDirs", "1"},
                                      {"SubCount", "9"},
                                      {"SubDir000", "\"Docs\""},
                                      {"SubDir001", "\"C:\\Windows\""},
                                      {"SubDir002", "\"/etc\""},
                                      {"SubDir003", "\\rooted"},
                                      {"SubDir004", "\"with space/sub\""},
                                      {"SubDir005", "plain"},
                                      {"SubDir006", "\"\""},
                                      {"SubDir007", "docs"}}))
                               .MonFilter;
    EXPECT_TRUE(f.IncludeSubDirs);
    // Folder names are case-sensitive; rooted entries and empty ones are left out.
    EXPECT_EQ(f.SubDirList.Items(), QStringList({"Docs", "docs", "plain", "with space/sub"}));
  }
  {
    // Here too the work must not grow with the count, which is the largest int for a single entry.
    const TMonFilter &f = read(plain({{"SubCount", "2147483647"}, {"SubDir000", "a"}})).MonFilter;
    // "IncludeDirs" is not in the file, and then the listed folders are not the ones to include.
    EXPECT_FALSE(f.IncludeSubDirs);
    EXPECT_EQ(f.SubDirList.Items(), QStringList({"a"}));
  }
}

TEST_F(MonTaskTest, TheSettingsOfTheMonitoredSourceAreRead) {
  const QString second = mkdir(root + "/second");
  TaskSpec spec;
  spec.Global = {{"Destination", dest}, {"DestMode", "1"}};
  spec.Sources = {{source, {{"BackupMode", "0"}, {"Include", "txt"}}},
                  {second, {{"BackupMode", "1"}, {"Exclude", "tmp"}, {"DirFilter", "cache"}}}};
  writeTask(task, spec);
  // The directory ends in a slash while the file has none, and still it has to be matched with its
  // source.
  TMonTask t(task, second + "/");
  // No log function is given: an empty one has to be accepted.
  ASSERT_EQ(ReadTaskSettings(t, defaults, {}), rtOk);
  EXPECT_FALSE(t.MonFilter.IncludeExts);
  EXPECT_EQ(t.MonFilter.ExtList.Items(), QStringList({"tmp"}));
  EXPECT_EQ(t.MonFilter.SubDirFilter.Filter(), "cache");

  // Read again after the task changed: nothing of the first reading stays.
  spec.Sources[1].second = {{"BackupMode", "0"}};
  writeTask(task, spec);
  ASSERT_EQ(ReadTaskSettings(t, defaults, {}), rtOk);
  EXPECT_TRUE(t.MonFilter.IncludeExts);
  EXPECT_TRUE(t.MonFilter.ExtList.IsEmpty());
  EXPECT_EQ(t.MonFilter.SubDirFilter.Mode(), fmOff);
}

TEST_F(MonTaskTest, FailuresMarkTheTaskInvalidWithTheirReason) {
  const struct {
    const char *what;
    QString dir;
    Keys global;
    const char *message;
  } cases[] = {
      {"not a source", root + "/other", {}, "not specified in"},
      {"source gone", root + "/src-gone", {}, "not found!"},
      {"no destination", source, {{"Destination", ""}}, "has no destination"},
  };
  for (const auto &c : cases) {
    TaskSpec spec = plain({}, c.global);
    // This folder is named in the task but never made. It serves the second case; the first uses a
    // folder that is not in the task at all.
    spec.Sources.push_back({root + "/src-gone", {}});
    writeTask(task, spec);
    TMonTask t(task, c.dir);
    QStringList lines;
    EXPECT_EQ(ReadTaskSettings(t, defaults, [&](const QString &s) { lines << s; }), rtFailed) << c.what;
    EXPECT_EQ(t.MonStatus, mtInvalid) << c.what;
    // One failure gives exactly one line, and the same text is kept in InvalidReason, where it can
    // be shown later without the log.
    ASSERT_EQ(lines.size(), 1) << c.what;
    EXPECT_TRUE(lines[0].contains(c.message)) << c.what << ": " << lines[0].toStdString();
    EXPECT_EQ(t.InvalidReason, lines[0]) << c.what;
  }
  // The source is there but the task file is not, so the reason has to name the file.
  TMonTask missing(root + "/none.buj", source);
  EXPECT_EQ(ReadTaskSettings(missing, defaults, {}), rtFailed);
  EXPECT_EQ(missing.MonStatus, mtInvalid);
  EXPECT_EQ(missing.InvalidReason, "Task not found: " + root + "/none.buj");
}

TEST_F(MonTaskTest, ADestinationInsideTheMonitoredDirectoryIsRefused) {
  mkdir(source + "/sub");
  // A path outside the source that leads into it. The comparison has to follow links, even for
  // "link/b", whose last part does not exist.
  ASSERT_EQ(::symlink(QFile::encodeName(source + "/sub").constData(), QFile::encodeName(root + "/link").constData()),
            0);
  const struct {
    const char *what;
    QString destination;
    bool refused;
  } cases[] = {
      {"beside", dest, false},
      {"beside, not made yet", root + "/later/backup", false},
      {"inside", source + "/backup", true},
      {"inside, trailing delimiter", source + "/sub/", true},
      {"the directory itself", source, true},
      {"inside through a link", root + "/link/b", true},
      {"inside with dots", dest + "/../src/x", true},
      {"inside below the hour", source + "/%hour%", true},
      {"the hour above it", root + "/%hour%/x", false},
      // The copies mirror the whole source path: from the root they would
      // land on the sources themselves.
      {"the root", "/", true},
      {"a name that only starts alike", root + "/src2", false},
  };
  for (const auto &c : cases) {
    // Replaces the destination of plain() and leaves the rest usable, so the path alone decides
    // the outcome.
    writeTask(task, plain({}, {{"Destination", c.destination}}));
    TMonTask t(task, source);
    QStringList lines;
    const int rc = ReadTaskSettings(t, defaults, [&](const QString &s) { lines << s; });
    EXPECT_EQ(rc, c.refused ? rtFailed : rtOk) << c.what;
    EXPECT_EQ(t.MonStatus, c.refused ? mtInvalid : mtEnabled) << c.what;
    // Keeps lines[0] from being read when nothing was logged; the missing refusal has then already
    // been noted above.
    if (c.refused && !lines.isEmpty()) {
      EXPECT_TRUE(lines[0].contains("inside the monitored directory")) << lines[0].toStdString();
    }
  }
}

TEST_F(MonTaskTest, AnUnreachableTaskIsKeptAndTakenBackWhenItIsThere) {
  writeTask(task, plain());
  // The exact bytes, so that the file put back later is the same task and not a newly written one.
  const QByteArray saved = bvtest::readFile(task);
  QFile::remove(task);
  // Runs for a ticked and an unticked task, as both have to come back in the state they had
  // before.
  for (const TMonTaskStatus before : {mtEnabled, mtDisabled}) {
    TMonTask t(task, source);
    t.MonStatus = before;
    QStringList lines;
    const auto logTo = [&](const QString &s) { lines << s; };
    EXPECT_FALSE(CheckMonTask(t, defaults, logTo));
    EXPECT_EQ(t.MonStatus, mtInvalid);
    EXPECT_TRUE(t.Unavailable);
    // MonStatus is mtInvalid by now and no longer tells whether the task was ticked, so
    // SavedEnabled has to take that from a state kept aside.
    EXPECT_EQ(t.SavedEnabled(), before == mtEnabled) << "kept ticked in the settings";
    EXPECT_EQ(lines, QStringList({"Task not found: " + task}));
    // Still not there at the next check: nothing is forgotten.
    EXPECT_FALSE(CheckMonTask(t, defaults, logTo));
    // At the second check the status is already mtInvalid; were it kept as the earlier state, the
    // tick would be lost.
    EXPECT_EQ(t.SavedEnabled(), before == mtEnabled);

    // The share is mounted: the task comes back as it was.
    bvtest::writeFile(task, saved);
    EXPECT_EQ(CheckMonTask(t, defaults, logTo), true);
    EXPECT_EQ(t.MonStatus, before);
    EXPECT_FALSE(t.Unavailable);
    // The old reason has to go along with the failure, or a working task would still show it.
    EXPECT_TRUE(t.InvalidReason.isEmpty());
    EXPECT_EQ(t.DestDir, dest + "/");
    // Takes the file away again, since the next round starts with a task that is missing.
    QFile::remove(task);
  }

  // The monitored directory is what is missing.
  bvtest::writeFile(task, saved);
  // The task file is in place this time; a missing source counts as unreachable in the same way.
  QDir(source).removeRecursively();
  TMonTask t(task, source);
  EXPECT_FALSE(CheckMonTask(t, defaults, {}));
  EXPECT_TRUE(t.Unavailable);
  EXPECT_TRUE(t.SavedEnabled());
  mkdir(source);
  EXPECT_TRUE(CheckMonTask(t, defaults, {}));
  EXPECT_EQ(t.MonStatus, mtEnabled);
}

TEST_F(MonTaskTest, AnUnusableTaskIsInvalidNotUnavailable) {
  writeTask(task, plain({}, {{"Encrypt", "1"}}));
  TMonTask t(task, source);
  QStringList lines;
  EXPECT_FALSE(CheckMonTask(t, defaults, [&](const QString &s) { lines << s; }));
  // Encryption is a property of the task and not a passing state, so the task loses its tick in
  // the settings instead of waiting to come back.
  EXPECT_EQ(t.MonStatus, mtInvalid);
  EXPECT_FALSE(t.Unavailable);
  EXPECT_FALSE(t.SavedEnabled());
  EXPECT_EQ(lines, QStringList({"The backup task \"" + task + "\" has invalid settings!"}));

  // Mended, it stays invalid until it is ticked again.
  writeTask(task, plain());
  // The file is fine now, but a check alone does not lift mtInvalid here, unlike after an
  // unreachable file or folder.
  EXPECT_FALSE(CheckMonTask(t, defaults, {}));
  EXPECT_EQ(t.MonStatus, mtInvalid);
  // Stands for the user's new tick, after which the same check succeeds.
  t.MonStatus = mtEnabled;
  EXPECT_TRUE(CheckMonTask(t, defaults, {}));
}

TEST(MonTask, RunStatusAndTexts) {
  TMonTask t("/t.buj", "/d");
  EXPECT_EQ(t.GetRunStatus(), rsOff);
  EXPECT_EQ(t.MonStatus, mtEnabled);
  EXPECT_EQ(t.Watches, woFileName | woDirName | woSize | woLastWrite | woCreation);
  // A backup thread alone (the watch stopped) is no monitoring.
  t.BuThread = std::make_unique<TBackupThread>(1, "t.buj", "/dest/", "/d", "", "", TMatchList(), 0, 0, nullptr);
  EXPECT_EQ(t.GetRunStatus(), rsOff);
  t.DirWatch = std::make_unique<TDirectoryWatch>(1);
  EXPECT_EQ(t.GetRunStatus(), rsBackup);
  t.BuThread.reset();
  EXPECT_EQ(t.GetRunStatus(), rsWatch);

  EXPECT_EQ(MethodText(0), "Separate directories for drives");
  EXPECT_EQ(MethodText(1), "Full original directory structure");
  // Mode 2 has no text of its own, since a task with one archive cannot be monitored.
  EXPECT_EQ(MethodText(2), "Invalid task configuration");
  EXPECT_EQ(InvalidTaskText("/home/u/t.buj"),
            "The backup task \"/home/u/t.buj\" has invalid settings!\r\n"
            "The following conditions must be met for BvWatchdog:\r\n"
            "Backup method: Separate files - Separate directories for drives\r\n"
            "or Original full directory structure, no FTP, no encryption, no placeholders");
}
