// The libmtp backend against a real MTP device. These cases run inside the
// QEMU machine of tests/support/mtp-vm (run-mtp-tests.sh starts it once per
// backend), where a USB MTP device shows the folder MTPTEST_DATA: QEMU's own
// responder (QemuMtp.*) or the gadget stack with umtprd (GadgetMtp.*), whose
// end is an unplug.
#include "pocketsafe/DeviceBackupRun.h"
#include "pocketsafe/DeviceNames.h"
#include "pocketsafe/DeviceTask.h"
#include "pocketsafe/devices/DeviceContent.h"
#include "pocketsafe/devices/MtpDevices.h"
#include "pocketsafe/devices/MtpObjectStream.h"
#include "pocketsafe/devices/PortableDeviceUtils.h"
#include "files/DeviceStream.h"

#include "TestEnv.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

using namespace bvtest;

namespace {

QString dataDir() { return qEnvironmentVariable("MTPTEST_DATA"); }

std::unique_ptr<TPortableDeviceManager> mtpManager() {
  std::vector<std::unique_ptr<TDeviceBackend>> b;
  b.push_back(std::make_unique<TMtpDeviceBackend>());
  return std::make_unique<TPortableDeviceManager>(std::move(b));
}

// The one storage of the device, its tree read.
TPortableDeviceObject *openStorage(TPortableDeviceManager &m) {
  if (m.DeviceCount() != 1) return nullptr;
  TPortableDevice *d = m.GetDevice(0);
  if (!d) return nullptr;
  d->Content()->Refresh();
  return d->Content()->GetRootObject(0);
}

QStringList filesBelow(const QString &dir) {
  QStringList files;
  QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext())
    if (const QString f = it.next(); it.fileName() != QLatin1String(StoredNamesFileName))
      files += QDir(dir).relativeFilePath(f);
  files.sort();
  return files;
}

QByteArray readAll(QIODevice &d) {
  QByteArray all, buf(1 << 20, Qt::Uninitialized);
  for (qint64 n; (n = d.read(buf.data(), buf.size())) > 0;) all += buf.left(int(n));
  return all;
}

// The stream's data taken as it lends it, as the copy threads take it.
QByteArray lendAll(const std::shared_ptr<QIODevice> &d) {
  TIODeviceStream s(d);
  EXPECT_TRUE(s.CanLend());
  QByteArray all;
  const char *data = nullptr;
  for (qint64 n; (n = s.Lend(data, 1 << 20)) > 0;) all.append(data, int(n));
  return all;
}

TEST(QemuMtp, ListsTheDeviceWithItsPropertiesAndStorage) {
  ASSERT_FALSE(dataDir().isEmpty()) << "run inside the MTP machine (run-mtp-tests.sh)";
  auto m = mtpManager();
  ASSERT_EQ(m->DeviceCount(), 1);
  EXPECT_TRUE(m->DeviceList()[0].DeviceID.startsWith(QStringLiteral("mtp:usb:")));
  TPortableDevice *d = m->GetDevice(0);
  ASSERT_NE(d, nullptr);
  EXPECT_FALSE(d->DeviceName().isEmpty());
  EXPECT_FALSE(d->Manufacturer().isEmpty());
  EXPECT_EQ(d->Protocol(), QStringLiteral("MTP"));
  d->Content()->Refresh();
  ASSERT_EQ(d->Content()->RootCount(), 1);
  EXPECT_EQ(d->Content()->GetRootObject(0)->DisplayName(), QStringLiteral("data"));
  // A second look at the list keeps the open device.
  EXPECT_TRUE(m->Refresh());
  EXPECT_EQ(m->SelectedDevice(), d);
}

