// Task logs and volume-label paths: where a task's log file is found, the
// log-name placeholders, and paths that name a volume by its label, on a
// described machine (USB stick, USB disk, LVM home, NFS share).
#include "suite/TaskLogs.h"

#include "BuConsts.h"
#include "Clock.h"
#include "IniFileUtils.h"
#include "suite/LangUtils.h"
#include "TestEnv.h"
#include "platform/Volumes.h"
#include "platform/WinApiUtils.h"

#include <gtest/gtest.h>

namespace {

// These tests change globals: the volume root, the clock, the log and ini folders and the volume
// callbacks. SetUp saves the two folders before a test touches them, and TearDown puts everything
// back, also after a failed ASSERT.
class TaskLogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Volumes are looked up in a described machine from the source tree, so labels and mount
    // points do not depend on where the test runs.
    SetVolumeSystemRoot(QStringLiteral(BV_SOURCE_DIR) + QStringLiteral("/tests/common/data/volumes/desktop"));
    Clock::SetNow(QDateTime(QDate(2021, 1, 1), QTime(10, 20, 30)));
    savedLogDir = BvSettings.Directories.LogDir;
    savedIniDir = IniDir;
    // Without callbacks no question or error message reaches a test that did not ask for it.
    // TearDown clears them again because the tests install lambdas that refer to their own local
    // variables.
    VolumePathUi() = TVolumePathUi{};
  }
  void TearDown() override {
    SetVolumeSystemRoot(QString());
    Clock::Reset();
    BvSettings.Directories.LogDir = savedLogDir;
    SetIniDir(savedIniDir);
    VolumePathUi() = TVolumePathUi{};
  }
  QString savedLogDir, savedIniDir;
};

}  // namespace

