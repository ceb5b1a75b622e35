// A whole backup from a device folder on disk: two storages, nested folders,
// old and new files, names a backup medium cannot hold.
#include "pocketsafe/DeviceBackupRun.h"
#include "pocketsafe/NameRecord.h"
#include "pocketsafe/devices/DeviceContent.h"
#include "pocketsafe/devices/FolderDevices.h"
#include "pocketsafe/devices/PortableDeviceUtils.h"
#include "PathUtils.h"
#include "platform/Volumes.h"

#include "TestEnv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

using namespace bvtest;

namespace {

// Backs up a phone that is an ordinary directory tree and checks the copies on disk. Source files
// are written with chosen times, an ini file names the tree as the device Phone, and the run gets
// the indices of both storages from the refreshed content. The checks cover the date limit,
// compression, kept times and replaced names. A file's time is set after its data, since writing
// would change it again.
void put(const QString &path, const QByteArray &data, qint64 mtime) {
  QDir().mkpath(QFileInfo(path).path());
  writeFile(path, data);
  const utimbuf t{time_t(mtime), time_t(mtime)};
  ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &t), 0) << path.toStdString();
}

TEST(FolderBackup, TwoStoragesWithOldAndNewFilesAndHostileNames) {
  const QString root = newTempDir(QStringLiteral("phone"));
  // Both times are noon UTC, so the local date is the same from UTC-12 to just short of UTC+12,
  // and old stays before the limit of 2020-01-02.
  constexpr qint64 old = 1577880000;   // 2020-01-01
  constexpr qint64 fresh = 1767268800;  // 2026-01-01
  put(root + QStringLiteral("/Internal storage/DCIM/Camera/IMG_0001.jpg"), randomBytes(100000, 1), fresh);
  put(root + QStringLiteral("/Internal storage/DCIM/Camera/IMG_0000.jpg"), randomBytes(1000, 2), old);
  put(root + QStringLiteral("/Internal storage/Documents/Notes/notes.txt"), QByteArray(40000, 'n'), fresh);
  put(root + QStringLiteral("/SD card/Music/Lied über.mp3"), randomBytes(5000, 3), fresh);
  // Names Linux allows and a backup medium does not.
  const QStringList hostile = {QStringLiteral("a\\b.txt"), QStringLiteral("c:d.txt"), QStringLiteral("tab\t.txt"),
                               QString(250, u'x') + QStringLiteral(".txt"), QStringLiteral("..."),
                               QStringLiteral("q?*<>|\".txt")};
  // The long name has 250 + 4 = 254 bytes, which Linux takes; with ".gz" it would be 257, over the
  // limit of 255.
  for (const QString &n : hostile) put(root + QStringLiteral("/SD card/Odd/") + n, n.toUtf8(), fresh);
  const QString ini = newTempDir() + QStringLiteral("/Pocketsafe.ini");
  writeFile(ini, ("[Devices]\nPhone=" + root + "\n").toUtf8());
  const QString sysRoot = newTempDir(QStringLiteral("sys"));
  QDir().mkpath(sysRoot + QStringLiteral("/proc/self"));
  // An empty mount table under a system root of its own keeps the machine's mounts out of the
  // test.
  writeFile(sysRoot + QStringLiteral("/proc/self/mountinfo"), "");
  SetVolumeSystemRoot(sysRoot);

  std::vector<std::unique_ptr<TDeviceBackend>> b;
  b.push_back(std::make_unique<TFolderDeviceBackend>(ini));
  TPortableDeviceManager m(std::move(b));
  TPortableDevice *d = m.GetDeviceByName(QStringLiteral("Phone"));
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(d->Content()->Refresh());
  ASSERT_EQ(d->Content()->RootCount(), 2);

  const QString dest = newTempDir(QStringLiteral("dest"));
  TDeviceBackupRun run(m);
  TDeviceRunOptions o;
  o.DestDir = dest + QStringLiteral("/%device%");
  o.Compress = true;
  o.TimePeriod.Mode = tmNewer;
  o.TimePeriod.Dat1 = 43832;  // 2020-01-02
  run.SetOptions(o);
  ASSERT_TRUE(run.RunSelectedFolders({d->Content()->GetRootObject(0)->Index(), d->Content()->GetRootObject(1)->Index()}));
  SetVolumeSystemRoot(QString());

  const QString base = dest + QStringLiteral("/Phone");
  EXPECT_TRUE(QFileInfo::exists(base + QStringLiteral("/Internal storage/DCIM/Camera/IMG_0001.jpg")));
  EXPECT_FALSE(QFileInfo::exists(base + QStringLiteral("/Internal storage/DCIM/Camera/IMG_0000.jpg")));  // too old
  const QString gz = base + QStringLiteral("/Internal storage/Documents/Notes/notes.txt.gz");
  // Neither the file left out for its age nor the changed names may be logged as errors.
  EXPECT_EQ(run.LogLines().filter(QStringLiteral("***")).size(), 0) << run.LogLines().join(u'\n').toStdString();
  // Qualified because the local variable run hides the function; gzip -t unpacks the copy and
  // verifies its checksum.
  EXPECT_EQ(bvtest::run(QStringLiteral("gzip"), {QStringLiteral("-t"), gz}).exitCode, 0);
  EXPECT_EQ(QFileInfo(gz).lastModified().toSecsSinceEpoch(), fresh);
  // mp3 is on the no-compression list.
  EXPECT_EQ(readFile(base + QStringLiteral("/SD card/Music/Lied über.mp3")), randomBytes(5000, 3));
  // Each odd name is one file in its folder, under a name the medium takes.
  QStringList odd = QDir(base + QStringLiteral("/SD card/Odd")).entryList(QDir::Files | QDir::Hidden);
  // The record of stored names lies in the same folder and QDir::Hidden lists it; being no copy,
  // it would make the count one too many.
  odd.removeAll(QLatin1String(StoredNamesFileName));
  // Fewer files than source names would mean that one copy had replaced another.
  EXPECT_EQ(odd.size(), hostile.size()) << odd.join(u' ').toStdString();
  for (const QString &n : odd) {
    EXPECT_TRUE(IsValidFileName(n)) << n.toStdString();
    EXPECT_LE(n.toUtf8().size(), 255);
  }
}

}  // namespace
