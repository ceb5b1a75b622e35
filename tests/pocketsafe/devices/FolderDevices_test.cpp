// The device-folder backend under the device wrapper: which folders count as
// devices, their storages and object tree, and that an object id never leads
// outside its device.
#include "pocketsafe/devices/DeviceContent.h"
#include "pocketsafe/devices/FolderDevices.h"
#include "pocketsafe/devices/PortableDeviceUtils.h"
#include "platform/Volumes.h"

#include "FileNameCodec.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QMap>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace bvtest;

namespace {

void touch(const QString &path, const QByteArray &data = "x") {
  QDir().mkpath(QFileInfo(path).path());
  writeFile(path, data);
}

class FolderDevicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = newTempDir(QStringLiteral("dev"));
    phone = root + QStringLiteral("/phone");
    touch(phone + QStringLiteral("/Internal storage/DCIM/Camera/IMG_0001.jpg"), "jpeg");
    touch(phone + QStringLiteral("/Internal storage/Documents/Änderung.txt"), "text");
    touch(phone + QStringLiteral("/SD card/Music/song.mp3"), "mp3");
    ini = root + QStringLiteral("/Pocketsafe.ini");
    writeFile(ini, ("[Devices]\nMy Phone=" + phone + "\n").toUtf8());
    // No mounts and no gvfs unless a test makes them.
    sysRoot = newTempDir(QStringLiteral("sys"));
    QDir().mkpath(sysRoot + QStringLiteral("/proc/self"));
    writeFile(sysRoot + QStringLiteral("/proc/self/mountinfo"), "");
    SetVolumeSystemRoot(sysRoot);
    runtime = std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", newTempDir(QStringLiteral("run")));
  }
  void TearDown() override { SetVolumeSystemRoot(QString()); }

  std::unique_ptr<TPortableDeviceManager> manager() {
    std::vector<std::unique_ptr<TDeviceBackend>> b;
    b.push_back(std::make_unique<TFolderDeviceBackend>(ini));
    return std::make_unique<TPortableDeviceManager>(std::move(b));
  }

  QString root, phone, ini, sysRoot;
  std::unique_ptr<ScopedEnv> runtime;
};

