#pragma once
// Pocketsafe's window over a device folder "My Phone" named in
// Pocketsafe.ini: two storages with folders and files of their own times.
// Messages are answered without being shown (queued answers first, else the
// default) and logged.
#include "pocketsafe/devices/FolderDevices.h"
#include "pocketsafe/devices/PortableDeviceUtils.h"
#include "pocketsafe/ui/DeviceMain.h"

#include "BuConsts.h"
#include "IniFileUtils.h"
#include "TestEnv.h"
#include "platform/IniPath.h"
#include "platform/Volumes.h"
#include "ui/forms/ShowMessageDlg.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

namespace bvtest {

// 2026-01-01, 2025-06-01 and 2024-03-01 12:00 UTC.
inline constexpr qint64 NewTime = 1767268800;
inline constexpr qint64 MidTime = 1748779200;
inline constexpr qint64 OldTime = 1709294400;

inline void PutFile(const QString &Path, const QByteArray &Data, qint64 MTime) {
  writeFile(Path, Data);
  // Access and modification time are set together, in seconds, and only after the write, which
  // would itself change the modification time.
  const utimbuf t{time_t(MTime), time_t(MTime)};
  ::utime(QFile::encodeName(Path).constData(), &t);
}

class PocketsafeWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetHeadlessMessages(hmOn);
    ClearMessageAnswers();
    // Taking the log empties it, so messages left by an earlier test are not counted in this one.
    TakeMessageLog();
    // No mounted card of the machine joins the devices.
    const QString sys = newTempDir(QStringLiteral("sys"));
    QDir().mkpath(sys + QStringLiteral("/proc/self"));
    writeFile(sys + QStringLiteral("/proc/self/mountinfo"), "");
    SetVolumeSystemRoot(sys);
    phone = newTempDir(QStringLiteral("phone"));
    dest = newTempDir(QStringLiteral("dest"));
    PutFile(phone + QStringLiteral("/Internal storage/DCIM/Camera/IMG_0001.JPG"), randomBytes(40000, 1), MidTime);
    PutFile(phone + QStringLiteral("/Internal storage/DCIM/Camera/IMG_0002.JPG"), randomBytes(900, 2), NewTime);
    PutFile(phone + QStringLiteral("/Internal storage/DCIM/Camera/clip.mp4"), randomBytes(120000, 3), OldTime);
    PutFile(phone + QStringLiteral("/Internal storage/Documents/notes.txt"), "notes", NewTime);
    PutFile(phone + QStringLiteral("/SD card/Music/song.mp3"), randomBytes(5000, 4), NewTime);
    iniName = InitIniDir(BvSettingsSubDir) + QStringLiteral("Pocketsafe.ini");
    // The settings folder is not one of the new temporary folders made above, so a file from an
    // earlier test could still be there.
    QFile::remove(iniName);
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(iniName, true);
    ini.WriteString(QStringLiteral("Devices"), QStringLiteral("My Phone"), phone);
    ini.UpdateFile();
  }
  void TearDown() override {
    form.reset();
    SetVolumeSystemRoot(QString());
    ClearMessageAnswers();
    SetHeadlessMessages(hmAuto);
  }

  // The window shown with the device list read, as one second after the start.
  TMainForm &Open(const QStringList &Args = {}) {
    std::vector<std::unique_ptr<TDeviceBackend>> b;
    b.push_back(std::make_unique<TFolderDeviceBackend>(iniName));
    form = std::make_unique<TMainForm>(
        Args, std::make_unique<TDeviceSession>(std::make_unique<TPortableDeviceManager>(std::move(b))));
    form->show();
    // The timer is stopped and its handler called directly, so the start step runs at once and
    // does not run again when the timer would have fired.
    form->tmStart->stop();
    form->StartTimerFired();
    return *form;
  }
  TMainForm &OpenWithDevice() {
    Open();
    form->lbDevices->setCurrentRow(0);
    return *form;
  }
  // Follows the item texts down from the first top-level item: "Internal storage/DCIM" looks for a
  // child "Internal storage", then for "DCIM" below it. A part that is not found makes the result
  // null, and the remaining parts keep it null.
  QTreeWidgetItem *Node(const QString &Path) const {
    QTreeWidgetItem *item = form->tvObjects->topLevelItem(0);
    for (const QString &part : Path.split(u'/')) {
      QTreeWidgetItem *next = nullptr;
      for (int i = 0; item && i < item->childCount(); ++i)
        if (item->child(i)->text(0) == part) next = item->child(i);
      item = next;
    }
    return item;
  }
  QStringList Selected() const {
    QStringList names;
    for (QTreeWidgetItem *i : form->tvObjects->selectedItems()) names += i->text(0);
    return names;
  }
  QString Log() const { return form->Session().LogLines().join(u'\n'); }
  // Empties the log as it reads, so a second call returns just the messages that came after the
  // first.
  static QStringList Messages() {
    QStringList out;
    for (const TMessageRequest &m : TakeMessageLog()) out << m.Message;
    return out;
  }

  QString phone, dest, iniName;
  std::unique_ptr<TMainForm> form;
};

}  // namespace bvtest