TEST(QemuMtp, WalksNestedFoldersAndNonAsciiNames) {
  auto m = mtpManager();
  TPortableDeviceObject *storage = openStorage(*m);
  ASSERT_NE(storage, nullptr);
  TPortableDeviceContent *c = m->SelectedDevice()->Content();
  const TPortableDeviceObject *song = c->GetObjectByPath(QStringLiteral("data\\Music\\Ärzte\\Lied über.mp3"));
  ASSERT_NE(song, nullptr);
  EXPECT_EQ(song->ObjectType(), otFile);
  EXPECT_EQ(song->Size(), QFileInfo(dataDir() + QStringLiteral("/Music/Ärzte/Lied über.mp3")).size());
  EXPECT_EQ(song->Path(), QStringLiteral("data\\Music\\Ärzte\\Lied über.mp3"));
  const TPortableDeviceObject *deep = c->GetObjectByPath(QStringLiteral("data\\Documents\\a\\b\\c"));
  ASSERT_NE(deep, nullptr);
  EXPECT_EQ(deep->ObjectType(), otFolder);
  EXPECT_EQ(deep->ChildCount(), 1);
  const TPortableDeviceObject *empty = c->GetObjectByPath(QStringLiteral("data\\Empty"));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->ChildCount(), 0);
  int files = 0;
  for (int i = 0; i < c->ObjectCount(); ++i) files += c->GetObject(i)->ObjectType() == otFile;
  EXPECT_EQ(files, filesBelow(dataDir()).size());
  EXPECT_TRUE(c->ErrorObjects().IsEmpty());
}

TEST(QemuMtp, CopiesTheTreeByteIdenticalWithItsTimes) {
  auto m = mtpManager();
  TPortableDeviceObject *storage = openStorage(*m);
  ASSERT_NE(storage, nullptr);
  const QString dest = newTempDir(QStringLiteral("dest"));
  TDeviceBackupRun run(*m);
  TDeviceRunOptions o;
  o.DestDir = dest;
  run.SetOptions(o);
  ASSERT_TRUE(run.RunSelectedFolders({storage->Index()}));
  EXPECT_FALSE(run.LogLines().join(u'\n').contains(QStringLiteral("***"))) << run.LogLines().join(u'\n').toStdString();
  // The records of the names given are the backup's own.
  const RunResult diff =
      bvtest::run(QStringLiteral("diff"), {QStringLiteral("-r"), QStringLiteral("-x"),
                                           QLatin1String(StoredNamesFileName), dataDir(), dest + QStringLiteral("/data")});
  EXPECT_EQ(diff.exitCode, 0) << diff.out.toStdString();
  for (const QString &f : filesBelow(dataDir()))
    EXPECT_EQ(QFileInfo(dest + QStringLiteral("/data/") + f).lastModified().toSecsSinceEpoch(),
              QFileInfo(dataDir() + u'/' + f).lastModified().toSecsSinceEpoch())
        << f.toStdString();
  EXPECT_TRUE(QFileInfo(dest + QStringLiteral("/data/Empty")).isDir());

  // Compressed, each file by itself, straight from the device.
  o.Compress = true;
  o.DestDir = newTempDir(QStringLiteral("gz"));
  run.SetOptions(o);
  ASSERT_TRUE(run.RunSelectedFolders({storage->Index()}));
  const QString gz = o.DestDir + QStringLiteral("/data/big.bin.gz");
  EXPECT_EQ(bvtest::run(QStringLiteral("gzip"), {QStringLiteral("-t"), gz}).exitCode, 0);
  EXPECT_EQ(bvtest::run(QStringLiteral("cmp"), {QStringLiteral("-"), dataDir() + QStringLiteral("/big.bin")},
                        bvtest::run(QStringLiteral("gzip"), {QStringLiteral("-dc"), gz}).out)
                .exitCode,
            0);
}

TEST(QemuMtp, LargeObjectsComeAlikeInChunksAndInOneTransfer) {
  auto m = mtpManager();
  ASSERT_NE(openStorage(*m), nullptr);
  const TPortableDeviceObject *big = m->SelectedDevice()->Content()->GetObjectByPath(QStringLiteral("data\\big.bin"));
  ASSERT_NE(big, nullptr);
  const QByteArray want = readFile(dataDir() + QStringLiteral("/big.bin"));
  ASSERT_GT(want.size(), 2 * TMtpObjectStream::ChunkSize);
  for (auto t : {TMtpObjectStream::trChunks, TMtpObjectStream::trWhole}) {
    TMtpObjectStream::ForcedTransfer = t;
    TFileStreamData s;
    ASSERT_EQ(big->GetFileStream(s), 0);
    EXPECT_EQ(readAll(*s.FileStream), want) << t;
    TFileStreamData lent;
    ASSERT_EQ(big->GetFileStream(lent), 0);
    EXPECT_EQ(lendAll(lent.FileStream), want) << t;
  }
  TMtpObjectStream::ForcedTransfer = TMtpObjectStream::trBySize;
}