TEST_F(FolderDevicesTest, FindsNamedFoldersGvfsAndFuseMountsAndCameraCardsOnceEach) {
  const QString gvfs = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/gvfs/mtp:host=Google_Pixel_7_2A1%20B");
  touch(gvfs + QStringLiteral("/Internal shared storage/a.txt"));
  QDir().mkpath(qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/gvfs/smb-share:server=x"));
  const QString fuse = root + QStringLiteral("/jmtp");
  touch(fuse + QStringLiteral("/Phone/b.txt"));
  const QString card = root + QStringLiteral("/media/CARD");
  touch(card + QStringLiteral("/DCIM/100CANON/IMG_1.JPG"));
  const QString stick = root + QStringLiteral("/media/STICK");
  touch(stick + QStringLiteral("/notes.txt"));
  writeFile(sysRoot + QStringLiteral("/proc/self/mountinfo"),
            ("30 1 0:40 / " + fuse + " rw - fuse.jmtpfs jmtpfs rw\n"
             "31 1 8:17 / " + card + " rw - vfat /dev/sdb1 rw\n"
             "32 1 8:33 / " + stick + " rw - vfat /dev/sdc1 rw\n"
             "33 1 0:41 / " + phone + " rw - fuse.simple-mtpfs simple-mtpfs rw\n")
                .toUtf8());

  const QVector<TFolderDevice> found = TFolderDeviceBackend(ini).FindDevices();
  ASSERT_EQ(found.size(), 4);
  EXPECT_EQ(found[0].Name, QStringLiteral("My Phone"));
  EXPECT_EQ(found[0].Root, phone);  // named first; its FUSE mount is not listed again
  EXPECT_EQ(found[1].Name, QStringLiteral("Google Pixel 7 2A1 B"));
  EXPECT_EQ(found[2].Root, fuse);
  EXPECT_EQ(found[3].Root, card);
  EXPECT_TRUE(found[3].Card);
  EXPECT_EQ(found[3].Name, QStringLiteral("CARD"));  // no label known: the mount's name
}

TEST_F(FolderDevicesTest, StoragesAreTheSubfoldersAndPathsAreMadeOfDisplayNames) {
  auto m = manager();
  ASSERT_EQ(m->DeviceCount(), 1);
  TPortableDevice *d = m->GetDeviceByName(QStringLiteral("my phone"));  // any case
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->DeviceName(), QStringLiteral("My Phone"));
  TPortableDeviceContent *c = d->Content();
  QVector<int> seen;
  EXPECT_TRUE(c->Refresh([&](int i, const QString &) { seen.append(i); }));
  EXPECT_EQ(seen.size(), c->ObjectCount());
  EXPECT_EQ(c->RootCount(), 2);
  EXPECT_EQ(c->FolderCount(), 4);
  EXPECT_EQ(c->GetRootObject(0)->DisplayName(), QStringLiteral("Internal storage"));
  EXPECT_EQ(c->GetRootObject(0)->ObjectType(), otRoot);
  EXPECT_EQ(c->DeviceObject()->ObjectType(), otDevice);

  TPortableDeviceObject *cam = c->GetObjectByPath(QStringLiteral("internal storage\\DCIM\\camera"));
  ASSERT_NE(cam, nullptr);
  EXPECT_EQ(cam->Path(), QStringLiteral("Internal storage\\DCIM\\Camera"));
  EXPECT_EQ(cam->ObjectID(), QStringLiteral("Internal storage/DCIM/Camera"));
  EXPECT_EQ(cam->Level(), 3);
  ASSERT_EQ(cam->ChildCount(), 1);
  const TPortableDeviceObject *img = cam->GetChild(0);
  EXPECT_EQ(img->ObjectType(), otFile);
  EXPECT_EQ(img->ContentType(), ctImage);
  EXPECT_EQ(img->Size(), 4);
  EXPECT_EQ(img->AddNameExtension(QStringLiteral("IMG_0001")), QStringLiteral("IMG_0001.jpg"));
  EXPECT_EQ(img->AddNameExtension(QStringLiteral("IMG_0001.JPG")), QStringLiteral("IMG_0001.JPG"));
  // The path found back is the same object: a saved choice finds its folder again.
  EXPECT_EQ(c->GetObjectIndexByPath(c->GetObjectByPath(QStringLiteral("Internal storage\\Documents"))->Path()),
            c->GetObjectByPath(QStringLiteral("Internal storage\\Documents"))->Index());
  EXPECT_EQ(c->GetObjectByPath(QStringLiteral("SD card"))->ObjectType(), otRoot);
  for (const char *bad : {"", "\\Internal storage", "C:\\Internal storage", "Internal storage\\nothing"})
    EXPECT_EQ(c->GetObjectByPath(QString::fromUtf8(bad)), nullptr) << bad;
  EXPECT_EQ(c->GetObjectByPath(QStringLiteral("Internal storage\\Documents"))->GetChild(0)->DisplayName(),
            QStringLiteral("Änderung.txt"));
}

TEST_F(FolderDevicesTest, AnIdNeverLeadsOutsideTheDevice) {
  touch(root + QStringLiteral("/secret.txt"), "secret");
  QDir().mkpath(root + QStringLiteral("/outside"));
  touch(root + QStringLiteral("/outside/x.txt"));
  ASSERT_EQ(::symlink(QFile::encodeName(root + QStringLiteral("/outside")).constData(),
                      QFile::encodeName(phone + QStringLiteral("/SD card/link")).constData()),
            0);
  HRESULT r = 0;
  TFolderDeviceBackend backend(ini);
  auto conn = backend.Open(QStringLiteral("folder:") + phone, r);
  ASSERT_TRUE(conn);
  std::shared_ptr<QIODevice> s;
  quint32 buf = 0;
  for (const char *id : {"../secret.txt", "SD card/../../secret.txt", "SD card//Music", "./SD card", "SD card/."}) {
    EXPECT_LT(conn->OpenStream(QString::fromUtf8(id), s, buf), 0) << id;
    TDeviceObjectInfo info;
    EXPECT_LT(conn->ReadObject(QString::fromUtf8(id), info), 0) << id;
  }
  QVector<TDeviceObjectInfo> children;
  ASSERT_EQ(conn->ListChildren(QStringLiteral("SD card"), children), 0);
  // A link to a folder is named as what it is, never entered.
  for (const TDeviceObjectInfo &c : children)
    if (c.Name == QLatin1String("link")) EXPECT_EQ(c.Fault, efFolderLink);
  EXPECT_LT(conn->ListChildren(QStringLiteral("SD card/link"), children), 0);
  // Only devices found by the last look can be opened.
  EXPECT_FALSE(backend.Open(QStringLiteral("folder:") + root, r));
  EXPECT_LT(r, 0);
}

