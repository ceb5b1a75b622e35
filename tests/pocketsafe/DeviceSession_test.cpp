// Pocketsafe's work without its window over a device in memory: the device
// list and its log, the running count while a device is read, finding a
// task's device and folders, and how an unattended run ends.
#include "pocketsafe/DeviceBackupRun.h"
#include "pocketsafe/DeviceSession.h"

#include "FakeDevice.h"
#include "TestEnv.h"

#include "pocketsafe/devices/DeviceContent.h"
#include "pocketsafe/devices/PortableDeviceUtils.h"

#include <gtest/gtest.h>

using namespace bvtest;

namespace {

// Drives a device session from its device list to a finished run, against a phone whose contents
// and faults the test holds in state. The fake backend, its connections and its streams share that
// state, so a fault switched on after SetUp takes effect at the next call. A test that needs the
// device calls ReadDeviceList first, then either SelectDevice and ScanDevice or the task calls,
// and judges the outcome by return values and log lines.
class Session : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<std::unique_ptr<TDeviceBackend>> b;
    b.push_back(std::make_unique<TFakeBackend>(state));
    session = std::make_unique<TDeviceSession>(std::make_unique<TPortableDeviceManager>(std::move(b)));
    QObject::connect(session.get(), &TDeviceSession::LastLineReplaced,
                     [this](const QString &Line) { replaced += Line.trimmed(); });
  }
  // One storage with two folders: DCIM holds a photo of 3000 bytes, Music is empty. Objects hang
  // together by parent id alone, so s1 must name DeviceObjectId or a scan from the top would not
  // reach it.
  void fillCamera() {
    state->Add("s1", DeviceObjectId, "Internal storage", ctFunctionalObject);
    state->Add("f1", "s1", "DCIM", ctFolder);
    state->Add("p1", "f1", "photo.jpg", ctImage, randomBytes(3000, 1));
    state->Add("f2", "s1", "Music", ctFolder);
  }
  QString log() const { return session->LogLines().join(u'\n'); }

  std::shared_ptr<TFakeDeviceState> state = std::make_shared<TFakeDeviceState>();
  std::unique_ptr<TDeviceSession> session;
  QStringList replaced;
};

TEST_F(Session, NoDeviceIsSaidSo) {
  state->Gone = true;
  EXPECT_EQ(session->ReadDeviceList(QStringLiteral("Pocketsafe")), 0);
  EXPECT_EQ(session->LogLines(),
            (QStringList{"Pocketsafe", "  Loading device list", "    No portable device found"}));
}

// 25 objects in all: the count line shows 0, 10, 20 and finally 25.
TEST_F(Session, TheObjectCountMovesWhileADeviceIsRead) {
  state->Add("s1", DeviceObjectId, "Card", ctFunctionalObject);
  // The device object and the storage count as objects too, 2 + 23 = 25, but not as directories,
  // so the log ends with 23 of those.
  for (int i = 0; i < 23; ++i) state->Add(QStringLiteral("o%1").arg(i), "s1", QStringLiteral("f%1").arg(i), ctFolder);
  EXPECT_EQ(session->ReadDeviceList(QString()), 1);
  ASSERT_NE(session->SelectDevice(0), nullptr);
  EXPECT_TRUE(session->ScanDevice());
  EXPECT_EQ(replaced, (QStringList{"0 objects found", "10 objects found", "20 objects found", "25 objects found"}));
  EXPECT_TRUE(log().endsWith(QStringLiteral("    25 objects found\n    23 directories found"))) << log().toStdString();
}

TEST_F(Session, AFolderThatCannotBeListedIsNamedInTheLog) {
  fillCamera();
  // Only listing the folder's children fails; the folder itself is still found, so the log can
  // name it and the scan still succeeds.
  state->Find("f2")->ListFails = true;
  session->ReadDeviceList(QString());
  session->SelectDevice(0);
  EXPECT_TRUE(session->ScanDevice());
  EXPECT_TRUE(log().contains(QStringLiteral("* Errors occurred when reading the directory structure:\n"
                                            "    Object \"f2\" (Music): Access is denied")))
      << log().toStdString();
}

TEST_F(Session, ADeviceThatIsNotConnectedIsAskedForThenGivenUp) {
  fillCamera();
  state->Gone = true;
  session->ReadDeviceList(QString());
  int asked = 0;
  // True from the callback means try again: 1 < 3 and 2 < 3 go on, 3 < 3 gives up, so it is asked
  // three times.
  EXPECT_FALSE(session->OpenTaskDevice(QStringLiteral("fake phone"), [&] { return ++asked < 3; }));
  EXPECT_EQ(asked, 3);
  EXPECT_TRUE(log().endsWith(QStringLiteral("  *** Portable device \"fake phone\" is not connected")));
  EXPECT_EQ(session->ErrorLineCount(), 1);
}

