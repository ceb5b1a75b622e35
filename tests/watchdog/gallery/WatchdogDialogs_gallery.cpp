// The watchdog's small windows: the filter view of a task with include lists,
// the start screen, the timed hint, the information box with its status lines
// and the list chooser.
#include "Gallery.h"
#include "watchdog/ui/InfoDlg.h"
#include "ui/lists/ListSelectDialog.h"
#include "watchdog/MonTask.h"
#include "watchdog/ui/SelectListItemDlg.h"
#include "watchdog/ui/ShowFilter.h"
#include "watchdog/ui/ShowHint.h"
#include "watchdog/ui/WdStart.h"

#include "ui/look/IconSets.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>

namespace {

// Takes two pictures with one dialog: wildcard masks with include lists first, then a regular
// expression. The dialog stays open in between, so the second picture also shows whether
// ShowFilter replaces everything the first filter put there.
void snapFilter(TGallerySnap &s) {
  TMonFilter mf;
  mf.IncludeSubDirs = true;
  mf.IncludeExts = true;
  mf.SubDirList.AddStrings({"Documents", "Projects/website", "Projects/thesis", "Photos/2026"});
  mf.SubDirFilter.SetMode(fmInclude);
  mf.SubDirFilter.SetFilter("src*|doc*");
  mf.ExtList.AddStrings({"odt", "ods", "odp", "pdf", "txt", "md", "tex", "bib", "jpg", "png", "svg", "c", "h"});
  mf.FileFilter.SetMode(fmExclude);
  mf.FileFilter.SetFilter("*.bak|*.tmp|~*");
  TShowFilterDialog d;
  d.ShowFilter(mf);
  d.show();
  s.snap(&d, QStringLiteral("wd-filter"));

  TMonFilter regular;
  regular.FileFilter.SetRegular(true);
  regular.FileFilter.SetMode(fmInclude);
  // The doubled backslash reaches the filter as one, making the dot literal: report-12.pdf
  // matches, report-12.txt does not.
  regular.FileFilter.SetFilter("^report-[0-9]+\\.(pdf|odt)$");
  regular.ExtList.AddStrings({"tmp", "log"});
  d.ShowFilter(regular);
  s.snap(&d, QStringLiteral("wd-filter-regular"));
  d.close();
}

void snapStart(TGallerySnap &s) {
  TStartScreen w;
  w.ShowMsg(QStringLiteral("BvWatchdog 6.0 (64-bit)"));
  s.snap(&w, QStringLiteral("wd-start"));
  w.close();
}

// One hint window serves both pictures and is closed in between. The first has a warning icon and
// four lines of text, the second no icon and one short line, so the layout has to adapt to both.
void snapHint(TGallerySnap &s) {
  TfrmShowHint h;
  h.Execute(QPoint(-1, 0), htWarning, QStringLiteral("BvWatchdog"),
            QStringLiteral("The destination of the task is not available!\r\n"
                           "Destination: /media/ann/Backup/Watchdog/\r\n"
                           "Task: 01: /home/ann/Documents\r\n"
                           "Unsuccessful backup runs: 3"),
            0);
  s.snap(&h, QStringLiteral("wd-hint"));
  h.close();
  h.Execute(QPoint(-1, 0), htNoIcon, QStringLiteral("BvWatchdog"), QStringLiteral("Backup started"), 0);
  s.snap(&h, QStringLiteral("wd-hint-noicon"));
  h.close();
}

// Shows the box in three states: monitoring with files waiting, monitoring off, and with the icon
// set loaded. The icons come last, so that they cannot change the earlier pictures of this
// function.
void snapInfo(TGallerySnap &s) {
  TShowInfoDialog d;
  d.Prepare(QStringLiteral("BvWatchdog 6.0"),
            QStringLiteral("Directories to be monitored\r\n1st Directory: /home/ann/Documents\r\n"
                           "2nd Directory: /home/ann/Projects/website\r\n3rd Directory: /srv/share/Photos"),
            QStringLiteral("Edit monitoring"), QPoint(-1, 0), false, true, true,
            [](QStringList &l) { l << "Documents/letter.odt" << "Projects/website/index.html"; });
  d.show();
  // The count in the status is plain text and does not come from the list given to Prepare; the
  // two names there are kept in step with it by hand.
  d.ShowStatus(QStringLiteral("Next backup in 04:35 min"), QStringLiteral("2 files waiting"));
  s.snap(&d, QStringLiteral("wd-info"));
  // Has to return while the list is still open, because the next line takes the picture of
  // FileListDlg. That window is closed before the box it belongs to.
  d.ShowFileList();
  s.snap(d.FileListDlg, QStringLiteral("wd-info-files"));
  d.FileListDlg->close();
  d.close();

  TShowInfoDialog off;
  // With monitoring off there is no source for waiting files, so a null function is passed and
  // ShowFileList is not called on this box.
  off.Prepare(QStringLiteral("BvWatchdog 6.0"),
              QStringLiteral("Directories to be monitored\r\nThe monitoring is not active!"),
              QStringLiteral("Edit monitoring"), QPoint(-1, 0), false, true, false, nullptr);
  off.show();
  s.snap(&off, QStringLiteral("wd-info-off"));
  off.close();

  // With the icon set "plain" that the build makes next to the programs.
  const QString images = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../bin/images"));
  // Without the built icon sets the function ends here and the picture "wd-info-plain" is simply
  // not made; the others are already taken.
  if (!QDir(images).exists()) return;
  LoadZipImages(QDir(images).absolutePath(), {QStringLiteral("dialogs")}, {QStringLiteral("/design:plain")});
  TShowInfoDialog plain;
  plain.Prepare(QStringLiteral("BvWatchdog 6.0"),
                QStringLiteral("Directories to be monitored\r\n1st Directory: /home/ann/Documents"),
                QStringLiteral("Edit monitoring"), QPoint(-1, 0), false, true, true,
                [](QStringList &l) { l << "Documents/letter.odt"; });
  plain.show();
  plain.ShowStatus(QStringLiteral("Next backup in 00:12 min"), QStringLiteral("1 file waiting"));
  s.snap(&plain, QStringLiteral("wd-info-plain"));
  plain.close();
}

void snapSelect(TGallerySnap &s) {
  TSelectListItemDialog d;
  // Execute does not return until the dialog is closed, so the picture has to be taken from inside
  // its event loop. The timer is therefore set before the call and fires once that loop runs;
  // reject() then ends Execute. Without it the gallery would wait for a click that never comes.
  // The captured references stay valid, as both objects outlive the call.
  QTimer::singleShot(0, &d, [&s, &d] {
    s.snap(&d, QStringLiteral("wd-select"));
    d.reject();
  });
  d.Execute(QPoint(-1, 0), QStringLiteral("Edit backup task"),
            QStringLiteral("Several backup tasks monitor this directory. Select the task to edit:"),
            {"/home/ann/.config/Borvane6/Documents.buj", "/home/ann/.config/Borvane6/Projects.buj",
             "/media/ann/Backup/tasks/Photos.buj"});
}

}  // namespace

// The name registered here stands for the function, not for one picture: "wd-filter" also makes
// "wd-filter-regular", and "wd-info" up to four pictures.
BV_GALLERY_SHOTS({"wd-filter", snapFilter}, {"wd-start", snapStart}, {"wd-hint", snapHint}, {"wd-info", snapInfo},
                 {"wd-select", snapSelect});
