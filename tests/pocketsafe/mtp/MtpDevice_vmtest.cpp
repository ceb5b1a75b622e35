// The libmtp backend against a real MTP device. These cases run inside the
// QEMU machine of tests/support/mtp-vm (run-mtp-tests.sh starts it once per
// backend), where a USB MTP device shows the folder MTPTEST_DATA: QEMU's own
// responder (QemuMtp.*) or the gadget stack with umtprd (GadgetMtp.*), whose
// end is an unplug.
#include "pocketsafe/DeviceBackupRun.h"
#include "pocketsafe/devices/DeviceContent.h"
#include "pocketsafe/devices/MtpDevices.h"
#include "pocketsafe/devices/MtpObjectStream.h"
#include "pocketsafe/devices/PortableDeviceUtils.h"

#include "TestEnv.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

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
  while (it.hasNext()) files += QDir(dir).relativeFilePath(it.next());
  files.sort();
  return files;
}

QByteArray readAll(QIODevice &d) {
  QByteArray all, buf(1 << 20, Qt::Uninitialized);
  for (qint64 n; (n = d.read(buf.data(), buf.size())) > 0;) all += buf.left(int(n));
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
  const RunResult diff = bvtest::run(QStringLiteral("diff"), {QStringLiteral("-r"), dataDir(), dest + QStringLiteral("/data")});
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
  }
  TMtpObjectStream::ForcedTransfer = TMtpObjectStream::trBySize;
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

TEST(GadgetMtp, AnUnplugMidCopyEndsWithAClearErrorAndNoPartialFile) {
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
  EXPECT_TRUE(log.contains(QStringLiteral("  *** "))) << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("The device is not connected"))) << log.toStdString();
  EXPECT_EQ(filesBelow(dest), QStringList());  // neither the file nor its temporary file
  // The device is gone: asking it fails at once instead of hanging.
  EXPECT_THROW(m->SelectedDevice()->DeviceName(), EOleSysError);
}

}  // namespace
