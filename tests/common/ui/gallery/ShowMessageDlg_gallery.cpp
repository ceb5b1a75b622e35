// The message dialog in every type: short and long texts, a path wider than the
// screen, a list longer than the screen, and the hint style.
#include "Gallery.h"
#include "ui/forms/ShowMessageDlg.h"

#include <QStringList>

namespace {

// Opens ten message dialogs in turn and photographs each while it is up. snapMessage first queues
// an action and then calls ShowMessageDialog; the action receives the open dialog, takes the
// picture and closes it. The order matters, because the call does not come back before the dialog
// is closed. One action is queued for each dialog, so pictures and messages stay paired.
void snapMessage(TGallerySnap &snap, const QString &name, TMsgDialogType type, const QString &text,
                 TMsgDlgBtn def = mbYes) {
  QueueMessageAction([&snap, name](TShowMsgDialog &d) {
    snap.snap(&d, name);
    // Ends the dialog without pressing a button; the result is ignored by the caller.
    d.done(0);
  });
  ShowMessageDialog(CenterOnScreen, text, 0, type, def, dmPrimary);
}

void snapMessages(TGallerySnap &s) {
  snapMessage(s, QStringLiteral("msg-information"), mdtInformation,
              QStringLiteral("Backup|The backup of 1,234 files has finished."));
  snapMessage(s, QStringLiteral("msg-warning"), mdtWarning,
              QStringLiteral("Some files could not be read.\r\nSee the log for details."));
  QString path = QStringLiteral("/media/backup-disk/Borvane6");
  // Adds 590 characters, ten parts of 23 and fifteen of 24, with no space in them where a line
  // could wrap.
  for (int i = 0; i < 25; ++i) path += QStringLiteral("/deeply-nested-folder-%1").arg(i);
  snapMessage(s, QStringLiteral("msg-error-long-path"), mdtError, QStringLiteral("Cannot write to:\r\n") + path);
  QStringList files;
  // With the heading line this makes a text of 81 lines.
  for (int i = 1; i <= 80; ++i)
    files << QStringLiteral("/home/anna/.thunderbird/default/Mail/Local Folders/Archive-%1.msf").arg(i);
  snapMessage(s, QStringLiteral("msg-error-many-lines"), mdtError,
              QStringLiteral("These files could not be copied:\r\n") + files.join(QStringLiteral("\r\n")));
  // Overrides the mbYes default argument, so this question is shown with No as its default button.
  snapMessage(s, QStringLiteral("msg-confirm"), mdtConfirm, QStringLiteral("Delete the selected task?"), mbNo);
  snapMessage(s, QStringLiteral("msg-confirm-error"), mdtConfirmError,
              QStringLiteral("The destination is not available. Go on anyway?"));
  snapMessage(s, QStringLiteral("msg-confirm-retry"), mdtConfirmRetry,
              QStringLiteral("The disk is full.\r\nInsert another disk and try again."), mbRetry);
  snapMessage(s, QStringLiteral("msg-confirm-cancel"), mdtConfirmCancel, QStringLiteral("Save the changes?"));
  snapMessage(s, QStringLiteral("msg-yes-no-cancel"), mdtConfirmYesNo, QStringLiteral("Save the task before closing?"),
              mbYes);
  snapMessage(s, QStringLiteral("msg-hint"), mdtCustom,
              QStringLiteral("Folder where the backup of the mail profile is written"));
}

}  // namespace

BV_GALLERY_SHOTS({"messages", snapMessages});
