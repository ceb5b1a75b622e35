// The lists and small inputs of Mailkeep's mail settings dialog: the
// recipients' check marks, attachments, zip key, placeholders and the history boxes.
#include "mail/ui/BuMailDlg.h"

#include "BuConsts.h"
#include "StringFormat.h"
#include "StringUtils.h"
#include "ui/controls/HListBox.h"
#include "ui/controls/KxButtons.h"
#include "ui/forms/ShowMessageDlg.h"
#include "ui/input/InpText.h"
#include "ui/input/NewPwdDlg.h"
#include "ui/input/PhDlg.h"
#include "ui/lists/EditHistListDlg.h"

#include <QComboBox>
#include <QCursor>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>

namespace BuMailDlg {

// Turns the list back into data: the text is the address and the check mark the mode. An unticked
// recipient is returned too, with mmNone, so switching someone off does not lose the address. One
// ticked and one grey entry give two records, mmAlways and mmError.
QList<TRecipient> TMailDialog::Recipients() const {
  QList<TRecipient> list;
  for (int i = 0; i < lbRecipients->count(); ++i) {
    const QListWidgetItem *item = lbRecipients->item(i);
    const TMailMode mode = item->checkState() == Qt::PartiallyChecked ? mmError
                           : item->checkState() == Qt::Unchecked      ? mmNone
                                                                      : mmAlways;
    list << TRecipient{item->text(), mode};
  }
  return list;
}

QStringList TMailDialog::AttachmentEntries() const {
  QStringList list;
  for (int i = 0; i < lbAttachments->count(); ++i) list << lbAttachments->item(i)->text();
  return list;
}

// Puts the meaning of the check mark into the tool tip. The text does not follow the state by
// itself, so this has to run again after each change of the check mark.
void TMailDialog::UpdateRecipientHint(QListWidgetItem *Item) {
  if (!Item) return;
  switch (Item->checkState()) {
    case Qt::Unchecked: Item->setToolTip(Tr("No mails are sent to this recipient")); break;
    case Qt::PartiallyChecked: Item->setToolTip(Tr("This recipient will receive a mail only if errors occured")); break;
    default: Item->setToolTip(Tr("This recipient will receive a mail in any case"));
  }
}

// The base class creates the item and puts it into the list; here it becomes a three-state one. A
// new recipient starts ticked, and the hint is set last because it is read from the check state.
QListWidgetItem *TMailDialog::NewRecipientItem(const QString &Address) {
  QListWidgetItem *item = TMailForm::NewRecipientItem(Address);
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsUserTristate);
  item->setCheckState(Qt::Checked);
  UpdateRecipientHint(item);
  return item;
}

// Path is both the text offered and the result. False means cancelled or nothing but blanks
// entered; Path may have been changed even then, so callers use it only after true.
bool TMailDialog::AskAttachmentPath(const QString &Title, QString &Path) {
  if (!InputText(QCursor::pos(), Title, Tr("File path:"), false, Path)) return false;
  Path = Path.trimmed();
  return !Path.isEmpty();
}

void TMailDialog::AddAttachments() {
  if (lbAttachments->count() >= MaxAttachments) {
    InfoDialogAt(QCursor::pos(), SafeFormat(Tr("The maximum number of attachments is %u!"), MaxAttachments));
    return;
  }
  // The file dialog opens in the folder of the current attachment, if there is one.
  const QListWidgetItem *current = lbAttachments->currentItem();
  const QString start = current ? QFileInfo(current->text()).absolutePath() : QString();
  const QStringList files = QFileDialog::getOpenFileNames(this, Tr("Select files to be attached"), start,
                                                          Tr("All files") + QStringLiteral(" (*)"));
  // The limit is tested again for each file, since the selection may exceed the room left: with
  // two places free and five files chosen, the first two are added and the rest are dropped
  // without a message.
  for (const QString &f : files)
    if (lbAttachments->count() < MaxAttachments) lbAttachments->addItem(f);
}

