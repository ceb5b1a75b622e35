// Pocketsafe's task files and settings file: the golden task file written and
// read back, keys in their order, values out of range, and a count of
// folders that promises more than the file holds.
#include "pocketsafe/DeviceTask.h"
#include "pocketsafe/PocketsafeSettings.h"

#include "IniFileUtils.h"
#include "TestEnv.h"

#include <QLocale>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace bvtest;

namespace {

const QString GoldenFile = QStringLiteral(BV_TEST_DATA_DIR "/Phone.dbj");
const QDate Today(2026, 3, 10);

// Dates and times in a locale of fixed formats (d/M/yy would read back in
// another century on other days).
class DeviceTaskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FOld = QLocale();
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  }
  void TearDown() override { QLocale::setDefault(FOld); }

 private:
  QLocale FOld;
};

QString Utf16Text(const QByteArray &Bytes) {
  EXPECT_TRUE(Bytes.startsWith("\xFF\xFE")) << "no UTF-16LE byte-order mark";
  QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(Bytes.constData() + 2), (Bytes.size() - 2) / 2);
  // The program's name and version are the build's own.
  static const QRegularExpression info(QStringLiteral("^(Program|Version)=.*$"), QRegularExpression::MultilineOption);
  return text.replace(info, QStringLiteral("\\1=*"));
}

TDeviceTask GoldenTask() {
  TDeviceTask t;
  t.DeviceName = QStringLiteral("My Phone");
  t.Options.DestDir = QStringLiteral("/media/backup/%device%/%date%");
  t.Options.Overwrite = owAll;
  t.Options.ArchiveBit = true;
  t.Options.Compress = true;
  t.Options.ZipCompress = true;
  t.Options.NoCompTypes = QStringLiteral("jpg,mp4,zip");
  t.Options.Filter.SetMode(fmExclude);
  t.Options.Filter.SetFilter(QStringLiteral("*.tmp|thumbs.db"));
  t.Options.TimePeriod.Mode = tmSpan;
  t.Options.TimePeriod.Days = 30;
  t.Options.TimePeriod.DayTime = 0.75;              // 18:00
  t.Options.TimePeriod.Dat1 = DateTimeOfDate(QDate(2026, 1, 15));
  t.Options.TimePeriod.Dat2 = DateTimeOfDate(QDate(2026, 2, 28));
  t.Dirs = {QStringLiteral("Internal storage\\DCIM\\Camera"), QStringLiteral("Internal storage\\Documents"),
            QStringLiteral("SD card\\Music")};
  return t;
}

TEST_F(DeviceTaskTest, WritesTheGoldenFileKeyForKey) {
  const QString file = newTempDir() + QStringLiteral("/Phone.dbj");
  WriteDeviceTask(file, GoldenTask());
  EXPECT_EQ(Utf16Text(readFile(file)), Utf16Text(readFile(GoldenFile)));
}

TEST_F(DeviceTaskTest, ReadsTheGoldenFileBack) {
  TDeviceTask t;
  ReadDeviceTask(GoldenFile, t, Today);
  const TDeviceTask want = GoldenTask();
  EXPECT_EQ(t.DeviceName, want.DeviceName);
  EXPECT_EQ(t.Options.DestDir, want.Options.DestDir);
  EXPECT_EQ(t.Options.Overwrite, owAll);
  EXPECT_TRUE(t.Options.ArchiveBit);
  EXPECT_TRUE(t.Options.Compress);
  EXPECT_TRUE(t.Options.ZipCompress);
  EXPECT_EQ(t.Options.NoCompTypes, QStringLiteral("jpg,mp4,zip"));
  EXPECT_EQ(t.Options.Filter.Mode(), fmExclude);
  EXPECT_FALSE(t.Options.Filter.Regular());
  EXPECT_EQ(t.Options.Filter.Filter(), QStringLiteral("*.tmp|thumbs.db"));
  EXPECT_FALSE(t.Options.Filter.MatchesFilter(QStringLiteral("Thumbs.DB")));  // device names ignore case
  EXPECT_EQ(t.Options.TimePeriod.Mode, tmSpan);
  EXPECT_EQ(t.Options.TimePeriod.Days, 30);
  EXPECT_DOUBLE_EQ(t.Options.TimePeriod.DayTime, 0.75);
  EXPECT_EQ(DateOfDateTime(t.Options.TimePeriod.Dat1), QDate(2026, 1, 15));
  EXPECT_EQ(DateOfDateTime(t.Options.TimePeriod.Dat2), QDate(2026, 2, 28));
  EXPECT_EQ(t.Dirs, want.Dirs);
}

