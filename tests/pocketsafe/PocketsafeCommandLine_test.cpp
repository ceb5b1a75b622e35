// Pocketsafe's command line, its task folder and the name of its run log.
#include "pocketsafe/PocketsafeCommandLine.h"

#include "IniFileUtils.h"
#include "TestEnv.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace bvtest;

namespace {

const QString Folder = QStringLiteral("/home/u/Documents/Borvane/");

TEST(PocketsafeCommandLine, TasksAndOptionsAsTheyAreGiven) {
  struct Case {
    QStringList Args;
    QString Task;
    bool Force, Close, Dark;
  } cases[] = {
      {{"Phone", "/f", "/c"}, Folder + "Phone.dbj", true, true, false},
      // Another extension is kept, "dbj" appended.
      {{"Phone.rsj"}, Folder + "Phone.rsj.dbj", false, false, false},
      {{"Phone.DBJ"}, Folder + "Phone.DBJ", false, false, false},
      {{"/c"}, QString(), false, true, false},
      {{"-FORCE", "--dark"}, QString(), true, false, true},
      // The last task wins; an absolute path stays where it is.
      {{"One", "/srv/tasks/Two"}, "/srv/tasks/Two.dbj", false, false, false},
      {{"sub/Three"}, Folder + "sub/Three.dbj", false, false, false},
      // Options with a value and unknown words do nothing; "/" alone is no option name.
      {{"/dark:1", "/lang:de", "/portable", "/forces", "/"}, QString(), false, false, false},
  };
  for (const Case &c : cases) {
    const TPocketsafeCommandLine cmd = ParsePocketsafeCommandLine(c.Args, Folder);
    const std::string what = c.Args.join(u' ').toStdString();
    EXPECT_EQ(cmd.TaskName, c.Task) << what;
    EXPECT_EQ(cmd.Force, c.Force) << what;
    EXPECT_EQ(cmd.Close, c.Close) << what;
    EXPECT_EQ(cmd.Dark, c.Dark) << what;
  }
}

TEST(PocketsafeCommandLine, FolderPlaceholdersOfATaskAreExpanded) {
  const TPocketsafeCommandLine cmd = ParsePocketsafeCommandLine({QStringLiteral("%profile%/x/Cam")}, Folder);
  EXPECT_EQ(cmd.TaskName, QDir::homePath() + QStringLiteral("/x/Cam.dbj"));
}

TEST(PocketsafeCommandLine, TheTaskFolderIsTheMainProgramsWhenThatExists) {
  const QString user = newTempDir(QStringLiteral("docs")) + u'/';
  const QString ini = newTempDir() + QStringLiteral("/Borvane.ini");
  EXPECT_EQ(GetDeviceTaskFolder(user, ini), user + QStringLiteral("Borvane/"));
  const QString jobs = newTempDir(QStringLiteral("jobs"));
  {
    TUnicodeIniFile f = TUnicodeIniFile::CreateForWrite(ini, true);
    f.WriteString(QStringLiteral("Config"), QStringLiteral("JobDir"), jobs);
    f.UpdateFile();
  }
  EXPECT_EQ(GetDeviceTaskFolder(user, ini), jobs + u'/');
  {
    TUnicodeIniFile f = TUnicodeIniFile::CreateForWrite(ini, true);
    f.WriteString(QStringLiteral("Config"), QStringLiteral("JobDir"), jobs + QStringLiteral("/gone"));
    f.UpdateFile();
  }
  EXPECT_EQ(GetDeviceTaskFolder(user, ini), user + QStringLiteral("Borvane/"));
}

// With "force" nobody watches the run: an option it would pass over is
// refused before anything runs, and the message names it. Without "force"
// the window opens as before.
TEST(PocketsafeCommandLine, AnUnattendedRunRefusesWhatItWouldPassOver) {
  struct Case {
    const char *arg;
    bool refused;
  } cases[] = {
      {"/dark:1", true},
      {"/forces", true},
      {"/", true},
      {"--close=1", true},
      {"/lang", true},
      {"/end:shutdown", true},
      {"/c", false},
      {"/d", false},
      {"/CLOSE", false},
      {"/p", false},
      {"/l:de", false},
      {"/design:plain", false},
      {"/i:/home/u/cfg/", false},
  };
  for (const Case &c : cases) {
    const QString arg = QString::fromUtf8(c.arg);
    const TPocketsafeCommandLine cmd = ParsePocketsafeCommandLine({"Phone", "/f", arg}, Folder);
    EXPECT_EQ(!cmd.Error.isEmpty(), c.refused) << c.arg << ": " << cmd.Error.toStdString();
    if (c.refused) EXPECT_TRUE(cmd.Error.contains(u'"' + arg + u'"')) << cmd.Error.toStdString();
    EXPECT_EQ(ParsePocketsafeCommandLine({"Phone", arg}, Folder).Error, QString()) << c.arg;
  }
}

TEST(PocketsafeCommandLine, TheRunLogIsNamedAfterTheTask) {
  EXPECT_EQ(RunLogFileName(QStringLiteral("/cfg/Borvane6/"), Folder + QStringLiteral("Phone.dbj")),
            QStringLiteral("/cfg/Borvane6/db-Phone.log"));
  EXPECT_EQ(RunLogFileName(QStringLiteral("/cfg"), QStringLiteral("/t/Cam.rsj.dbj")), QStringLiteral("/cfg/db-Cam.rsj.log"));
}

}  // namespace
