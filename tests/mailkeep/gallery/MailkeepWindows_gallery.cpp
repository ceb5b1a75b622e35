// Mailkeep's main window on each of its pages with three Thunderbird
// profiles (one named as no command line can name it), the profile chooser,
// and the questions of a restore and a move.
#include "Gallery.h"
#include "mailkeep/ui/SelectProfileDlg.h"
#include "sched/ui/DesktopIconDlg.h"
#include "mailkeep/ui/TbMain.h"

#include "ui/controls/CheckGroupBox.h"
#include "ui/forms/SelectDlg.h"
#include "BuConsts.h"
#include "ui/look/IconSets.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace {

// Two groups of gallery pictures are taken of a real TMainForm that runs on invented Thunderbird
// data in a temporary folder. Each group builds its own Scene, which writes the profile files,
// fills a TMailkeep by hand, gives it to the form and waits for Ready before the first picture.
// Pages of the window are set up through the form's controls and photographed directly. Dialogs
// block their caller, so they go through snapModal, whose timer finds, photographs and rejects
// them from inside their own event loop.
void writeFile(const QString &name, const QByteArray &bytes) {
  QDir().mkpath(QFileInfo(name).absolutePath());
  QFile f(name);
  if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

// The icon sets the build makes next to the programs, as the program loads them.
void LoadImages() {
  // The path starts from the test program's folder, so the working directory does not matter.
  // Without an images folder nothing is loaded and the pictures are still taken.
  const QString images = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../bin/images"));
  if (QDir(images).exists())
    LoadZipImages(QDir(images).absolutePath(), {QStringLiteral("dialogs"), QStringLiteral("default")},
                  {QStringLiteral("/design:plain")});
}

// Runs Show, which opens a modal dialog of type T; the dialog is photographed
// and closed.
template <class T>
void snapModal(TGallerySnap &s, const QString &name, const std::function<void()> &Show) {
  // Show does not return while its dialog is open, so the work is done by a timer that the
  // dialog's event loop keeps serving.
  QTimer timer;
  timer.setInterval(10);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    for (QWidget *w : QApplication::topLevelWidgets()) {
      auto *d = qobject_cast<T *>(w);
      // A dialog that exists but is not shown yet is passed over; a later tick finds it again.
      if (!d || !d->isVisible()) continue;
      // Stopped before the picture, so that no further tick can take the same dialog a second time
      // if events are handled meanwhile.
      timer.stop();
      s.snap(d, name);
      // Rejecting ends the modal loop, which lets Show() below return.
      d->reject();
      return;
    }
  });
  // The timer must run before Show blocks. T has to be the type that Show opens, because a modal
  // dialog of another type would not be closed from here.
  timer.start();
  Show();
}

// Three profiles of Thunderbird's, the default one with mail, and a backup folder.
struct Scene {
  // Declared before Form, so it is destroyed after it: the folder still exists while the window
  // goes.
  QTemporaryDir Dir;
  std::unique_ptr<TMainForm> Form;

  Scene() {
    LoadImages();
    CurrentUserName = QStringLiteral("anna");
    const QString tb = Dir.path() + QStringLiteral("/.thunderbird");
    // With IsRelative=1 a Path counts from the folder of profiles.ini: "ab12cd34.work" is
    // ".thunderbird/ab12cd34.work". The folders made below must bear the same names.
    writeFile(tb + QStringLiteral("/profiles.ini"),
              "[Profile2]\nName=- Archive -\nIsRelative=1\nPath=ef56ab12.archive\n\n"
              "[Profile1]\nName=Work Mail\nIsRelative=1\nPath=ab12cd34.work\n\n"
              "[Profile0]\nName=default-release\nIsRelative=1\nPath=cd34ef56.default-release\nDefault=1\n\n"
              "[General]\nStartWithLastProfile=1\nVersion=2\n");
    for (const char *p : {"/cd34ef56.default-release", "/ab12cd34.work", "/ef56ab12.archive"})
      writeFile(tb + QLatin1String(p) + QStringLiteral("/Mail/Local Folders/Inbox"), "From - Mon\n");
    auto mk = std::make_unique<TMailkeep>();
    mk->TbApp = tb + QLatin1Char('/');
    // Reads the folder named by TbApp, which therefore has to be set first, after the files were
    // written.
    mk->ProfFound = mk->ProfileList.ReadUserProfiles(mk->TbApp);
    mk->BvPath = QStringLiteral("/usr/bin/true");
    mk->UserPath = Dir.path() + QLatin1Char('/');
    mk->JobDir = Dir.path() + QStringLiteral("/Borvane/");
    mk->IniName = Dir.path() + QStringLiteral("/Mailkeep.ini");
    mk->MailProfile = QStringLiteral("default-release");
    // The window asks for a backup folder at its start when it has none, and that question would
    // hold up the pictures.
    mk->DestDir = mk->RealDir = QStringLiteral(":Backup Disk:/Mail/%date%");
    Form = std::make_unique<TMainForm>(std::move(mk));
    Form->move(60, 40);
    // Ready arrives from the event loop after show(); wait() serves that loop for at most 30
    // seconds.
    QSignalSpy ready(Form.get(), &TMainForm::Ready);
    Form->show();
    ready.wait(30000);
  }
};

