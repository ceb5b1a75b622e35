#pragma once
// A backup run over a device in memory, and what the tests look at afterwards.
#include "pocketsafe/DeviceBackupRun.h"
#include "pocketsafe/NameRecord.h"
#include "pocketsafe/devices/DeviceContent.h"
#include "pocketsafe/devices/PortableDeviceUtils.h"

#include "FakeDevice.h"
#include "TestEnv.h"

#include <QDirIterator>

#include <gtest/gtest.h>

namespace bvtest {

class DeviceRunFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    dest = newTempDir(QStringLiteral("dest"));
    options.DestDir = dest;
  }

  // Opens the device (after the test has filled it) and reads its tree.
  void open() {
    std::vector<std::unique_ptr<TDeviceBackend>> b;
    b.push_back(std::make_unique<TFakeBackend>(state));
    manager = std::make_unique<TPortableDeviceManager>(std::move(b));
    ASSERT_NE(manager->GetDevice(0), nullptr);
    content()->Refresh();
    backup = std::make_unique<TDeviceBackupRun>(*manager);
  }
  TPortableDeviceContent *content() const { return manager->SelectedDevice()->Content(); }
  int indexOf(const char *id) const {
    const TPortableDeviceObject *o = content()->GetObjectByID(QString::fromUtf8(id));
    return o ? o->Index() : -1;
  }
  // Runs the objects with these ids.
  void runFolders(std::initializer_list<const char *> ids) {
    QVector<int> folders;
    for (const char *id : ids) folders.append(indexOf(id));
    backup->SetOptions(options);
    ASSERT_TRUE(backup->RunSelectedFolders(folders));
  }
  QString log() const { return backup->LogLines().join(u'\n'); }
  // Every file below the destination, relative to it, sorted; the records
  // of the names given there left out.
  QStringList destFiles() const {
    QStringList files;
    QDirIterator it(dest, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
      if (const QString f = it.next(); it.fileName() != QLatin1String(StoredNamesFileName))
        files += QDir(dest).relativeFilePath(f);
    files.sort();
    return files;
  }

  std::shared_ptr<TFakeDeviceState> state = std::make_shared<TFakeDeviceState>();
  std::unique_ptr<TPortableDeviceManager> manager;
  std::unique_ptr<TDeviceBackupRun> backup;
  TDeviceRunOptions options;
  QString dest;
};

}  // namespace bvtest