// The date comes from the argument, not from the fixture's clock: the first row expects 07:08:09,
// while the clock stands at 10:20:30.
TEST_F(TaskLogsTest, LogNamePlaceholders) {
  struct Case {
    const char *text;
    QDateTime date;
    const char *dest;
    QString expect;
  };
  const QDateTime newYear(QDate(2021, 1, 1), QTime(7, 8, 9));
  const QDateTime lastDay(QDate(2024, 12, 31), QTime(23, 59, 58));
  // %drive% gives the server and share of a network path and nothing for a local one. %volume%
  // takes the label as the path spells it, "backup stick", but only if such a volume is present;
  // for a plain path it is the label of the volume the path lies on.
  const Case cases[] = {
      {"%DATE%_%Time%.log", newYear, "", "2021-01-01_070809.log"},
      // The year the ISO week belongs to, in both directions.
      {"%yaw%", newYear, "", "2020-53"},
      {"%yaw%", lastDay, "", "2025-01"},
      {"%yam% %year%", lastDay, "", "2024-12 2024"},
      {"%computername%", newYear, "", GetComputerName()},
      {"%username%", newYear, "", GetLoginName()},
      // The destination's own "%" text is not expanded again.
      {"%dest%/log", newYear, "/data/%date%", "/data/%date%/log"},
      {"[%drive%]", newYear, "//server/public/backup", "[//server/public]"},
      {"[%drive%]", newYear, "/data/x", "[]"},
      {"%volume%", newYear, ":backup stick:/b", "backup stick"},
      {"%volume%", newYear, ":Gone:/b", ""},
      {"%volume%", newYear, "/media/anna/Extern/b", "Extern"},
      {"%volume%", newYear, "/mnt/nas/backup", ""},
      {"100% %other% %", newYear, "", "100% %other% %"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ExpandLogNamePlaceholders(QString::fromUtf8(c.text), QString::fromUtf8(c.dest), c.date), c.expect)
        << c.text << " " << c.dest;
}

// A variable that is set is replaced, while an unset one leaves its whole placeholder visible
// instead of an empty folder name. The year comes from the fixture's clock, hence 2021.
TEST_F(TaskLogsTest, VolumePlaceholders) {
  qputenv("BV_TASKLOG_VAR", "from-env");
  qunsetenv("BV_TASKLOG_UNSET");
  EXPECT_EQ(ExpandVolumePlaceholders(QStringLiteral("/b/%VOLUME%/%evar(BV_TASKLOG_VAR)%/%evar(BV_TASKLOG_UNSET)%/%year%"),
                                     QStringLiteral("Stick"), 1),
            QStringLiteral("/b/Stick/from-env/%evar(BV_TASKLOG_UNSET)%/2021"));
  qunsetenv("BV_TASKLOG_VAR");
}

// The name is built from the task file: its base name gives %taskname%, LastBackup the date and
// Destination %dest%. Only a relative result is put under the log folder.
TEST_F(TaskLogsTest, ReadTaskLogNameFindsTheLogOfATask) {
  const QString dir = bvtest::newTempDir();
  BvSettings.Directories.LogDir = dir + QStringLiteral("/logs");
  struct Case {
    const char *name;
    const char *logName;
    const char *lastBackup;
    const char *dest;
    QString expect;
  };
  // In the row with the backup stick %volume% has two meanings. Inside the destination it is the
  // source volume stored under Dir000, "SRC"; in the log name it is the label of the destination's
  // volume, "BACKUP STICK".
  const Case cases[] = {
      {"relative name in the log folder", "%TaskName%-%date%.log", "2020-12-31 22:15", "/data/b",
       dir + QStringLiteral("/logs/Daily Mail-2020-12-31.log")},
      {"a date that cannot be read is now", "%taskname%-%date%.log", "yesterday", "/data/b",
       dir + QStringLiteral("/logs/Daily Mail-2021-01-01.log")},
      {"absolute name", "/var/log/bv-%yaw%.log", "2024-12-31 08:00", "", QStringLiteral("/var/log/bv-2025-01.log")},
      {"in the destination on a volume found by its label", "%dest%/log-%volume%.txt", "2021-01-01 09:00",
       ":backup stick:/Mail/%volume%-%evar(BV_NONE_SET)%",
       QStringLiteral("/media/anna/BACKUP STICK/Mail/SRC-%evar(BV_NONE_SET)%/log-BACKUP STICK.txt")},
      // Left as a volume-label path, never joined to the log folder.
      {"destination volume not there", "%dest%/log.txt", "2021-01-01 09:00", ":Gone:/x",
       QStringLiteral(":Gone:/x/log.txt")},
      {"no log name", "", "2021-01-01 09:00", "/data", QString()},
  };
  for (const Case &c : cases) {
    const QString task = dir + QStringLiteral("/Daily Mail.buj");
    {
      // Every row writes the same task file again. The inner block ends the writer's life before
      // ReadTaskLogName opens the file.
      TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(task, true);
      ini.WriteString(QStringLiteral("Global"), QStringLiteral("LogName"), QString::fromUtf8(c.logName));
      ini.WriteString(QStringLiteral("Global"), QStringLiteral("LastBackup"), QString::fromUtf8(c.lastBackup));
      ini.WriteString(QStringLiteral("Global"), QStringLiteral("Destination"), QString::fromUtf8(c.dest));
      ini.WriteString(QStringLiteral("Dir000"), QStringLiteral("Volume"), QStringLiteral("SRC"));
      ini.UpdateFile();
    }
    EXPECT_EQ(ReadTaskLogName(task), c.expect) << c.name;
  }
  EXPECT_EQ(ReadTaskLogName(dir + QStringLiteral("/missing.buj")), QString());
  EXPECT_EQ(ReadTaskLogName(QString()), QString());
  EXPECT_EQ(ReadTaskLogName(dir), QString());  // a folder is no task file
}

// The log folder setting wins, then the ini folder, then the user's data folder; each is tried
// only when the one before is empty. The result ends in a slash even if the setting has none, so a
// file name can be appended directly.
TEST_F(TaskLogsTest, LogFolder) {
  BvSettings.Directories.LogDir = QStringLiteral("/srv/logs");
  SetIniDir(QStringLiteral("/home/anna/.config/Borvane6/"));
  EXPECT_EQ(GetLogDir(), QStringLiteral("/srv/logs/"));
  BvSettings.Directories.LogDir.clear();
  EXPECT_EQ(GetLogDir(), QStringLiteral("/home/anna/.config/Borvane6/"));
  SetIniDir(QString());
  EXPECT_EQ(GetLogDir(), GetUserAppDataDir());
}

// Path and label are both in-out arguments. When the volume is missing the path stays as it was,
// so it can be tried again later, but the label is cleared.
TEST_F(TaskLogsTest, ResolvingVolumeLabelPaths) {
  struct Case {
    const char *path;
    int result;
    const char *resolved;
    const char *label;
  };
  const Case cases[] = {
      {":backup stick:/Mail/x", vpFound, "/media/anna/BACKUP STICK/Mail/x", "backup stick"},
      {":Extern:", vpFound, "/media/anna/Extern/", "Extern"},
      {":Gone:/Mail", vpNotFound, ":Gone:/Mail", ""},
      {"/data/x", vpNoVolumePath, "/data/x", ""},
      {"", vpNotFound, "", ""},
  };
  for (const Case &c : cases) {
    QString path = QString::fromUtf8(c.path);
    // A leftover value shows that the label is overwritten in every case, also when nothing is
    // found.
    QString label = QStringLiteral("old");
    EXPECT_EQ(ResolveVolumePath(path, label, false), c.result) << c.path;
    EXPECT_EQ(path, QString::fromUtf8(c.resolved)) << c.path;
    EXPECT_EQ(label, QString::fromUtf8(c.label)) << c.path;
    // A plain path counts as available because it names no volume that could be missing; the empty
    // path does not.
    EXPECT_EQ(IsVolumeAvailable(QString::fromUtf8(c.path)), c.result != vpNotFound) << c.path;
    EXPECT_EQ(ExpandVolumePath(QString::fromUtf8(c.path), false), QString::fromUtf8(c.resolved)) << c.path;
  }
}

// Only a path that starts with ":" has a label, so "data:/x" has none. No volume is looked up, as
// the labels here need not exist on the described machine.
TEST_F(TaskLogsTest, LabelOfAVolumeLabelPath) {
  const struct {
    const char *path, *label;
  } cases[] = {
      {":backup stick:/Mail/x", "backup stick"},
      {":Extern:", "Extern"},
      // The label is read like an item quoted with ":", so a doubled one stays.
      {":a::b:/x", "a:b"},
      // Read as ResolveVolumePath reads it: without a closing quote the whole text.
      {":Unclosed/x", ":Unclosed/x"},
      {"/data/x", ""},
      {"data:/x", ""},
      {"", ""},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(ExtractVolumeLabel(QString::fromUtf8(c.path)), QString::fromUtf8(c.label)) << c.path;
    QString label = QStringLiteral("old");
    // The return value says whether there is a label, which is the same as the expected text not
    // being empty.
    EXPECT_EQ(GetVolumeLabelOfPath(QString::fromUtf8(c.path), label), *c.label != 0) << c.path;
    EXPECT_EQ(label, QString::fromUtf8(c.label)) << c.path;
  }
}

TEST_F(TaskLogsTest, AMissingVolumeIsAskedForUntilCancelled) {
  QStringList questions;
  // The answers are yes, yes and no, so three questions are asked: the first try and two retries
  // each fail, and the third answer ends the loop.
  int retries = 2;
  VolumePathUi().AskRetry = [&](const QString &text) {
    questions << text;
    return retries-- > 0;
  };
  QString path = QStringLiteral(":Offsite Disk:/x");
  QString label;
  EXPECT_EQ(ResolveVolumePath(path, label, true), vpNotFound);
  EXPECT_EQ(path, QStringLiteral(":Offsite Disk:/x"));
  ASSERT_EQ(questions.size(), 3);
  EXPECT_EQ(questions[0], QStringLiteral("Volume \"Offsite Disk\" not found!\r\nPlease insert medium!"));
  // Without asking nobody is asked.
  questions.clear();
  // The callback is still installed, so it is the last argument alone that keeps the question
  // away.
  EXPECT_EQ(ResolveVolumePath(path, label, false), vpNotFound);
  EXPECT_TRUE(questions.isEmpty());
}

// A label path becomes a real path and a real path a label path. An empty result means the switch
// was not possible.
TEST_F(TaskLogsTest, SwitchingBetweenTheTwoForms) {
  QStringList errors;
  VolumePathUi().ShowError = [&](const QString &text) { errors << text; };
  struct Case {
    const char *path;
    const char *expect;
    const char *error;
  };
  // Only a local volume without a label is reported, named by its mount point and not by the path
  // given. The network share and the missing volume give an empty result with no message.
  const Case cases[] = {
      {":backup stick:/Mail/x", "/media/anna/BACKUP STICK/Mail/x", ""},
      {"/media/anna/BACKUP STICK/Mail/x", ":BACKUP STICK:/Mail/x", ""},
      {"/media/anna/Extern", ":Extern:/", ""},
      {"/data/backups", ":Daten:/backups", ""},
      {"/home/anna/Documents", "", "No volume name available for /home"},
      {"/mnt/nas/backup", "", ""},
      {":Gone:/x", "", ""},
      {"", "", ""},
  };
  for (const Case &c : cases) {
    // Messages from the row before would otherwise count against this one.
    errors.clear();
    EXPECT_EQ(SwitchVolumePath(QString::fromUtf8(c.path)), QString::fromUtf8(c.expect)) << c.path;
    EXPECT_EQ(errors, *c.error ? QStringList{QString::fromUtf8(c.error)} : QStringList()) << c.path;
  }
}

TEST_F(TaskLogsTest, DriveSubFolders) {
  struct Case {
    const char *id;
    const char *drive;
    const char *expect;
  };
  // Each "?" becomes the drive letter in upper case, and without one the letter is appended: "Lw"
  // with "d:" gives "LwD/". A network path loses its two leading separators and keeps the others
  // as they are. A local path without a drive letter is returned unchanged.
  const Case cases[] = {
      {"Drv?", "c:\\data", "DrvC/"},
      {"Lw", "d:", "LwD/"},
      {"?-?", "e:/x", "E-E/"},
      {"Drv?", "//srv/share/x", "srv/share/x/"},
      {"Drv?", "\\\\srv\\share", "srv\\share/"},
      {"Drv?", "/home/anna", "/home/anna"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(GetDriveDirName(QString::fromUtf8(c.id), QString::fromUtf8(c.drive)), QString::fromUtf8(c.expect))
        << c.id << " " << c.drive;
  // The language is a global that the fixture does not save, so it is restored by hand below.
  // "DE_at" shows that neither case nor region matters for German.
  const QString saved = CurrentLanguage;
  CurrentLanguage = QStringLiteral("DE_at");
  EXPECT_EQ(GetDefaultDriveId(), QStringLiteral("Lw?"));
  CurrentLanguage = QStringLiteral("en");
  EXPECT_EQ(GetDefaultDriveId(), QStringLiteral("Drv?"));
  CurrentLanguage = saved;
}
