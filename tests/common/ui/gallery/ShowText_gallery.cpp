// The log viewer with every button, showing a backup log with sections and
// error lines, once at the top and once on an error found by its button, and
// the find dialog beside it.
#include "Gallery.h"
#include "ui/look/IconSets.h"
#include "ui/viewer/ShowTextDlg.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

QString writeLog(const QTemporaryDir &dir) {
  QString text;
  for (int run = 1; run <= 3; ++run) {
    text += QStringLiteral("Borvane - backup of task \"Documents\" - run %1 of 12.12.2026 08:%2\r\n").arg(run).arg(run * 7, 2, 10, QLatin1Char('0'));
    for (int i = 1; i <= 6; ++i) {
      text += QStringLiteral("    copied /home/anna/Documents/Reports/2026/report-%1-%2.odt\r\n").arg(run).arg(i);
      if (i == 4 && run != 2)
        text += QStringLiteral("  *** error: /home/anna/Documents/Stra\u00DFe/\u00DCbersicht.ods - permission denied\r\n");
    }
    text += QStringLiteral("    %1 files copied, %2 errors\r\n").arg(6).arg(run == 2 ? 0 : 1);
  }
  const QString name = dir.filePath(QStringLiteral("Documents.log"));
  QFile f(name);
  if (f.open(QIODevice::WriteOnly)) {
    f.write("\xFF\xFE");
    f.write(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
  }
  return name;
}

void snapViewer(TGallerySnap &s) {
  // The viewer's pictures come from the icon set the build makes next to the
  // programs, as in the programs themselves.
  const QString images = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../bin/images"));
  if (QDir(images).exists()) LoadZipImages(QDir(images).absolutePath(), {QStringLiteral("dialogs")}, {QStringLiteral("/design:plain")});
  QTemporaryDir dir;
  const QString log = writeLog(dir);
  TShowTextDialog v;
  v.Execute(QStringLiteral("Backup log"), log, QStringLiteral("Previous section"), QStringLiteral("Next section"),
            QStringLiteral("Borvane -"), QStringLiteral("Previous error"), QStringLiteral("Next error"),
            QStringLiteral("  *** "), QStringLiteral("Log files|*.log|all|*.*"), CenterOnScreen, 1, stShow,
            AllShowDlgButtons, 0);
  s.snap(&v, QStringLiteral("text-viewer"));
  v.NextError();
  s.snap(&v, QStringLiteral("text-viewer-error"));
  if (auto *b = v.findChild<QPushButton *>(QStringLiteral("SearchBtn"))) b->click();
  if (auto *f = v.findChild<QDialog *>(QStringLiteral("FindDialog"))) {
    s.snap(f, QStringLiteral("text-viewer-find"));
    f->hide();
  }
  if (auto *b = v.findChild<QPushButton *>(QStringLiteral("EncBtn"))) b->click();
  if (auto *l = v.findChild<QDialog *>(QStringLiteral("ListSelectDialog"))) {
    s.snap(l, QStringLiteral("text-viewer-codepage"));
    l->hide();
  }
  v.hide();
}

}  // namespace

BV_GALLERY_SHOTS({"text-viewer", snapViewer});
