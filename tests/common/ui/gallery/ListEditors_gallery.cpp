// The list editors with a few entries: the list editor with every button and
// two columns, the history-list editor and the file-list editor.
#include "ui/lists/EditFileListDlg.h"
#include "ui/lists/EditHistListDlg.h"
#include "Gallery.h"
#include "ui/lists/SelectFromListDlg.h"

#include <QListWidget>

namespace {

// Opens each list editor with sample entries and has it photographed from inside its own modal
// loop. Every block follows the same path: fill the list, arm snapWhenShown(), then call
// Execute(), which blocks until the armed snap has taken the picture and closed the dialog. Arming
// after Execute() would be too late, as nobody would be there to close the dialog.
void snapSelectFromList(TGallerySnap &s) {
  {
    TSelectFromListDialog d;
    QStringList list{QStringLiteral("subject:invoice"), QStringLiteral("from:bank.example"),
                     QStringLiteral("to:anna@example.org"), QStringLiteral("older:365")};
    // Equals the second entry of the list, so the edited text is one the list already holds.
    QString text = QStringLiteral("from:bank.example");
    s.snapWhenShown(&d, QStringLiteral("select-from-list"));
    d.Execute(CenterOnScreen, QStringLiteral("Filter expressions"), QStringLiteral("&Expression:"),
              QStringLiteral("Mails matching any expression are skipped"),
              {soEdit, soOrder, soDelAll, soPrompt}, 1, tcLower, QStringLiteral("older:365"), list, text, true);
  }
  {
    // A fresh dialog in its own block; the one before is already destroyed, so none of its state
    // carries over.
    TSelectFromListDialog d;
    QStringList list;
    for (const char *e : {"7z", "avi", "bz2", "gif", "gz", "jpeg", "jpg", "mkv", "mp3", "mp4", "ogg", "png", "rar",
                          "webm", "xz", "zip"})
      list << QString::fromLatin1(e);
    // Two entries of the list joined by a bar, to go with soMulti below.
    QString text = QStringLiteral("jpg|png");
    s.snapWhenShown(&d, QStringLiteral("select-from-list-columns"));
    // Unlike the first call this asks for two columns, and it passes an empty prompt because
    // soPrompt is not among the options.
    d.Execute(CenterOnScreen, QStringLiteral("File types not to compress"), QStringLiteral("Type"), QString(),
              {soEdit, soOrder, soMulti, soNoConfirm}, 2, tcLower, QStringLiteral("zip,7z"), list, text, true);
  }
}

void snapEditHistList(TGallerySnap &s) {
  TEditHistListDialog d;
  TStringObjectList list = ToStringObjectList({QStringLiteral("smtp.example.org"), QStringLiteral("mail.example.com"),
                                               QStringLiteral("smtp.provider.example.net:587")});
  // Counted from zero, this is mail.example.com.
  int index = 1;
  s.snapWhenShown(&d, QStringLiteral("edit-hist-list"));
  d.Execute(CenterOnScreen, QString(), QStringLiteral("&Mail server:"), list, true, true, index);
}

void snapEditFileList(TGallerySnap &s) {
  TEditFileListDialog d;
  // Three ways to write an entry: a bare file name, a quoted name containing a space, and a full
  // path.
  TStringObjectList list = ToStringObjectList({QStringLiteral("daily.buj"), QStringLiteral("\"Photos 2026.buj\""),
                                               QStringLiteral("/media/anna/backup/weekly.buj")});
  s.snapWhenShown(&d, QStringLiteral("edit-file-list"));
  d.Execute(CenterOnScreen, QStringLiteral("Edit task list"), QStringLiteral("&Tasks:"),
            QStringLiteral("Backup task"), QStringLiteral("/home/anna/Borvane"), QStringLiteral("Backup tasks|*.buj"),
            list, {eoAdd, eoDelete, eoEdit, eoOrder});
}

}  // namespace

// The first shot writes two pictures, select-from-list and select-from-list-columns; the others
// write one each.
BV_GALLERY_SHOTS({"select-from-list", snapSelectFromList}, {"edit-hist-list", snapEditHistList},
                 {"edit-file-list", snapEditFileList});