void TMailDialog::EditAttachment() {
  QListWidgetItem *item = lbAttachments->currentItem();
  // A list can keep a current item that is no longer selected. Without a selected one the call
  // adds a typed path instead of editing, and so has to respect the limit as AddAttachments does.
  if (!item || !item->isSelected()) {
    if (lbAttachments->count() >= MaxAttachments) {
      InfoDialogAt(QCursor::pos(), SafeFormat(Tr("The maximum number of attachments is %u!"), MaxAttachments));
      return;
    }
    QString path;
    if (AskAttachmentPath(Tr("Add attachment"), path)) lbAttachments->addItem(path);
    return;
  }
  QString path = item->text();
  if (AskAttachmentPath(Tr("Edit attachment"), path)) item->setText(path);
}

void TMailDialog::RemoveAttachments() {
  const QList<QListWidgetItem *> selected = lbAttachments->selectedItems();
  if (selected.isEmpty() || !ConfirmDialogAt(QCursor::pos(), Tr("Remove selected attachments?"))) return;
  // Deleting a QListWidgetItem also takes it out of its list, so no takeItem is needed. The loop
  // runs over a separate list of pointers, which the removals do not disturb.
  qDeleteAll(selected);
}

// Zip options matter only when a log is attached, so "never" greys out the whole group.
void TMailDialog::LogModeClicked() { gbZip->setEnabled(!rbLogNever->isChecked()); }

void TMailDialog::ZipModeClicked() {
  // Keeps the password window from opening when this is called before the dialog is on the screen,
  // for instance while its controls are being filled.
  if (!isVisible()) return;
  QString pwd;
  const QPoint corner = gbZip->mapToGlobal(QPoint(gbZip->width(), 0));
  // The new key goes into a local first, so a cancelled input leaves CryptPwd as it was.
  if (ShowNewPwdDialog(corner, Tr("File encryption"), pwd, true, false, BvSettings.OtherSettings.MinPwdLength))
    CryptPwd = pwd;
}

void TMailDialog::InsertPlaceholder() {
  const QString ph =
      ShowPlaceHolderDialog(btnPlaceholder->mapToGlobal(QPoint(btnPlaceholder->width(), btnPlaceholder->height())),
                            ptMail, Action);
  if (ph.isEmpty()) return;
  QLineEdit *edit = edSubject->lineEdit();
  // Inserts at the cursor and replaces selected text; the rest of the subject stays.
  if (edit) edit->insert(ph);
}

void TMailDialog::EditHistory(QComboBox *Box) {
  // Sender and reply boxes have no list of their own: both show hl. Editing either one therefore
  // changes hl and refills both, while any other box is edited from its own entries.
  const bool addresses = Box == cbSender || Box == cbReply;
  QStringList items;
  if (addresses) {
    items = hl;
  } else {
    for (int i = 0; i < Box->count(); ++i) items << Box->itemText(i);
  }
  TStringObjectList list = ToStringObjectList(items);
  if (!EditListEntries(Box->mapToGlobal(QPoint(0, Box->height())), Tr("Edit list ..."), Box->toolTip(), list)) return;
  items = StringObjectTexts(list);
  if (addresses) {
    hl = items;
    for (QComboBox *b : {cbSender, cbReply}) {
      // Clearing and refilling an editable box changes its text, so what the user had typed is
      // saved before and put back after.
      const QString text = b->currentText();
      b->clear();
      b->addItems(hl);
      b->setCurrentText(text);
    }
    return;
  }
  const QString text = Box->currentText();
  // A THistoryCombo takes the new list through AssignList; a plain combo box is refilled by hand.
  if (auto *history = qobject_cast<THistoryCombo *>(Box))
    history->AssignList(items);
  else {
    Box->clear();
    Box->addItems(items);
  }
  Box->setCurrentText(text);
}

}  // namespace BuMailDlg