// Names are bytes: one that is not UTF-8 is listed and read like any other.
// Entries that are no files are listed with what they are.
TEST_F(FolderDevicesTest, EveryEntryIsListedWithWhatItIs) {
  const QByteArray music = QFile::encodeName(phone + QStringLiteral("/SD card/Music/"));
  const QByteArray latin1 = music + "caf\xe9.mp3";
  writeFile(QFile::decodeName(music) + QStringLiteral("x"), "x");
  ASSERT_EQ(::rename((music + "x").constData(), latin1.constData()), 0);
  ASSERT_EQ(::symlink("nowhere", (music + "dangling").constData()), 0);
  ASSERT_EQ(::symlink("song.mp3", (music + "alias.mp3").constData()), 0);
  ASSERT_EQ(::symlink("self", (music + "self").constData()), 0);
  ASSERT_EQ(::symlink("ping", (music + "pong").constData()), 0);
  ASSERT_EQ(::symlink("pong", (music + "ping").constData()), 0);
  ASSERT_EQ(::mkfifo((music + "pipe").constData(), 0600), 0);
  HRESULT r = 0;
  TFolderDeviceBackend backend(ini);
  auto conn = backend.Open(QStringLiteral("folder:") + phone, r);
  ASSERT_TRUE(conn);
  QVector<TDeviceObjectInfo> children;
  ASSERT_EQ(conn->ListChildren(QStringLiteral("SD card/Music"), children), 0);
  QMap<QString, TDeviceObjectInfo> byName;
  for (const TDeviceObjectInfo &c : children) byName.insert(c.Name, c);
  const QString cafe = DecodeFileName(QByteArray("caf\xe9.mp3"));
  ASSERT_TRUE(byName.contains(cafe));
  EXPECT_EQ(byName[cafe].Fault, efNone);
  EXPECT_EQ(byName[cafe].Content, ctAudio);
  EXPECT_EQ(byName[QStringLiteral("alias.mp3")].Fault, efNone);  // a link to a file stands for the file
  EXPECT_EQ(byName[QStringLiteral("dangling")].Fault, efDanglingLink);
  for (const char *loop : {"self", "ping", "pong"}) EXPECT_EQ(byName[QString::fromLatin1(loop)].Fault, efLinkLoop) << loop;
  EXPECT_EQ(byName[QStringLiteral("pipe")].Fault, efSpecial);
  EXPECT_EQ(byName[QStringLiteral("pipe")].Content, ctUnknown);
  std::shared_ptr<QIODevice> s;
  quint32 buf = 0;
  ASSERT_EQ(conn->OpenStream(byName[cafe].Id, s, buf), 0);
  EXPECT_EQ(s->readAll(), QByteArray("x"));
  // A pipe is never opened for reading: nobody would write to it.
  EXPECT_LT(conn->OpenStream(byName[QStringLiteral("pipe")].Id, s, buf), 0);
  // Qt's own removal of the test folder would stumble over the name.
  ::unlink(latin1.constData());
}

TEST_F(FolderDevicesTest, TheOpenDeviceStaysValidAcrossARefreshAndWhileInUse) {
  auto m = manager();
  TPortableDevice *d = m->GetDevice(0);
  ASSERT_NE(d, nullptr);
  const QString id = d->DeviceID();
  EXPECT_TRUE(m->Refresh());
  EXPECT_EQ(m->SelectedDevice(), d);  // still listed: the same object
  EXPECT_EQ(m->GetDeviceByID(id), d);
  {
    TDeviceUse use(*m);
    EXPECT_FALSE(m->Refresh());
    EXPECT_EQ(m->GetDevice(-1), nullptr);
    EXPECT_EQ(m->SelectedDevice(), d);  // a run holds it: not closed
    EXPECT_EQ(m->GetDeviceByID(id), d);
  }
  EXPECT_EQ(m->GetDevice(-1), nullptr);
  EXPECT_EQ(m->SelectedDevice(), nullptr);
  // A device that went away is closed by the next look at the list.
  m->GetDevice(0);
  QDir(phone).removeRecursively();
  EXPECT_TRUE(m->Refresh());
  EXPECT_EQ(m->DeviceCount(), 0);
  EXPECT_EQ(m->SelectedDevice(), nullptr);
}