void snapMainWindow(TGallerySnap &s) {
  Scene scene;
  TMainForm &f = *scene.Form;
  s.snap(&f, QStringLiteral("mailkeep-main"));

  f.pcBackup->setCurrentWidget(f.tsOptions);
  // Encryption comes first, since the box for a fixed password is enabled by it.
  f.gbEncrypt->SetChecked(true);
  f.cbFixPwd->setChecked(true);
  f.cbMail->setChecked(true);
  s.snap(&f, QStringLiteral("mailkeep-options"));

  f.pcBackup->setCurrentWidget(f.tsStatus);
  // Index 3 is one of the choices that show the seconds field. Setting it from code sends no
  // activated signal, so the handler is called by hand.
  f.cbxStatus->setCurrentIndex(3);
  f.cbxStatusCloseUp();
  s.snap(&f, QStringLiteral("mailkeep-status"));

  f.pcBackup->setCurrentWidget(f.tsSelections);
  s.snap(&f, QStringLiteral("mailkeep-selections"));

  // A profile whose name no command line can give: marked where it is shown.
  f.Mk().MailProfile = QStringLiteral("- Archive -");
  // Changing MailProfile alters the data alone; this call brings the window in line with it.
  f.ProfileSelected();
  s.snap(&f, QStringLiteral("mailkeep-option-like-profile"));
}

void snapDialogs(TGallerySnap &s) {
  Scene scene;
  TMainForm &f = *scene.Form;
  snapModal<TSelectProfileDialog>(s, QStringLiteral("mailkeep-profiles"), [&] {
    TSelectProfileDialog d(&f);
    QString profile;
    d.Execute(f.DialogPos, f.Mk().ProfileList, profile);
  });
  snapModal<TSelectProfileDialog>(s, QStringLiteral("mailkeep-unknown-profile"), [&] {
    TSelectProfileDialog d(&f);
    QString profile;
    // The last argument is the note that the dialog shows when it was opened because of an unknown
    // profile.
    d.Execute(f.DialogPos, f.Mk().ProfileList, profile, QStringLiteral("Profile \"Old Mail\" not found!"));
  });
  const QString target = f.Mk().MailDir;
  snapModal<TSelectDialog>(s, QStringLiteral("mailkeep-restore-question"), [&] {
    TSelectRequest r;
    r.Title = QStringLiteral("Restore mail data from: /media/anna/Backup Disk/Mail/2026-12-12");
    r.Caption = QStringLiteral("Restoring mail data to \"%1\"\r\nwill overwrite all existing mails of profile "
                               "\"Default user\"!")
                    .arg(target);
    r.Buttons = QStringList{QStringLiteral("Other directory"), QStringLiteral("Continue")};
    r.Option = QStringLiteral("Clear mail profile completely prior to restoring");
    // The chosen button and the tick of the option share one number, in the same form as an
    // answer.
    r.PreSelection = rbContinue | SelectAnswerChecked;
    f.Mk().Select(r);
  });
  snapModal<TSelectDialog>(s, QStringLiteral("mailkeep-close-thunderbird"), [&] {
    TSelectRequest r;
    r.Caption = QStringLiteral("Please close the running Thunderbird application\r\nand then click \"Continue\" "
                               "to move mail data!");
    r.Warning = true;
    r.Buttons = QStringList{QStringLiteral("Continue")};
    f.Mk().Select(r);
  });
  snapModal<TSelectDialog>(s, QStringLiteral("mailkeep-scheduled-task"), [&] {
    TSelectRequest r;
    r.Title = QStringLiteral("Scheduled task for mail profile: default-release");
    r.Caption = QStringLiteral("Status: Ready\r\nLast run time: 12/12/2026 22:00\r\nNext run time: 12/13/2026 22:00");
    r.Buttons = QStringList{QStringLiteral("Run"), QStringLiteral("Edit"), QStringLiteral("Remove")};
    r.PreSelection = -1;
    f.Mk().Select(r);
  });
  snapModal<TDesktopIconDialog>(s, QStringLiteral("mailkeep-shortcut"), [&] {
    QString name = f.Mk().ShortcutName(), description = f.Mk().ShortcutDescription();
    // The dialog takes its options as one text, so the list is joined with blanks.
    QString options = f.Mk().GetPromptOptions(false).join(QLatin1Char(' '));
    EditDesktopShortcut(QStringLiteral("Backup mail data"), f.Mk().MailProfile, name, description, options);
  });
}

}  // namespace

BV_GALLERY_SHOTS({"mailkeep-main", snapMainWindow}, {"mailkeep-dialogs", snapDialogs});
