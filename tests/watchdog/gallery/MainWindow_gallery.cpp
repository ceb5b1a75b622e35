// BvWatchdog's main window while it monitors three directories (the second
// one's task cannot be used, the third one's last copies failed) with files
// waiting, and its two menus opened.
#include "platform/IniPath.h"
#include "watchdog/ui/DirectMain.h"
#include "Gallery.h"

#include "ui/look/IconSets.h"
#include "IniFileUtils.h"
#include "ui/look/SvgIconList.h"
#include "ui/controls/KxButtons.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

namespace {

void writeTask(const QString &file, const QString &source, const QString &dest, bool usable) {
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(file, true);
  ini.WriteString("Global", "Destination", dest);
  ini.WriteInteger("Global", "DestMode", 1);
  ini.WriteBool("Global", "Compress", true);
  ini.WriteBool("Global", "CompressAsZip", false);
  // Encrypted: not a task the watchdog can work with.
  ini.WriteInteger("Global", "Encrypt", usable ? 0 : 1);
  ini.WriteInteger("Global", "DirCount", 1);
  ini.WriteString("Dir000", "Source", source);
  ini.WriteInteger("Dir000", "BackupMode", 1);
  ini.UpdateFile();
}

// The icon sets the build makes next to the programs, as the program loads them.
void LoadImages() {
  const QString images = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../bin/images"));
  if (QDir(images).exists())
    LoadZipImages(QDir(images).absolutePath(), {QStringLiteral("dialogs"), QStringLiteral("default")},
                  {QStringLiteral("/design:plain")});
}

// The window as a person sees it after a while of monitoring.
struct Scene {
  QTemporaryDir Dir;
  std::unique_ptr<TfrmBvWatchdog> Form;
  TMonitorRun *Run = nullptr;

  Scene() {
    LoadImages();
    const QString home = Dir.path();
    const QString reports = home + QStringLiteral("/Documents/Reports");
    const QString photos = home + QStringLiteral("/Pictures/Holiday 2026");
    const QString letters = home + QStringLiteral("/Documents/Letters");
    const QString dest = home + QStringLiteral("/Backup");
    for (const QString &d : {reports, photos, letters, dest}) QDir().mkpath(d);
    writeTask(home + QStringLiteral("/Reports.buj"), reports, dest, true);
    writeTask(home + QStringLiteral("/Photos.buj"), photos, dest, false);
    writeTask(home + QStringLiteral("/Letters.buj"), letters, dest, true);
    TWatchdogSettings s;
    s.Interval = 1800;
    s.SysTray = true;
    s.WriteLog = true;
    s.Monitors = {{home + QStringLiteral("/Reports.buj"), reports, 3, true, {}},
                  {home + QStringLiteral("/Photos.buj"), photos, 0, true, {}},
                  {home + QStringLiteral("/Letters.buj"), letters, 1, true, {}}};
    s.Save(InitIniDir(BvSettingsSubDir) + QStringLiteral("BvWatchdog.ini"));

    auto run = std::make_unique<TMonitorRun>();
    run->SetTimerDriven(false);
    Run = run.get();
    Form = std::make_unique<TfrmBvWatchdog>(QStringList(), std::move(run));
    Form->move(60, 40);
    Form->show();
    Form->StartMonitoring();
    for (const char *f : {"Q3 summary.odt", "budget.ods", "minutes/2026-12-10.txt"})
      Run->OnFileChange(nullptr, 1, waAdded, QString::fromUtf8(f));
    for (int i = 0; i < 421; ++i) Run->Tick();
    // The last run could not copy two letters: they wait for the next.
    Run->Task(2)->FailedFiles = 2;
    Q_EMIT Run->TasksChanged();
    Form->lbDirs->setCurrentRow(0);
  }
  ~Scene() {
    Form->StopMonitoring();
    Form->GoStandby = false;
  }
};

void snapMainWindow(TGallerySnap &s) {
  Scene scene;
  s.snap(scene.Form.get(), QStringLiteral("watchdog-main"));

  scene.Form->pmiStartup->setChecked(true);
  // Opened as the program opens it: its button clicked.
  scene.Form->bbMenu->click();
  scene.Form->pmSettings->setActiveAction(scene.Form->pmiDefaultSize);
  s.snap(scene.Form->pmSettings, QStringLiteral("watchdog-settings-menu"));
  scene.Form->pmSettings->hide();
  scene.Form->pmiStartup->setChecked(false);

  scene.Form->pmTaskbar->popup(QPoint(900, 560));
  scene.Form->pmTaskbar->setActiveAction(scene.Form->pmiStartImm);
  s.snap(scene.Form->pmTaskbar, QStringLiteral("watchdog-tray-menu"));
  scene.Form->pmTaskbar->hide();
}

// The first start: nothing monitored yet.
void snapFirstStart(TGallerySnap &s) {
  LoadImages();
  QFile::remove(InitIniDir(BvSettingsSubDir) + QStringLiteral("BvWatchdog.ini"));
  auto run = std::make_unique<TMonitorRun>();
  run->SetTimerDriven(false);
  TfrmBvWatchdog form(QStringList(), std::move(run));
  form.move(60, 40);
  form.show();
  s.snap(&form, QStringLiteral("watchdog-first-start"));
}

}  // namespace

BV_GALLERY_SHOTS({"watchdog-main", snapMainWindow}, {"watchdog-first-start", snapFirstStart});