TEST_F(DeviceTaskTest, WithoutFoldersTheCountIsZeroAndNoSectionIsWritten) {
  const QString file = newTempDir() + QStringLiteral("/none.dbj");
  TDeviceTask t = GoldenTask();
  t.Dirs.clear();
  WriteDeviceTask(file, t);
  const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(file);
  EXPECT_EQ(ini.ReadInteger(QStringLiteral("Config"), QStringLiteral("DirCount"), -1), 0);
  EXPECT_FALSE(ini.SectionExists(QStringLiteral("Directories")));
}

TEST_F(DeviceTaskTest, FolderKeysGetThreeDigitsFromTheHundredthOn) {
  EXPECT_EQ(DeviceTaskDirKey(0), QStringLiteral("Dir00"));
  EXPECT_EQ(DeviceTaskDirKey(99), QStringLiteral("Dir99"));
  EXPECT_EQ(DeviceTaskDirKey(100), QStringLiteral("Dir100"));
  const QString file = newTempDir() + QStringLiteral("/many.dbj");
  TDeviceTask t;
  t.DeviceName = QStringLiteral("Cam");
  for (int i = 0; i < 101; ++i) t.Dirs += QStringLiteral("Card\\F%1").arg(i);
  WriteDeviceTask(file, t);
  TDeviceTask back;
  ReadDeviceTask(file, back, Today);
  EXPECT_EQ(back.Dirs, t.Dirs);
}

// A damaged or hostile file: each value out of its range is taken as its
// default, and a count of folders far beyond the keys reads the keys there are.
TEST_F(DeviceTaskTest, ValuesOutOfRangeAndAHugeCountAreTamed) {
  const QString file = newTempDir() + QStringLiteral("/odd.dbj");
  writeFile(file,
            "[Config]\nDeviceName=Cam\nOverwrite=7\nCompress=0\nCompressAsZip=1\nNoCompTypes=#\n"
            "DirCount=2000000000\n[FileFilter]\nFilterMode=9\nFilter=[a\n[TimeSlot]\nTimeMode=9\nDays=-5\n"
            "[Directories]\nDir00=DCIM\nDir05=Lost\n");
  TDeviceTask t;
  t.Options.TimePeriod.Days = 12;
  ReadDeviceTask(file, t, Today);
  EXPECT_EQ(t.Options.Overwrite, owOlder);
  EXPECT_FALSE(t.Options.ZipCompress);  // "as zip" only with compression
  EXPECT_TRUE(t.Options.NoCompTypes.isEmpty());
  EXPECT_EQ(t.Options.Filter.Mode(), fmOff);
  EXPECT_EQ(t.Options.TimePeriod.Mode, tmAll);
  EXPECT_EQ(t.Options.TimePeriod.Days, 12);
  EXPECT_EQ(t.Dirs, (QStringList{"DCIM", "Lost"}));
}

// A folder key missing in the middle (a hand edit, another program) costs
// none of the folders after it; keys from DirCount on and keys of another
// form are not the task's.
TEST_F(DeviceTaskTest, AGapInTheFolderKeysDropsNoFolder) {
  const QString file = newTempDir() + QStringLiteral("/gap.dbj");
  writeFile(file,
            "[Config]\nDeviceName=Cam\nDirCount=3\n[Directories]\nDir02=SD card\\Music\n"
            "Dir00=Internal storage\\DCIM\nDir2=Twice\nDir+1=Plus\nDir03=Beyond\n");
  TDeviceTask t;
  ReadDeviceTask(file, t, Today);
  EXPECT_EQ(t.Dirs, (QStringList{"Internal storage\\DCIM", "SD card\\Music"}));
}

