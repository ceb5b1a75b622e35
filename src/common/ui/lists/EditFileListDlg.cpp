/*
 * Edits a list of file names in a dialog: add, replace, remove and reorder. Execute copies the
 * caller's entries into list items, and the click handlers change those items. On OK, Entries
 * reads them back into the caller's list; after Cancel that list is untouched. An item carries the
 * stored form of the entry and the caller's object as data, while its text shows the name without
 * quotes. New names come from ChooseFiles and pass through ListEntry, which shortens and quotes
 * them.
 */
#include "EditFileListDlg.h"

#include "ui/forms/BvUtilsUi.h"
#include "ui/controls/KxButtons.h"
#include "ListEditParts.h"
#include "PathUtils.h"
#include "StringFormat.h"
#include "StringUtils.h"
#include "ui/look/SvgIconList.h"
#include "ui/forms/WinUtils.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Positions in imlGlyphs; the order must match the names given to AddNames.
enum TGlyph { giUp, giDown, giAdd, giEdit, giDelete, giOk, giCancel };

// Holds the object the caller attached to the entry. It travels with the item when that is moved
// and is handed back by Entries.
constexpr int ObjectRole = Qt::UserRole;
// The entry as the list stores it (quoted where it holds a blank or a comma);
// the list shows it without the quotes.
constexpr int EntryRole = Qt::UserRole + 1;

// One chooser for the whole program, created at first use. While it is empty, ChooseFiles runs the
// file dialog itself.
TFileListChooser &Chooser() {
  static TFileListChooser chooser;
  return chooser;
}

// An empty list means cancelled; the callers then change nothing.
QStringList RunFileDialog(QFileDialog &dialog) {
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.selectedFiles();
}

// An entry without the quotes ListEntry may have put around it.
QString Unquoted(const QString &entry) {
  // An entry without a leading quote is taken as it stands. A quoted one is parsed as a comma list
  // and its first element used: "a b.txt" in quotes gives a b.txt. If parsing yields nothing,
  // value(0) gives an empty text.
  if (!entry.startsWith(QLatin1Char('"'))) return entry;
  return CommaTextToList(entry, QLatin1Char(','), QLatin1Char('"'), true).value(0);
}

// Shows a stored entry as the file name it stands for.
void SetEntry(QListWidgetItem *item, const QString &entry) {
  // Text and stored form have to change together, since Entries reads the stored form and
  // ChooseFiles the text. The object of the item is not touched.
  item->setData(EntryRole, entry);
  item->setText(Unquoted(entry));
}

}  // namespace

// Replaces the file dialog run by ChooseFiles for dialogs already open as well; an empty chooser
// brings the dialog back.
void SetFileListChooser(TFileListChooser chooser) { Chooser() = std::move(chooser); }