// The built program, as a schedule starts it in a session without a display:
// it finds the phone through libmtp by its name and copies what the task says.
TEST(QemuMtp, TheProgramRunsATaskOfThePhoneUnattended) {
  QString device;
  {
    // Only the name: the program opens the device itself, once this has let go.
    auto m = mtpManager();
    ASSERT_EQ(m->DeviceCount(), 1);
    device = m->DeviceList()[0].FriendlyName;
  }
  const QString home = newTempDir(QStringLiteral("home"));
  const QString dest = home + QStringLiteral("/Backup");
  TDeviceTask task;
  task.DeviceName = device.toUpper();  // names match without regard to case
  task.Options.DestDir = dest + QStringLiteral("/%device%");
  task.Dirs = {QStringLiteral("data\\Music"), QStringLiteral("data\\DCIM")};
  QDir().mkpath(home + QStringLiteral("/Documents/Borvane"));
  WriteDeviceTask(home + QStringLiteral("/Documents/Borvane/Phone.dbj"), task);

  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), home);
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
  env.remove(QStringLiteral("DISPLAY"));
  env.remove(QStringLiteral("WAYLAND_DISPLAY"));
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(BV_BIN_DIR "/Pocketsafe"), {QStringLiteral("Phone"), QStringLiteral("/f"), QStringLiteral("/c")});
  ASSERT_TRUE(p.waitForFinished(600000)) << "Pocketsafe did not end";
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();

  const QString copies = dest + u'/' + SafeDeviceName(device);
  EXPECT_EQ(filesBelow(copies), (QStringList{"data/DCIM/Camera/IMG_0001.jpg", "data/Music/Ärzte/Lied über.mp3"}));
  for (const char *f : {"/DCIM/Camera/IMG_0001.jpg", "/Music/Ärzte/Lied über.mp3"})
    EXPECT_EQ(bvtest::run(QStringLiteral("cmp"), {dataDir() + QString::fromUtf8(f), copies + QStringLiteral("/data") + QString::fromUtf8(f)})
                  .exitCode,
              0)
        << f;
  const QString log = QString::fromUtf8(readFile(home + QStringLiteral("/.config/Borvane6/db-Phone.log")));
  EXPECT_TRUE(log.contains(QStringLiteral("  Selected: ") + device)) << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("==> Backup finished: "))) << log.toStdString();
  EXPECT_FALSE(log.contains(QStringLiteral("***"))) << log.toStdString();
}

// The pid of the running umtprd (the gadget's responder).
qint64 responderPid() {
  for (const QString &p : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    bool ok = false;
    const qint64 pid = p.toLongLong(&ok);
    if (ok && readFile(QStringLiteral("/proc/") + p + QStringLiteral("/comm")).trimmed() == "umtprd") return pid;
  }
  return -1;
}

// The first sign of the unplug ends the run: one line for it, no line per
// file, nothing half copied.
TEST(GadgetMtp, AnUnplugMidCopyEndsTheRunWithOneLineAndNoPartialFile) {
  auto m = mtpManager();
  TPortableDeviceObject *storage = openStorage(*m);
  ASSERT_NE(storage, nullptr);
  const qint64 pid = responderPid();
  ASSERT_GT(pid, 0);
  const QString dest = newTempDir(QStringLiteral("dest"));
  TDeviceBackupRun run(*m);
  TDeviceRunOptions o;
  o.DestDir = dest;
  o.Filter.SetMode(fmInclude);
  o.Filter.SetFilter(QStringLiteral("huge.bin"));
  run.SetOptions(o);
  bool unplugged = false;
  QObject::connect(&run, &TDeviceBackupRun::Progress, [&](qint64 done, qint64) {
    if (!unplugged && done >= 2 * TMtpObjectStream::ChunkSize) {
      unplugged = true;
      ::kill(pid_t(pid), SIGKILL);
    }
  });
  ASSERT_TRUE(run.RunSelectedFolders({storage->Index()}));
  const QString log = run.LogLines().join(u'\n');
  EXPECT_TRUE(unplugged) << log.toStdString();
  EXPECT_TRUE(run.DeviceGone());
  EXPECT_EQ(run.LogLines().filter(QStringLiteral("***")),
            QStringList{QStringLiteral("  *** The device is no longer connected: the backup ends with no file copied "
                                       "and 1 file not copied")})
      << log.toStdString();
  EXPECT_EQ(filesBelow(dest), QStringList());  // neither the file nor its temporary file
  // The device is gone: asking it fails at once instead of hanging.
  EXPECT_THROW(m->SelectedDevice()->DeviceName(), EOleSysError);
}

}  // namespace
