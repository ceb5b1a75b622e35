// The folder chooser on a small fixture tree, with and without the file list
// beside the tree, and the directory file list of a mail profile's folder.
#include "Gallery.h"
#include "ui/look/IconSets.h"
#include "ui/folders/ShellDirDlg.h"
#include "ui/folders/ShowFilesDlg.h"
#include "ui/forms/WinUtils.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

namespace {

// Builds a throwaway folder tree in a temporary directory and photographs two dialogs that work on
// it. Execute and Show hold the caller until the dialog ends, so each shot is queued first with a
// zero timer, which fires in the dialog's event loop, takes the picture and calls done(). The
// icons are loaded before a dialog is constructed, and the temporary directory is declared before
// the dialog so that it is removed after it.
void loadIcons() {
  const QString images = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../bin/images"));
  if (QDir(images).exists())
    LoadZipImages(QDir(images).absolutePath(), {QStringLiteral("dialogs")}, {QStringLiteral("/design:plain")});
}

// Folders come first, since opening a file does not create its parents; mkpath makes the
// intermediate levels such as "Documents" too.
void makeFixture(const QString &base) {
  for (const char *d : {"Documents/Reports/2025", "Documents/Reports/2026", "Documents/Letters", "Photos/Holiday",
                        "Music", "Mail/profile.default/Mail/Local Folders", "Mail/profile.default/ImapMail"})
    QDir().mkpath(base + QLatin1Char('/') + QLatin1String(d));
  const struct {
    const char *name;
    int size;
  } files[] = {{"Documents/Reports/annual-report.odt", 48213},  {"Documents/Reports/budget.ods", 12877},
               {"Documents/Reports/notes.txt", 912},            {"Documents/Reports/archive-2024.zip", 1843210},
               {"Mail/profile.default/prefs.js", 23110},        {"Mail/profile.default/key4.db", 294912},
               {"Mail/profile.default/places.sqlite", 5242880}, {"Mail/profile.default/times.json", 58}};
  for (const auto &f : files) {
    QFile file(base + QLatin1Char('/') + QLatin1String(f.name));
    // resize gives the file its listed length without any content being written. A file that
    // cannot be opened is skipped silently.
    if (file.open(QIODevice::WriteOnly)) file.resize(f.size);
  }
}

void snapChooser(TGallerySnap &s, bool withFiles) {
  loadIcons();
  QTemporaryDir tmp;
  makeFixture(tmp.path());
  TShellDirDialog d;
  d.DirList = {tmp.path() + QStringLiteral("/Documents/Reports"), tmp.path() + QStringLiteral("/Photos/Holiday")};
  d.cbxFiles->setChecked(withFiles);
  QString dir = tmp.path() + QStringLiteral("/Documents/Reports");
  // The lambda may hold locals by reference because Execute returns after done() has been called
  // here.
  QTimer::singleShot(0, &d, [&]() {
    // The tree reads the folders above the chosen one in the background.
    (void)QTest::qWaitFor(
        [&]() {
          // A row not laid out yet has an invalid rectangle, and one scrolled away lies outside
          // the viewport, so both keep the wait going. After 3000 ms the shot is taken regardless.
          const QRect r = d.ShellTreeView->visualRect(d.ShellTreeView->currentIndex());
          return r.isValid() && d.ShellTreeView->viewport()->rect().contains(r);
        },
        3000);
    QTest::qWait(500);
    s.snap(&d, QLatin1String(withFiles ? "shell-dir-files" : "shell-dir"));
    d.done(mrCancel);
  });
  d.Execute(QStringLiteral("Select backup folder"), false, true, true, tmp.path() + QStringLiteral("/Documents"), dir);
}

void snapShowFiles(TGallerySnap &s) {
  loadIcons();
  QTemporaryDir tmp;
  makeFixture(tmp.path());
  TShowFilesDialog d;
  QTimer::singleShot(0, &d, [&]() {
    s.snap(&d, QStringLiteral("show-files"));
    d.done(mrOk);
  });
  d.Show(QStringLiteral("Mail profile"), tmp.path() + QStringLiteral("/Mail/profile.default"));
}

}  // namespace

// The lambdas fix the `withFiles` flag, as a registered shot receives just the snapper.
BV_GALLERY_SHOTS({"shell-dir", [](TGallerySnap &s) { snapChooser(s, false); }},
                 {"shell-dir-files", [](TGallerySnap &s) { snapChooser(s, true); }},
                 {"show-files", snapShowFiles});
