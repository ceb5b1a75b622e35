// Pocketsafe's main window over a phone that is a device folder: folders
// ticked, a run in progress, a finished run, the options set, and the filter
// dialog.
#include "Gallery.h"

#include "BuConsts.h"
#include "IniFileUtils.h"
#include "platform/IniPath.h"
#include "platform/Volumes.h"
#include "pocketsafe/DeviceBackupRun.h"
#include "pocketsafe/PocketsafeSettings.h"
#include "pocketsafe/devices/FolderDevices.h"
#include "pocketsafe/devices/PortableDeviceUtils.h"
#include "pocketsafe/ui/DeviceMain.h"
#include "pocketsafe/ui/FilterDlg.h"
#include "ui/controls/KxButtons.h"
#include "ui/controls/NewProgressBar.h"
#include "ui/look/IconSets.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <utime.h>

namespace {

// Builds a made-up phone in a temporary folder, opens the real main window on it and photographs
// the window and the filter dialog for the gallery. Put() writes the phone's files with fixed
// sizes and times; Scene points the volume lookup at an empty mount list, writes the ini that
// names the phone, and brings the window to a known state. Each snap function then drives the
// window or dialog and hands it to the gallery. The order in Scene matters: system root, files and
// ini must be in place before the form is built.
void Put(const QString &Path, qint64 Size, qint64 MTime) {
  QDir().mkpath(QFileInfo(Path).path());
  QFile f(Path);
  if (f.open(QIODevice::WriteOnly)) f.write(QByteArray(int(Size), 'x'));
  // Closed before the time is set: data still buffered would be written on closing and change the
  // time again.
  f.close();
  const utimbuf t{time_t(MTime), time_t(MTime)};
  ::utime(QFile::encodeName(Path).constData(), &t);
}

// Called before a window or dialog is built. Without the images folder beside the program's own
// folder nothing is loaded, and the pictures are still taken.
void LoadImages() {
  const QString images = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../bin/images"));
  if (QDir(images).exists())
    LoadZipImages(QDir(images).absolutePath(),
                  {QStringLiteral("content"), QStringLiteral("dialogs"), QStringLiteral("default")},
                  {QStringLiteral("/design:plain")});
}

// A phone with a camera roll, documents and music, and the window on it.
struct Scene {
  QTemporaryDir Dir;
  std::unique_ptr<TMainForm> Form;

