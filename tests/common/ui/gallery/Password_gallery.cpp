// The password dialogs and the selection dialog: asking for an archive's
// password with key depth and Skip, a new password asked twice with its
// quality bar, and a question with five answers and a check box.
#include "Gallery.h"
#include "ui/look/IconSets.h"
#include "ui/input/NewPwdDlg.h"
#include "ui/input/PwdDlg.h"
#include "ui/forms/SelectDlg.h"
#include "ui/forms/WinUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QTimer>

namespace {

// The pictures come from the icon set the build makes next to the programs.
void loadIcons() {
  const QString images = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../bin/images"));
  if (QDir(images).exists())
    LoadZipImages(QDir(images).absolutePath(), {QStringLiteral("dialogs")}, {QStringLiteral("/design:plain")});
}

// Photographs the dialog while its modal loop runs, then closes it.
template <class T>
void snapWhileShown(TGallerySnap &s, T &d, const QString &name, std::function<void(T &)> prepare = nullptr) {
  QTimer::singleShot(0, &d, [&s, &d, name, prepare]() {
    if (prepare) prepare(d);
    s.snap(&d, name);
    d.reject();
  });
}

void snapPassword(TGallerySnap &s) {
  loadIcons();
  TPasswordDialog d;
  snapWhileShown<TPasswordDialog>(s, d, QStringLiteral("password"), [](TPasswordDialog &d) {
    d.edtPwd->setText(QStringLiteral("Pässwörd€ж"));
  });
  QString pwd;
  int mode = PwdEnc256;
  d.Execute(CenterOnScreen, QStringLiteral("Encrypted archive"),
            QStringLiteral("The archive \"Documents 2026-12-12.zip\" is encrypted.\r\nEnter its password:"), true,
            true, pwd, mode);
}

void snapNewPassword(TGallerySnap &s) {
  loadIcons();
  TNewPwdDialog d;
  snapWhileShown<TNewPwdDialog>(s, d, QStringLiteral("new-password"));
  QString pwd = QStringLiteral("aB3xy7Kq");
  d.Execute(CenterOnScreen, QStringLiteral("Password of the backup task"), pwd, true, true, 8);

  TNewPwdDialog weak;
  snapWhileShown<TNewPwdDialog>(s, weak, QStringLiteral("new-password-weak"), [](TNewPwdDialog &d) {
    d.edtPwd->setText(QStringLiteral("hunter2x"));
  });
  pwd.clear();
  weak.Execute(CenterOnScreen, QStringLiteral("Password"), pwd, false, false, 8);
}

void snapSelect(TGallerySnap &s) {
  loadIcons();
  TSelectDialog d;
  snapWhileShown<TSelectDialog>(s, d, QStringLiteral("select"));
  d.Execute(CenterOnScreen, QString(),
            QStringLiteral("The folder \"/home/anna/Documents/Invoices\" is not empty.\r\nWhat shall be done with it?"),
            mtConfirmation, fsfBold,
            {QStringLiteral("Move to trash"), QStringLiteral("Delete"), QStringLiteral("Keep"),
             QStringLiteral("Open"), QStringLiteral("Rename")},
            QStringLiteral("Do the same for all further folders"), 0, 0x101);
}

}  // namespace

BV_GALLERY_SHOTS({"password", snapPassword}, {"new-password", snapNewPassword}, {"select", snapSelect});
