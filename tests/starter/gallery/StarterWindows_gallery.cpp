// BvStarter's window with two groups, the second one current with four task
// files, and its dialogs: the mail settings, the application dialog, and the
// shortcut dialog for a desktop shortcut and for a scheduled task.
#include "Gallery.h"
#include "IniFileUtils.h"
#include "mail/mMailer10.h"
#include "starter/StarterSettings.h"
#include "starter/ui/AppDlg.h"
#include "starter/ui/MailDlg.h"
#include "starter/ui/ShortcutDlg.h"
#include "starter/ui/StarterMain.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// Holds a shown main window over a throwaway home directory. Dir is declared before Form, so the
// form is destroyed first and its ini file and task files still exist while it shuts down;
// swapping the two members would delete them under a live window.
struct Scene {
  QTemporaryDir Dir;
  std::unique_ptr<TMainForm> Form;

  // The state travels through disk: the settings are filled in here, saved as an ini file, and the
  // form is given only that file's path.
  Scene() {
    const QString home = Dir.path();
    const QString jobs = home + QStringLiteral("/Documents/Borvane/");
    // Opening a QFile for writing creates no directories, so the task folder has to exist before
    // the loop below fills it.
    QDir().mkpath(jobs);
    QDir().mkpath(home + QStringLiteral("/logs"));
    TStarterSettings s;
    TTaskProperties *daily = s.Groups.Add(QStringLiteral("Daily"));
    daily->User = QStringLiteral("backup");
    TTaskProperties *week = s.Groups.Add(QStringLiteral("Week End"));
    week->User = QStringLiteral("OFFICE\\backup-admin");
    week->Pwd = QStringLiteral("stored");
    week->PwdPrompt = false;
    week->ParProc = true;
    week->StartDelay = 30;
    week->Status = 3;
    week->Delay = 10;
    week->NoSplash = true;
    week->AltLogDir = home + QStringLiteral("/logs");
    for (const char *t : {"Documents.buj", "Photos 2026.buj", "Mail archive.buj", "Projects.buj"}) {
      const QString file = jobs + QString::fromUtf8(t);
      QFile f(file);
      f.open(QIODevice::WriteOnly);
      f.write("[Global]\r\n");
      // Wrapping t in a QByteArray compares the text rather than two pointers. The flag is false
      // for "Mail archive.buj" and true for the other three, so the list shows both states.
      week->AddTask(file, QByteArray(t) != "Mail archive.buj");
    }
    s.LastTask = QStringLiteral("Week End");
    s.MailData.SMTP = QStringLiteral("smtp.example.org");
    s.MailData.Recipients = QStringLiteral("admin@example.org");
    s.MailData.Enabled = true;
    // Has to come before the form is constructed, which is handed the path and not s.
    SaveToIni(home + QStringLiteral("/BvStarter.ini"), s);
    Form = std::make_unique<TMainForm>(QStringList{QStringLiteral("/ini:") + home + QStringLiteral("/BvStarter.ini")});
    // The scheduled-task buttons as they are with a wizard.
    Form->NewTaskWizard = [](const QString &, const QStringList &) { return 2; };
    Form->EditTaskWizard = [] { return 2; };
    Form->move(60, 40);
    Form->show();
  }
};

void snapMainWindow(TGallerySnap &s) {
  Scene scene;
  s.snap(scene.Form.get(), QStringLiteral("starter-main"));
}

void snapMailDialog(TGallerySnap &s) {
  Scene scene;
  MailDlg::TMailDialog &d = *scene.Form->MailDialog;
  MailDlg::TMailData data;
  data.SMTP = QStringLiteral("smtp.example.org");
  data.Port = 465;
  data.SecureMode = 3;
  data.Username = QStringLiteral("backup-reports");
  data.Password = QStringLiteral("secret-password");
  data.Sender = QStringLiteral("Night backups");
  data.ReplyTo = QStringLiteral("it@example.org");
  data.Recipients = QStringLiteral("admin@example.org,it-support@example.org");
  data.Subject = QStringLiteral("BvStarter error report");
  data.CertFingerprint = QStringLiteral(
      "3A:9F:12:C4:7B:E0:55:81:D2:6C:0F:AA:34:91:BE:27:60:1D:C8:93:4E:F7:02:B5:6A:11:8C:D9:E4:37:50:2F");
  data.Enabled = true;
  // Queued before Execute because a zero timer fires only once an event loop runs, here the
  // dialog's own. The picture is then taken with the dialog filled in, and reject() lets Execute
  // return; without it the run would wait for a user.
  QTimer::singleShot(0, &d, [&] {
    s.snap(&d, QStringLiteral("starter-mail"));
    d.reject();
  });
  d.Execute(QStringLiteral("Send mail on errors"), false, data);
}

void snapAppDialog(TGallerySnap &s) {
  Scene scene;
  TAppDialog &d = *scene.Form->AppDialog;
  d.edFileMgr->setText(QStringLiteral("/usr/bin/thunar"));
  // The first entry quotes its path because the path contains a space and an argument follows it.
  d.cbApp->addItems({QStringLiteral("\"/opt/My Tools/restore-check\" --verbose"), QStringLiteral("/usr/bin/xterm")});
  QString user = QStringLiteral("OFFICE\\backup-admin"), pwd, app;
  QTimer::singleShot(0, &d, [&] {
    s.snap(&d, QStringLiteral("starter-app"));
    d.reject();
  });
  d.Execute(user, pwd, app);
}

void snapShortcutDialog(TGallerySnap &s) {
  Scene scene;
  TShortcutDialog &d = *scene.Form->ShortcutDialog;
  const QStringList groups{QStringLiteral("Daily"), QStringLiteral("Week End"), QStringLiteral("Photos")};
  QString name = QStringLiteral("Nightly backups");
  // Group names and slash options share one list. "Photos" is offered in groups but left out here,
  // so one group stays unchosen.
  QStringList cmd{QStringLiteral("Daily"), QStringLiteral("Week End"), QStringLiteral("/force"),
                  QStringLiteral("/logmode:1"), QStringLiteral("/lockscreen"), QStringLiteral("/end:shutdown"),
                  QStringLiteral("/term")};
  QTimer::singleShot(0, &d, [&] {
    s.snap(&d, QStringLiteral("starter-shortcut"));
    d.reject();
  });
  d.Execute(QStringLiteral("Create Desktop shortcut"), QStringLiteral("Name of shortcut:"), true, groups, name, cmd);
  // The same dialog object and variables serve the second picture, so both are reset to leave
  // nothing of the first run in it.
  name.clear();
  cmd = QStringList{QStringLiteral("Photos"), QStringLiteral("/suspend:hibernate")};
  // Queued only after the first Execute has returned; set up earlier, it would fire in the first
  // dialog's event loop and picture the wrong state.
  QTimer::singleShot(0, &d, [&] {
    s.snap(&d, QStringLiteral("starter-task"));
    d.reject();
  });
  d.Execute(QStringLiteral("Create Scheduled Task"), QStringLiteral("Name of task:"), false, groups, name, cmd,
            QStringLiteral("Next"));
}

}  // namespace

// Each function builds its own Scene, so the shots share no settings or files. The
// starter-shortcut entry also produces the starter-task picture.
BV_GALLERY_SHOTS({"starter-main", snapMainWindow}, {"starter-mail", snapMailDialog},
                 {"starter-app", snapAppDialog}, {"starter-shortcut", snapShortcutDialog});