TEST_F(Session, ADevicePluggedInWhileAskedIsFound) {
  fillCamera();
  state->Gone = true;
  session->ReadDeviceList(QString());
  // The list read above was empty, so the device turns up only if it is looked for again after the
  // callback returns. Upper and lower case do not matter, and the log shows the device's own
  // spelling.
  const bool ok = session->OpenTaskDevice(QStringLiteral("FAKE PHONE"), [&] {
    state->Gone = false;
    return true;
  });
  ASSERT_TRUE(ok);
  EXPECT_TRUE(log().contains(QStringLiteral("  Selected: Fake Phone")));
}

// A phone that is locked shows its device object and nothing below it.
TEST_F(Session, ADeviceShowingNothingIsNotReady) {
  session->ReadDeviceList(QString());
  EXPECT_FALSE(session->ReadTaskDevice(QStringLiteral("Fake Phone")));
  EXPECT_FALSE(session->OpenTaskDevice(QStringLiteral("Fake Phone"), {}));
}

TEST_F(Session, TheRunOfATaskTellsHowItEnded) {
  fillCamera();
  session->ReadDeviceList(QString());
  ASSERT_TRUE(session->ReadTaskDevice(QStringLiteral("Fake Phone")));
  TDeviceRunOptions o;
  o.DestDir = newTempDir(QStringLiteral("dest"));
  session->Run().SetOptions(o);

  // A folder of the task that the device lacks is an error of the run.
  QVector<int> folders =
      session->FolderIndices({QStringLiteral("Internal storage\\DCIM"), QStringLiteral("Internal storage\\Gone")});
  EXPECT_EQ(folders.size(), 1);
  EXPECT_EQ(session->MissingFolders(), 1);
  EXPECT_TRUE(log().contains(QStringLiteral("  *** Directory not found on the device: Internal storage\\Gone")));
  EXPECT_EQ(session->RunTask(folders, QStringLiteral("/t/Phone.dbj")), urErrors);
  EXPECT_TRUE(log().contains(QStringLiteral("==> Start: ")));
  EXPECT_TRUE(log().contains(QStringLiteral(" - Backup task: Phone.dbj")));

  // Looking the folders up again starts the count of missing ones afresh; left at 1, it would make
  // this run end with urErrors too.
  folders = session->FolderIndices({QStringLiteral("Internal storage\\DCIM")});
  EXPECT_EQ(session->RunTask(folders, QStringLiteral("/t/Phone.dbj")), urDone);

  // No folder of the task is on the device: nothing backed up is no success.
  const int lines = session->LogLines().size();
  // The one line added is the error, so the run stops before it writes its start line.
  EXPECT_EQ(session->RunTask({}, QStringLiteral("/t/Phone.dbj")), urNotRun);
  const QStringList added = session->LogLines().mid(lines);
  EXPECT_EQ(added, QStringList{QStringLiteral("  *** None of the task's directories is on the device")});

  state->Find("p1")->FailAfter = 100;
  // The photo was already copied above; owAll has it read again, since a skipped file would never
  // meet the failure after 100 bytes.
  o.Overwrite = owAll;
  session->Run().SetOptions(o);
  EXPECT_EQ(session->RunTask(folders, QStringLiteral("/t/Phone.dbj")), urErrors);

  // Unplugged during the run: files not copied.
  state->Find("p1")->FailAfter = -1;
  // OnRead is called once the bytes are handed over, so the first read succeeds and the next one
  // fails with the device not connected.
  state->OnRead = [this](qint64) { state->Gone = true; };
  EXPECT_EQ(session->RunTask(folders, QStringLiteral("/t/Phone.dbj")), urErrors);
  EXPECT_TRUE(session->Run().DeviceGone());
}

TEST_F(Session, TheRunLogIsUtf8WithMarkAndLineEnds) {
  session->LogLine(QStringLiteral("Gerät"), 2);
  session->LogLine(QStringLiteral("count"), 0);
  session->ReplaceLastLine(QStringLiteral("    3 objects found"));
  const QString file = newTempDir() + QStringLiteral("/db-Phone.log");
  ASSERT_TRUE(session->SaveRunLog(file));
  // EF BB BF is the UTF-8 byte-order mark, C3 A4 the letter ä; the last line ends in CR LF too.
  EXPECT_EQ(readFile(file), QByteArray("\xEF\xBB\xBF  Ger\xC3\xA4t\r\n    3 objects found\r\n"));
  EXPECT_FALSE(session->SaveRunLog(file + QStringLiteral("/below-a-file.log")));
}

}  // namespace