TEditFileListDialog::TEditFileListDialog(QWidget *parent) : TBvDialog(parent, DialogsDomain) {
  setObjectName(QStringLiteral("EditFileListDialog"));
  setWindowTitle(Tr("Edit items from list"));
  imlGlyphs = new TSvgIconList(this, 20);
  imlGlyphs->setObjectName(QStringLiteral("imlGlyphs"));
  imlGlyphs->AddNames({QStringLiteral("arrow-up"), QStringLiteral("arrow-down"), QStringLiteral("add"),
                       QStringLiteral("edit"), QStringLiteral("delete"), QStringLiteral("ok"),
                       QStringLiteral("cancel")});

  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(10, 10, 10, 10);
  layout->setSpacing(10);
  auto *left = new QVBoxLayout;
  left->setSpacing(5);
  lbDesc = new QLabel(this);
  lbDesc->setObjectName(QStringLiteral("lbDesc"));
  lbxStringList = new QListWidget(this);
  lbxStringList->setObjectName(QStringLiteral("lbxStringList"));
  lbxStringList->setSelectionMode(QAbstractItemView::SingleSelection);
  lbxStringList->setMinimumSize(300, 200);
  // The label names the list for keyboard and screen reader; Execute supplies another name when
  // there is no description.
  lbDesc->setBuddy(lbxStringList);
  left->addWidget(lbDesc);
  left->addWidget(lbxStringList, 1);
  layout->addLayout(left, 1);

  auto makeBtn = [this](QWidget *parent, const QString &caption, const char *name, int glyph, const char *hint) {
    // A button without a hint passes nullptr, which must not reach Tr.
    return NewListEditButton(parent, name, caption, imlGlyphs, glyph, hint ? Tr(hint) : QString());
  };
  auto *right = new QVBoxLayout;
  right->setSpacing(5);
  gbxMove = NewMoveGroup(this, Tr("Move item"), imlGlyphs, giUp, Tr("Move file up"), giDown, Tr("Move file down"),
                         UpBtn, DownBtn);
  right->addWidget(gbxMove);
  btnAdd = makeBtn(this, Tr("&Add"), "btnAdd", giAdd, nullptr);
  btnEdit = makeBtn(this, Tr("&Edit"), "btnEdit", giEdit, nullptr);
  btnDelete = makeBtn(this, Tr("&Remove"), "btnDelete", giDelete, nullptr);
  right->addWidget(btnAdd);
  right->addWidget(btnEdit);
  right->addWidget(btnDelete);
  right->addStretch(1);
  AddOkCancelColumn(right, this, imlGlyphs, giOk, Tr("OK"), giCancel, Tr("Cancel"), OKBtn, CancelBtn);
  layout->addLayout(right);

  // The suite's own file dialog, not the desktop's: it looks the same in
  // every session and answers the keyboard the same way.
  OpenDialog = new QFileDialog(this);
  OpenDialog->setObjectName(QStringLiteral("OpenDialog"));
  OpenDialog->setOption(QFileDialog::DontUseNativeDialog, true);
  OpenDialog->setAcceptMode(QFileDialog::AcceptOpen);
  OpenDialog->setSizeGripEnabled(true);

  connect(btnAdd, &QPushButton::clicked, this, [this] { AddClick(); });
  connect(btnEdit, &QPushButton::clicked, this, [this] { EditClick(); });
  connect(btnDelete, &QPushButton::clicked, this, [this] { DeleteClick(); });
  connect(UpBtn, &QPushButton::clicked, this, [this] { UpClick(); });
  connect(DownBtn, &QPushButton::clicked, this, [this] { DownClick(); });

  LoadIcons({imlGlyphs});
  resize(480, 300);
}

bool TEditFileListDialog::Execute(const QPoint &APos, const QString &Titel, const QString &Desc,
                                  const QString &Prompt, const QString &Dir, const QString &Ext,
                                  TStringObjectList &SList, TEditOptions Options) {
  // A dialog shown again does not keep an earlier caller's title.
  setWindowTitle(Titel.isEmpty() ? Tr("Edit items from list") : Titel);
  // Kept for the click handlers: the folder entries are made relative to, the words for the file
  // dialog's title and the file filter.
  FPath = Dir;
  FPrompt = Prompt;
  FExt = Ext;
  lbDesc->setText(Desc);
  lbDesc->setVisible(!Desc.isEmpty());
  // Without a description the label is hidden and cannot name the list, so the window title does.
  lbxStringList->setAccessibleName(Desc.isEmpty() ? windowTitle() : QString());
  // Hiding a button also switches its action off, because the click handlers test the visibility
  // first. They do nothing before the dialog is shown either.
  btnAdd->setVisible(Options.Contains(eoAdd));
  btnDelete->setVisible(Options.Contains(eoDelete));
  btnEdit->setVisible(Options.Contains(eoEdit));
  gbxMove->setVisible(Options.Contains(eoOrder));

  lbxStringList->clear();
  for (const TStringObject &e : SList) {
    auto *item = new QListWidgetItem;
    SetEntry(item, e.Text);
    item->setData(ObjectRole, e.Object);
    lbxStringList->addItem(item);
  }
  // Does nothing on an empty list.
  SelectRow(0);
  lbxStringList->setFocus();

  if (ShowModalAt(APos) != mrOk) return false;
  // Replaces the whole list, so order, removals and additions arrive in one step.
  SList = Entries();
  return true;
}

// With the folder /data, the file "/data/sub/a b.txt" becomes "sub/a b.txt" and is stored in
// quotes because of the blank. A file outside the folder keeps its full path, as does the folder
// itself, and so does any name when no folder is given.
QString TEditFileListDialog::ListEntry(const QString &FileName) const {
  QString name = FileName;
  if (!FPath.isEmpty() && IsSubDir(FPath, FileName) && !SameDirectory(FPath, FileName))
    name = MakeRelativePath(FPath, FileName);
  return QuoteIfNeeded(name, QStringLiteral(" ,"));
}

TStringObjectList TEditFileListDialog::Entries() const {
  TStringObjectList out;
  for (int i = 0; i < lbxStringList->count(); ++i) {
    const QListWidgetItem *item = lbxStringList->item(i);
    // Takes the stored form and not the shown text, which lacks the quotes. An added entry has no
    // object and yields an invalid QVariant.
    out.append({item->data(EntryRole).toString(), item->data(ObjectRole)});
  }
  return out;
}