TEST_F(DeviceTaskTest, AnEmptyTypeListKeepsTheCurrentOneAndAnUnreadableDateMeansAll) {
  const QString file = newTempDir() + QStringLiteral("/dates.dbj");
  writeFile(file,
            "[Config]\nDeviceName=Cam\nNoCompTypes=\n[TimeSlot]\nTimeMode=3\nDayTime=07:30\nDateFrom=31.02.2026\n"
            "DateTo=01.03.2026\n");
  TDeviceTask t;
  t.Options.NoCompTypes = QStringLiteral("jpg");
  t.Options.TimePeriod.Dat2 = 1;
  ReadDeviceTask(file, t, Today);
  EXPECT_EQ(t.Options.NoCompTypes, QStringLiteral("jpg"));
  EXPECT_EQ(t.Options.TimePeriod.Mode, tmAll);
  EXPECT_DOUBLE_EQ(t.Options.TimePeriod.DayTime, 7.5 / 24);  // read before the broken date
  EXPECT_EQ(t.Options.TimePeriod.Dat2, 1);                  // not read after it
}

TEST_F(DeviceTaskTest, TheOldMatchAllTextSwitchesTheFilterOff) {
  const QString file = newTempDir() + QStringLiteral("/all.dbj");
  writeFile(file, "[Config]\nDeviceName=Cam\n[FileFilter]\nFilterMode=1\nFilter=*.*\n");
  TDeviceTask t;
  ReadDeviceTask(file, t, Today);
  EXPECT_EQ(t.Options.Filter.Mode(), fmOff);
  EXPECT_EQ(t.Options.Filter.Filter(), QStringLiteral("*"));
}

// Every task names its device: a file that does not (binary junk, another
// program's settings) is damaged, and reading it changes nothing.
TEST_F(DeviceTaskTest, AFileThatNamesNoDeviceIsDamagedAndChangesNothing) {
  const QString dir = newTempDir();
  const QByteArray junk = randomBytes(3000, 9);
  const struct {
    const char *name;
    QByteArray text;
  } cases[] = {{"junk", junk}, {"no device", "[Config]\nDestination=/b\nDirCount=1\n[Directories]\nDir00=DCIM\n"},
               {"a blank device", "[Config]\nDeviceName=  \n"}};
  for (const auto &c : cases) {
    const QString file = dir + u'/' + QString::fromLatin1(c.name) + QStringLiteral(".dbj");
    writeFile(file, c.text);
    TDeviceTask t;
    t.Options.DestDir = QStringLiteral("/kept");
    try {
      ReadDeviceTask(file, t, Today);
      ADD_FAILURE() << c.name << ": read as a task";
    } catch (const EDeviceTaskError &e) {
      EXPECT_EQ(e.Message(), QStringLiteral("The backup task \"%1\" is damaged: it names no portable device").arg(file))
          << c.name;
    }
    EXPECT_EQ(t.Options.DestDir, QStringLiteral("/kept")) << c.name;
    EXPECT_TRUE(t.Dirs.isEmpty()) << c.name;
    EXPECT_EQ(readFile(file), c.text) << c.name;
  }
}

// The settings file keeps what others put there: the device folders the user
// named and the filter dialog's history.
TEST_F(DeviceTaskTest, SavingTheSettingsKeepsDeviceFoldersAndTheFilterHistory) {
  const QString ini = newTempDir() + QStringLiteral("/Pocketsafe.ini");
  writeFile(ini, "[Devices]\nOld Phone=/srv/phone\n[FileFilter]\nHistory0=*.jpg\n[Config]\nNoCompTypes=#\n");
  TPocketsafeSettings s;
  s.Load(ini, Today);
  EXPECT_FALSE(s.HasPosition);
  EXPECT_TRUE(s.Options.NoCompTypes.isEmpty());
  s.Top = 40;
  s.Left = 60;
  s.DestHistory = {QStringLiteral("/media/b"), QStringLiteral("/media/a")};
  s.Save(ini);
  const TUnicodeIniFile back = TUnicodeIniFile::CreateForRead(ini);
  EXPECT_EQ(back.ReadString(QStringLiteral("Devices"), QStringLiteral("Old Phone"), QString()), QStringLiteral("/srv/phone"));
  EXPECT_EQ(back.ReadString(QStringLiteral("FileFilter"), QStringLiteral("History0"), QString()), QStringLiteral("*.jpg"));
  EXPECT_EQ(back.ReadString(QStringLiteral("Config"), QStringLiteral("NoCompTypes"), QString()), QStringLiteral("#"));
  TPocketsafeSettings again;
  again.Load(ini, Today);
  EXPECT_TRUE(again.HasPosition);
  EXPECT_EQ(again.Top, 40);
  EXPECT_EQ(again.DestHistory, s.DestHistory);
}

}  // namespace