// A file system that goes away while its mount point stays (a lazy unmount,
// a FUSE mount that ends) leaves another folder in the device's place: the
// device is no longer connected, whether it was mounted at the device's
// folder or at one of its storages. A folder deleted below a storage costs
// only its own files. Mounting needs root (CI runs as root).
TEST_F(FolderDevicesTest, AFileSystemGoneFromUnderItsMountPointIsADeviceThatWent) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a file system needs root";
  for (const char *at : {"", "/SD card"}) {
    SCOPED_TRACE(at);
    // A device folder of its own, empty where the file system is mounted.
    const QString device = newTempDir(QStringLiteral("mounted"));
    const QString mountPoint = device + QString::fromLatin1(at);
    QDir().mkpath(mountPoint);
    if (run(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("none"), mountPoint})
            .exitCode != 0)
      GTEST_SKIP() << "tmpfs cannot be mounted here";
    touch(device + QStringLiteral("/SD card/Music/song.mp3"), "mp3");
    touch(device + QStringLiteral("/Internal storage/Documents/Old/old.txt"), "old");
    writeFile(ini, ("[Devices]\nMounted=" + device + "\n").toUtf8());
    auto m = manager();
    TPortableDevice *d = m->GetDeviceByName(QStringLiteral("Mounted"));
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->Content()->Refresh());
    TDeviceConnection &c = d->Connection();
    TDeviceObjectInfo info;
    ASSERT_EQ(c.ReadObject(QStringLiteral("SD card/Music/song.mp3"), info), 0);
    // Deleted on the device: that folder's file is missed, nothing more.
    ASSERT_TRUE(QDir(device + QStringLiteral("/Internal storage/Documents/Old")).removeRecursively());
    EXPECT_EQ(DeviceErrorCode(c.ReadObject(QStringLiteral("Internal storage/Documents/Old/old.txt"), info)),
              ERROR_FILE_NOT_FOUND_CODE);
    ASSERT_EQ(run(QStringLiteral("umount"), {QStringLiteral("-l"), mountPoint}).exitCode, 0);
    EXPECT_EQ(DeviceErrorCode(c.ReadObject(QStringLiteral("SD card/Music/song.mp3"), info)),
              ERROR_DEVICE_NOT_CONNECTED_CODE);
    std::shared_ptr<QIODevice> s;
    quint32 buf = 0;
    EXPECT_EQ(DeviceErrorCode(c.OpenStream(QStringLiteral("SD card/Music/song.mp3"), s, buf)),
              ERROR_DEVICE_NOT_CONNECTED_CODE);
    QVector<TDeviceObjectInfo> children;
    EXPECT_EQ(DeviceErrorCode(c.ListChildren(QStringLiteral("SD card/Music"), children)),
              ERROR_DEVICE_NOT_CONNECTED_CODE);
    // Files in the folder left in its place are not the device's either.
    touch(device + QStringLiteral("/SD card/Music/song.mp3"), "another");
    EXPECT_EQ(DeviceErrorCode(c.ReadObject(QStringLiteral("SD card/Music/song.mp3"), info)),
              ERROR_DEVICE_NOT_CONNECTED_CODE);
    TDeviceProperties p;
    EXPECT_EQ(DeviceErrorCode(c.ReadProperties(p)), *at ? 0 : ERROR_DEVICE_NOT_CONNECTED_CODE);
  }
}

TEST_F(FolderDevicesTest, GvfsNamesAreReadable) {
  EXPECT_EQ(TFolderDeviceBackend::GvfsDeviceName(QStringLiteral("mtp:host=SAMSUNG_SAMSUNG_Android_R58M")),
            QStringLiteral("SAMSUNG SAMSUNG Android R58M"));
  EXPECT_EQ(TFolderDeviceBackend::GvfsDeviceName(QStringLiteral("smb-share:server=x")), QString());
  EXPECT_TRUE(TFolderDeviceBackend::IsFuseMtpType(QStringLiteral("fuse.go-mtpfs")));
  EXPECT_FALSE(TFolderDeviceBackend::IsFuseMtpType(QStringLiteral("fuse.sshfs")));
}

}  // namespace