QStringList TEditFileListDialog::ChooseFiles(const QString &Title, bool Several) {
  QString start = FPath;
  if (const QListWidgetItem *item = lbxStringList->currentItem()) {
    // The shown text, because a leading quote in the stored form would keep an absolute path from
    // being recognised.
    const QString entry = item->text();
    // An entry "/srv/x/a.txt" opens the dialog in "/srv/x"; a relative entry leaves it in the
    // caller's folder.
    if (IsAbsolutePath(entry)) start = QFileInfo(entry).path();
  }
  OpenDialog->setWindowTitle(Title);
  OpenDialog->setFileMode(Several ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  OpenDialog->setNameFilters(FileDialogFilters(FExt));
  OpenDialog->setDirectory(start);
  // Clears the name left from the previous use of the dialog.
  OpenDialog->selectFile(QString());
  // A chooser gets the dialog fully prepared, so it can read title, mode, filters and folder from
  // it.
  return Chooser() ? Chooser()(*OpenDialog) : RunFileDialog(*OpenDialog);
}

void TEditFileListDialog::SelectRow(int row) {
  // Rows out of range are ignored, so callers may pass -1 for an empty list.
  if (row >= 0 && row < lbxStringList->count())
    lbxStringList->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
}

void TEditFileListDialog::AddClick() {
  if (!btnAdd->isVisible()) return;
  const QStringList files = ChooseFiles(SafeFormat(Tr("Add %s"), FPrompt), true);
  // Files are appended in the order returned. There is no check for duplicates: a file already
  // listed gets a second entry.
  for (const QString &f : files) {
    auto *item = new QListWidgetItem;
    SetEntry(item, ListEntry(f));
    lbxStringList->addItem(item);
  }
  if (!files.isEmpty()) SelectRow(lbxStringList->count() - 1);
}

void TEditFileListDialog::EditClick() {
  if (!btnEdit->isVisible()) return;
  QListWidgetItem *item = lbxStringList->currentItem();
  // The current item can be unselected, and then there is nothing to replace.
  if (!item || !item->isSelected()) return;
  const QStringList files = ChooseFiles(SafeFormat(Tr("Replace %s"), FPrompt), false);
  // The item keeps its place and its object; only the file name changes.
  if (!files.isEmpty()) SetEntry(item, ListEntry(files.constFirst()));
}

void TEditFileListDialog::DeleteClick() {
  if (!btnDelete->isVisible()) return;
  QListWidgetItem *item = lbxStringList->currentItem();
  if (!item || !item->isSelected()) return;
  // Only the dialog's copy of the entry goes; its object stays the caller's
  // until OK replaces the caller's list.
  const int row = lbxStringList->row(item);
  // takeItem passes ownership to the caller, so the item has to be deleted here. The row is read
  // before, while the item still belongs to the list.
  delete lbxStringList->takeItem(row);
  // Selects the entry that moved up, or the new last one: removing row 2 of three selects row 1.
  // For an emptied list this is -1, which SelectRow ignores.
  SelectRow(std::min(row, lbxStringList->count() - 1));
}

void TEditFileListDialog::UpClick() {
  if (!gbxMove->isVisible()) return;
  const int row = lbxStringList->currentRow();
  if (row <= 0) return;
  // The item is taken out before it is inserted, and rows above it keep their numbers, so row - 1
  // is still the right place. Its data moves with it.
  lbxStringList->insertItem(row - 1, lbxStringList->takeItem(row));
  SelectRow(row - 1);
}

void TEditFileListDialog::DownClick() {
  if (!gbxMove->isVisible()) return;
  const int row = lbxStringList->currentRow();
  // Covers both no current row and the last row, which has nothing below it to change places with.
  if (row < 0 || row >= lbxStringList->count() - 1) return;
  // Taking the item out moves the next one up to row, so row + 1 is the place just after it:
  // moving A in A, B, C leaves B, C and then gives B, A, C.
  lbxStringList->insertItem(row + 1, lbxStringList->takeItem(row));
  SelectRow(row + 1);
}

bool ShowEditFileListDialog(const QPoint &APos, const QString &Titel, const QString &Desc, const QString &Prompt,
                            const QString &Dir, const QString &Ext, TStringObjectList &SList, TEditOptions Options) {
  // The dialog lives for this call; on OK the entries have been copied into SList before it is
  // destroyed.
  TEditFileListDialog dialog;
  return dialog.Execute(APos, Titel, Desc, Prompt, Dir, Ext, SList, Options);
}