  Scene() {
    LoadImages();
    const QString root = Dir.path();
    QDir().mkpath(root + QStringLiteral("/sys/proc/self"));
    // Opening for writing is enough to create the empty file. With no mounts listed, the devices
    // of the machine that takes the pictures cannot appear in the window.
    QFile(root + QStringLiteral("/sys/proc/self/mountinfo")).open(QIODevice::WriteOnly);
    SetVolumeSystemRoot(root + QStringLiteral("/sys"));
    const QString phone = root + QStringLiteral("/Pixel 7");
    // t is 1 January 2026, 12:00 UTC, in Unix seconds; fixed times keep the dates in the pictures
    // the same on each run.
    const qint64 day = 86400, t = 1767268800;
    const char *const photos[] = {"PXL_20251224_181502.jpg", "PXL_20251225_093011.jpg", "PXL_20251231_235959.jpg",
                                  "PXL_20260101_000112.mp4", "PXL_20260102_142233.jpg"};
    int i = 0;
    // The first file gets 2500000 bytes and a time five days before t, the fifth 5424000 bytes and
    // one day before t.
    for (const char *p : photos) {
      Put(phone + QStringLiteral("/Internal shared storage/DCIM/Camera/") + QLatin1String(p), 2500000 + i * 731000,
          t - (5 - i) * day);
      ++i;
    }
    Put(phone + QStringLiteral("/Internal shared storage/DCIM/Screenshots/Screenshot_20260103.png"), 412000, t);
    Put(phone + QStringLiteral("/Internal shared storage/Documents/Tax 2025.pdf"), 88000, t - 30 * day);
    Put(phone + QStringLiteral("/Internal shared storage/Documents/notes.txt"), 1200, t - 2 * day);
    Put(phone + QStringLiteral("/Internal shared storage/Download/ticket.pdf"), 230000, t - 9 * day);
    Put(phone + QStringLiteral("/SD card/Music/Album/01 Opening.mp3"), 6100000, t - 400 * day);
    Put(phone + QStringLiteral("/SD card/Music/Album/02 Theme.mp3"), 5400000, t - 400 * day);
    const QString ini = InitIniDir(BvSettingsSubDir) + QStringLiteral("Pocketsafe.ini");
    // An ini left by an earlier scene would name a phone in a temporary folder that no longer
    // exists.
    QFile::remove(ini);
    {
      TUnicodeIniFile f = TUnicodeIniFile::CreateForWrite(ini, true);
      f.WriteString(QStringLiteral("Devices"), QStringLiteral("Pixel 7"), phone);
      f.WriteString(DestinationSection, QStringLiteral("History0"), QStringLiteral("/media/backup/%device%"));
      // Must be written out before the device backend below reads the same file.
      f.UpdateFile();
    }
    std::vector<std::unique_ptr<TDeviceBackend>> b;
    b.push_back(std::make_unique<TFolderDeviceBackend>(ini));
    Form = std::make_unique<TMainForm>(
        QStringList(), std::make_unique<TDeviceSession>(std::make_unique<TPortableDeviceManager>(std::move(b))));
    Form->move(40, 30);
    Form->show();
    // The start work is done at once by the direct call, and the stopped timer cannot do it a
    // second time later.
    Form->tmStart->stop();
    Form->StartTimerFired();
    Form->lbDevices->setCurrentRow(0);
    Form->tvObjects->expandAll();
    // The camera roll and the music ticked, the camera's files shown.
    Form->tvObjects->clearSelection();
    for (QTreeWidgetItemIterator it(Form->tvObjects); *it; ++it) {
      const QString name = (*it)->text(0);
      if (name == QLatin1String("Camera") || name == QLatin1String("Music")) (*it)->setSelected(true);
      if (name == QLatin1String("Camera")) {
        // NoUpdate makes Camera the current item without changing which folders are selected.
        Form->tvObjects->setCurrentItem(*it, 0, QItemSelectionModel::NoUpdate);
        Form->ShowFolderFiles((*it)->data(0, Qt::UserRole).toInt());
      }
    }
    // The run in snapMainWindow really copies files, so its destination lies in the temporary
    // folder and is removed with it.
    Form->edDestDir->setEditText(root + QStringLiteral("/backup/%device%"));
  }
  ~Scene() {
    // The window goes first, while the volume lookup still points at the empty mount list and the
    // phone's folder still exists; Dir is removed after this body.
    Form.reset();
    SetVolumeSystemRoot(QString());
  }
};

void snapMainWindow(TGallerySnap &s) {
  Scene scene;
  TMainForm &f = *scene.Form;
  s.snap(&f, QStringLiteral("pocketsafe-main"));

  // The run, photographed while the second file is copied, then at its end.
  int copies = 0;
  // Called during the click below, which returns only when the run has ended. Only the second call
  // takes a picture, with the bar set by hand to 420 of 1000, so it shows 42% however fast the
  // copy is.
  f.Session().Run().OnCopyStarted = [&] {
    if (++copies != 2) return;
    f.pbFile->SetMax(1000);
    f.pbFile->SetPosition(420);
    s.snap(&f, QStringLiteral("pocketsafe-running"));
  };
  f.bbStart->click();
  // The hook refers to locals of this function that are destroyed before the scene, so it must not
  // outlive them.
  f.Session().Run().OnCopyStarted = nullptr;
  s.snap(&f, QStringLiteral("pocketsafe-finished"));
}

// The options a person set: compression as zip with the types left alone,
// a time period, a filter, overwrite all and the archive bit.
void snapSettings(TGallerySnap &s) {
  Scene scene;
  TMainForm &f = *scene.Form;
  // Starting from the controls keeps the options not set here, such as the destination, as the
  // window has them.
  TDeviceRunOptions o = f.OptionsFromControls();
  o.Compress = true;
  o.ZipCompress = true;
  o.Overwrite = owAll;
  o.ArchiveBit = true;
  o.Filter.SetMode(fmInclude);
  o.Filter.SetFilter(QStringLiteral("*.jpg|*.png|*.mp4"));
  o.TimePeriod.Mode = tmSpan;
  o.TimePeriod.Dat1 = DateTimeOfDate(QDate(2025, 12, 1));
  o.TimePeriod.Dat2 = DateTimeOfDate(QDate(2026, 1, 31));
  f.ShowOptions(o);
  s.snap(&f, QStringLiteral("pocketsafe-settings"));
}

void snapFilterDialog(TGallerySnap &s) {
  LoadImages();
  TFilterDialog d;
  TTextFilter filter = DeviceNameFilter();
  filter.SetMode(fmExclude);
  filter.SetFilter(QStringLiteral("*.tmp|thumbs.db|.nomedia"));
  // Queued before Execute(), which blocks until the dialog closes: the timer fires inside the
  // dialog's own event loop, takes the picture, and reject() lets Execute() return.
  QTimer::singleShot(0, &d, [&] {
    d.move(60, 40);
    s.snap(&d, QStringLiteral("pocketsafe-filter"));
    d.reject();
  });
  d.Execute(QPoint(60, 40), QStringLiteral("Filter for filenames"), QStringLiteral("Backup files"), true, true, filter);
}

}  // namespace

// The first entry yields three pictures: main, running and finished.
BV_GALLERY_SHOTS({"pocketsafe-main", snapMainWindow}, {"pocketsafe-settings", snapSettings},
                 {"pocketsafe-filter", snapFilterDialog});
