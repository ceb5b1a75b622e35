// The log of a backup task as BvStarter's window finds it.
#include "starter/TaskLogName.h"

#include "BuConsts.h"
#include "Clock.h"
#include "IniFileUtils.h"
#include "TestEnv.h"
#include "suite/TaskLogs.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

// Returns the path it was given, so that a case can write the task and use it in one step.
QString writeTask(const QString &file, const QString &logName) {
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(file, true);
  ini.WriteString(QStringLiteral("Global"), QStringLiteral("LogName"), logName);
  // The last backup does not count here: the window shows today's log.
  ini.WriteString(QStringLiteral("Global"), QStringLiteral("LastBackup"), QStringLiteral("2020-12-31 22:15"));
  ini.WriteString(QStringLiteral("Global"), QStringLiteral("Destination"), QStringLiteral("/data/b"));
  ini.UpdateFile();
  return file;
}

}  // namespace

TEST(TaskLogName, WhereTheWindowLooksForATasksLog) {
  const QString dir = bvtest::newTempDir(QStringLiteral("tasklog"));
  const QString groupLogs = dir + QStringLiteral("/group logs");
  // The group's folder has to exist, since a missing one makes the lookup fall back to the suite's
  // log folder.
  QDir().mkpath(groupLogs);
  bvtest::ScopedValue<QString> logDir(BvSettings.Directories.LogDir, dir + QStringLiteral("/suite"));
  // Fixes the time that %date% is filled from, hence 2024-03-01 in the expected name.
  Clock::SetNow(QDateTime(QDate(2024, 3, 1), QTime(22, 5, 9)));
  const QString bv = QStringLiteral("/opt/borvane/Borvane");
  struct Case {
    const char *name;
    const char *logName;
    QString logDir;
    QString expect;
  };
  // Without a log name the program's own file name gives Borvane.log. %taskname% is the task
  // file's name without its extension, in either case of letters, and an absolute log name ignores
  // the group's folder.
  const Case cases[] = {
      {"no log name: the backup program's, in the group's folder", "", groupLogs, groupLogs + "/Borvane.log"},
      {"the group's folder missing: the suite's", "", dir + "/gone", dir + "/suite/Borvane.log"},
      {"no group folder", "", QString(), dir + "/suite/Borvane.log"},
      {"placeholders for now", "%TASKNAME%-%date%.log", groupLogs, groupLogs + "/Daily Mail-2024-03-01.log"},
      {"absolute", "/var/log/%taskname%.log", groupLogs, "/var/log/Daily Mail.log"},
  };
  for (const Case &c : cases) {
    const QString task = writeTask(dir + QStringLiteral("/Daily Mail.buj"), QString::fromUtf8(c.logName));
    EXPECT_EQ(GetTaskLogName(task, bv, c.logDir), c.expect) << c.name;
  }
  // No task, or one whose file is missing, yields an empty name and not the default log.
  EXPECT_EQ(GetTaskLogName(QString(), bv, groupLogs), QString());
  EXPECT_EQ(GetTaskLogName(dir + QStringLiteral("/missing.buj"), bv, groupLogs), QString());
  // The clock is shared by the whole process, so tests that run later would otherwise still see
  // the fixed time.
  Clock::Reset();
}
