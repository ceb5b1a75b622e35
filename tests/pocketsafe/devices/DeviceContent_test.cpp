// The device wrapper over a device in memory: names, types, listing errors,
// a device that reports a loop, and the texts of its properties.
#include "pocketsafe/devices/DeviceContent.h"
#include "pocketsafe/devices/PortableDeviceUtils.h"

#include "FakeDevice.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

using namespace bvtest;

namespace {

// Runs the device manager and its content tree over a backend whose objects sit in a shared state
// in memory. A test adds objects to the state, calls open(), which hands the state to the backend
// and takes the content of device 0, and then Refresh() reads the tree, which the test checks by
// id, path or position. The test and the backend hold the same state, so a change made after
// open(), such as Gone, reaches the device already open. The content pointer is null until open().
struct Device {
  std::shared_ptr<TFakeDeviceState> state = std::make_shared<TFakeDeviceState>();
  std::unique_ptr<TPortableDeviceManager> manager;
  TPortableDeviceContent *content = nullptr;

  void open() {
    std::vector<std::unique_ptr<TDeviceBackend>> b;
    b.push_back(std::make_unique<TFakeBackend>(state));
    manager = std::make_unique<TPortableDeviceManager>(std::move(b));
    content = manager->GetDevice(0)->Content();
  }
};

// A file shows its original name first, then its object name, then its id with ".data" added; a
// folder without a name shows its bare id. Paths are built from these display names, not from the
// ids.
TEST(DeviceContent, DisplayNamesFallBackToTheOtherNameThenTheId) {
  Device d;
  d.state->Add("s1", DeviceObjectId, "Internal", ctFunctionalObject);
  d.state->Add("f1", "s1", "", ctFolder);
  TFakeObject &noNames = d.state->Add("o1", "f1", "", ctImage, "x");
  noNames.Info.OriginalName.clear();
  TFakeObject &objName = d.state->Add("o2", "f1", "Object name", ctAudio, "x");
  objName.Info.OriginalName.clear();
  d.state->Add("o3", "f1", "x", ctAudio, "x").Info.OriginalName = QStringLiteral("Original.mp3");
  d.state->Add("a1", "f1", "Album", ctAudioAlbum);
  d.open();
  ASSERT_TRUE(d.content->Refresh());
  EXPECT_EQ(d.content->GetObjectByID("f1")->DisplayName(), QStringLiteral("f1"));
  EXPECT_EQ(d.content->GetObjectByID("o1")->DisplayName(), QStringLiteral("o1.data"));
  EXPECT_EQ(d.content->GetObjectByID("o2")->DisplayName(), QStringLiteral("Object name"));
  EXPECT_EQ(d.content->GetObjectByID("o3")->DisplayName(), QStringLiteral("Original.mp3"));
  EXPECT_EQ(d.content->GetObjectByID("a1")->ObjectType(), otUnknown);  // albums are not copied
  EXPECT_EQ(d.content->GetObjectByID("o3")->Path(), QStringLiteral("Internal\\f1\\Original.mp3"));
}

// The failing storage is added before the good one, so finding Card\DCIM shows that the walk goes
// on past the failure. Refresh() returns false although part of the tree was read.
TEST(DeviceContent, AFolderThatCannotBeListedIsRecordedAndTheRestIsRead) {
  Device d;
  d.state->Add("s1", DeviceObjectId, "Internal", ctFunctionalObject).ListFails = true;
  d.state->Add("s2", DeviceObjectId, "Card", ctFunctionalObject);
  d.state->Add("f2", "s2", "DCIM", ctFolder);
  d.open();
  EXPECT_FALSE(d.content->Refresh());
  ASSERT_EQ(d.content->ErrorObjects().Count(), 1);
  EXPECT_EQ(d.content->ErrorObjects().ObjectId(0), QStringLiteral("s1"));
  EXPECT_EQ(DeviceErrorCode(HRESULT(d.content->ErrorObjects().GetErrorCode(0))), ERROR_ACCESS_DENIED_CODE);
  EXPECT_NE(d.content->GetObjectByPath(QStringLiteral("Card\\DCIM")), nullptr);
}

// A saved path finds the folder of exactly its names; a name that differs in
// case only finds a folder where one alone has it, and none where two do.
// A ":" is part of a name.
TEST(DeviceContent, APathFindsItsFoldersByTheirExactNamesFirst) {
  Device d;
  d.state->Add("s1", DeviceObjectId, "Internal", ctFunctionalObject);
  d.state->Add("s2", DeviceObjectId, "INTERNAL", ctFunctionalObject);
  d.state->Add("s3", DeviceObjectId, "Card", ctFunctionalObject);
  // "SUB" is added before "sub", so a search that ignored case and took the first match would
  // return "up" for "Internal\sub".
  d.state->Add("up", "s1", "SUB", ctFolder);
  d.state->Add("low", "s1", "sub", ctFolder);
  d.state->Add("one", "s1", "Mixed", ctFolder);
  d.state->Add("colon", "s3", "12:30", ctFolder);
  d.state->Add("drive", "s3", "C:", ctFolder);
  d.open();
  ASSERT_TRUE(d.content->Refresh());
  const struct {
    const char *path;
    const char *id;  // nullptr: none
  } cases[] = {
      {"Internal\\sub", "low"},      {"Internal\\SUB", "up"},       {"Internal\\Sub", nullptr},
      {"internal\\sub", nullptr},    {"Internal\\mixed", "one"},    {"INTERNAL", "s2"},
      {"card\\12:30", "colon"},      {"Card\\c:", "drive"},         {"C:\\Internal", nullptr},
  };
  // "Internal\Sub" matches SUB and sub only by ignoring case, so neither is taken; "internal\sub"
  // already fails at the storage, where Internal and INTERNAL both fit. "C:\Internal" finds
  // nothing because no storage is named "C:" and the part is not dropped as a drive.
  for (const auto &c : cases) {
    const TPortableDeviceObject *o = d.content->GetObjectByPath(QString::fromUtf8(c.path));
    EXPECT_EQ(o ? o->ObjectID() : QString(), c.id ? QString::fromUtf8(c.id) : QString()) << c.path;
  }
}

TEST(DeviceContent, ADeviceThatReportsALoopIsReadOnce) {
  Device d;
  d.state->Add("s1", DeviceObjectId, "Internal", ctFunctionalObject);
  d.state->Add("f1", "s1", "A", ctFolder);
  d.state->Add("f2", "f1", "B", ctFolder);
  // f2 claims f1 as its child as well: the walk must end.
  d.state->Objects.append(d.state->Objects[1]);
  // The copy keeps the id f1, so listing goes s1, f1, f2 and then f1 again. Only the parent
  // differs from the first entry.
  d.state->Objects.last().Info.ParentId = QStringLiteral("f2");
  d.open();
  d.content->Refresh();
  // The four are the device itself, s1, f1 and f2; the second f1 adds no object and does not move
  // the first one.
  EXPECT_EQ(d.content->ObjectCount(), 4);
  EXPECT_EQ(d.content->GetObjectByID("f2")->Path(), QStringLiteral("Internal\\A\\B"));
}

// Folders nest as deep as the device says, with no limit: each object is
// listed before its children, at its level.
TEST(DeviceContent, FoldersOfAnyDepthAreReadEachBeforeItsChildren) {
  constexpr int Depth = 3000;
  Device d;
  d.state->Add("s1", DeviceObjectId, "Internal", ctFunctionalObject);
  QString parent = QStringLiteral("s1");
  // Each round puts a folder and then a file into the current parent, and the folder becomes the
  // parent of the next round. Names repeat on every level, so only the ids tell the objects apart.
  for (int i = 0; i < Depth; ++i) {
    const QString id = QStringLiteral("f%1").arg(i);
    d.state->Add(id, parent, QStringLiteral("d"), ctFolder);
    d.state->Add(QStringLiteral("x%1").arg(i), parent, QStringLiteral("file.txt"), ctDocument, "x");
    parent = id;
  }
  d.open();
  ASSERT_TRUE(d.content->Refresh());
  EXPECT_EQ(d.content->FolderCount(), Depth);
  // The device object and the storage make 2, and 3000 folders and 3000 files make 6000, so 6002
  // in all. FolderCount() leaves out the device and the storage.
  EXPECT_EQ(d.content->ObjectCount(), 2 + 2 * Depth);
  const TPortableDeviceObject *deepest = d.content->GetObjectByID(QStringLiteral("f%1").arg(Depth - 1));
  ASSERT_NE(deepest, nullptr);
  // The storage is at level 1 and f0 at level 2, so f2999 is at 3001.
  EXPECT_EQ(deepest->Level(), Depth + 1);
  // Index 0 has nothing before it, so the check starts at 1. A single forward pass over the list
  // thus meets each parent before its children.
  for (int i = 1; i < d.content->ObjectCount(); ++i) EXPECT_LT(d.content->GetObject(i)->ParentIndex(), i);
  // Children keep the device's order: the folder before the file beside it.
  const TPortableDeviceObject *storage = d.content->GetObjectByID(QStringLiteral("s1"));
  ASSERT_EQ(storage->ChildCount(), 2);
  EXPECT_EQ(storage->GetChild(0)->ObjectID(), QStringLiteral("f0"));
  EXPECT_EQ(storage->GetChild(1)->ObjectID(), QStringLiteral("x0"));
}

// Numbers without a text give an empty string. Once the device has gone, Firmware() also gives an
// empty string, while DeviceName() raises.
TEST(DeviceContent, PropertyTextsAndAVanishedDevice) {
  EXPECT_EQ(TPortableDevice::PowerSourceText(0), QStringLiteral("Battery"));
  EXPECT_EQ(TPortableDevice::PowerSourceText(2), QString());
  EXPECT_EQ(TPortableDevice::DeviceTypeText(3), QStringLiteral("Phone"));
  EXPECT_EQ(TPortableDevice::DeviceTypeText(7), QString());
  Device d;
  d.open();
  TPortableDevice *dev = d.manager->SelectedDevice();
  EXPECT_EQ(dev->Manufacturer(), QStringLiteral("Fake"));
  d.state->Gone = true;
  EXPECT_EQ(dev->Firmware(), QString());  // never raises
  // The exception is caught by hand because its message is checked too; FAIL() covers the case
  // that nothing is raised.
  try {
    dev->DeviceName();
    FAIL() << "no error";
  } catch (const EOleSysError &e) {
    EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Error calling: TPortableDevice.GetDeviceName:")));
    EXPECT_TRUE(e.Message().contains(QStringLiteral("The device is not connected"))) << e.Message().toStdString();
  }
}

}  // namespace
