/*
 * Lets the user remove, rename and reorder list entries in a modal dialog and hands the result
 * back only when it ends with OK. Execute turns the caller's list into widget rows, each carrying
 * its text, its object and, as an id, the index it started from. The button handlers change those
 * rows alone; Move does so by copying them out, swapping and rebuilding the widget. After OK,
 * Entries reads the rows back into the caller's list, and the ids show where a preselected entry
 * has ended up.
 */
#include "EditHistListDlg.h"

#include "ui/input/InputString.h"
#include "ui/controls/KxButtons.h"
#include "ListEditParts.h"
#include "ui/forms/ShowMessageDlg.h"
#include "StringFormat.h"
#include "StringUtils.h"
#include "ui/look/SvgIconList.h"
#include "ui/forms/WinUtils.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The values index the icons, so their order must match the names given to AddNames in the
// constructor.
enum TGlyph { giUp, giDown, giDelete, giEdit, giOk, giCancel };

// Item data: the entry's object, and a number that tells the entry apart
// from its equals in text wherever it moves.
constexpr int ObjectRole = Qt::UserRole;
constexpr int IdRole = Qt::UserRole + 1;

}  // namespace

TEditHistListDialog::TEditHistListDialog(QWidget *parent) : TBvDialog(parent, DialogsDomain) {
  setObjectName(QStringLiteral("EditHistListDialog"));
  setWindowTitle(Tr("Edit list entries"));
  imlGlyphs = new TSvgIconList(this, 20);
  imlGlyphs->setObjectName(QStringLiteral("imlGlyphs"));
  imlGlyphs->AddNames({QStringLiteral("arrow-up"), QStringLiteral("arrow-down"), QStringLiteral("delete"),
                       QStringLiteral("edit"), QStringLiteral("ok"), QStringLiteral("cancel")});

  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(10, 10, 10, 10);
  layout->setSpacing(10);
  auto *left = new QVBoxLayout;
  left->setSpacing(5);
  lbDesc = new QLabel(this);
  lbDesc->setObjectName(QStringLiteral("lbDesc"));
  lbxStringList = new QListWidget(this);
  lbxStringList->setObjectName(QStringLiteral("lbxStringList"));
  lbxStringList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lbxStringList->setMinimumHeight(200);
  lbxStringList->setMinimumWidth(200);
  lbDesc->setBuddy(lbxStringList);
  left->addWidget(lbDesc);
  left->addWidget(lbxStringList, 1);
  layout->addLayout(left, 1);

  auto makeBtn = [this](QWidget *parent, const QString &caption, const char *name, int glyph, const char *hint) {
    return NewListEditButton(parent, name, caption, imlGlyphs, glyph, hint ? Tr(hint) : QString());
  };
  auto *right = new QVBoxLayout;
  right->setSpacing(5);
  gbxMove = NewMoveGroup(this, Tr("Move entry"), imlGlyphs, giUp, Tr("Move item up"), giDown, Tr("Move item down"),
                         UpBtn, DownBtn);
  right->addWidget(gbxMove);
  btnDelete = makeBtn(this, Tr("&Remove"), "btnDelete", giDelete, "Remove item");
  btnEdit = makeBtn(this, Tr("&Edit"), "btnEdit", giEdit, "Edit item");
  right->addWidget(btnDelete);
  right->addWidget(btnEdit);
  right->addStretch(1);
  AddOkCancelColumn(right, this, imlGlyphs, giOk, Tr("OK"), giCancel, Tr("Cancel"), OKBtn, CancelBtn);
  layout->addLayout(right);

  connect(btnDelete, &QPushButton::clicked, this, [this] { DeleteClick(); });
  connect(btnEdit, &QPushButton::clicked, this, [this] { EditClick(); });
  connect(UpBtn, &QPushButton::clicked, this, [this] { UpClick(); });
  connect(DownBtn, &QPushButton::clicked, this, [this] { DownClick(); });

  LoadIcons({imlGlyphs});
  resize(380, 300);
  // Bounds for ListWidth in Execute: not below the list's minimum of 200 pixels and not above a
  // third of the screen, for example 640 on one 1920 wide. Without a screen the upper bound is 640
  // too.
  MinWidth = lbxStringList->minimumWidth();
  const QScreen *screen = FormTargetScreen(this, CenterOnMainForm);
  MaxWidth = screen ? screen->geometry().width() / 3 : 640;
}

void TEditHistListDialog::AddRow(const TStringObject &entry, int id) {
  auto *item = new QListWidgetItem(entry.Text);
  item->setData(ObjectRole, entry.Object);
  item->setData(IdRole, id);
  lbxStringList->addItem(item);
}

bool TEditHistListDialog::Execute(const QPoint &APos, const QString &Titel, const QString &Desc,
                                  TStringObjectList &HList, bool ADelete, bool AEdit, int &AIndex) {
  // A dialog shown again does not keep an earlier caller's title.
  setWindowTitle(Titel.isEmpty() ? Tr("Edit list entries") : Titel);
  lbDesc->setText(Desc);
  lbDesc->setVisible(!Desc.isEmpty());
  // With a description, the buddy label names the list for screen readers. Without one that label
  // is hidden, so the window title steps in.
  lbxStringList->setAccessibleName(Desc.isEmpty() ? windowTitle() : QString());
  lbxStringList->clear();
  DelList.clear();
  btnDelete->setVisible(ADelete);
  btnEdit->setVisible(AEdit);

  for (int i = 0; i < HList.size(); ++i) AddRow(HList.at(i), i);
  // std::clamp needs a lower bound that does not exceed the upper. On a screen 480 wide MaxWidth
  // is 160, below the MinWidth of 200, so the inner max lifts the upper bound to 200.
  ListWidth = std::clamp(GetMaxListWidth(StringObjectTexts(HList), lbxStringList->font()), MinWidth,
                         std::max(MinWidth, MaxWidth));

  int remembered = -1;
  if (AIndex >= 0 && AIndex < lbxStringList->count()) {
    lbxStringList->setCurrentRow(AIndex, QItemSelectionModel::ClearAndSelect);
    remembered = AIndex;
  }
  lbxStringList->setFocus();

  if (ShowModalAt(APos) != mrOk) return false;

  HList = Entries();
  // The dialog's hold on the removed entries goes only now: an object that
  // nobody else keeps is freed here, never before OK.
  DelList.clear();
  // With editing allowed the caller gets the current row, -1 for an emptied list. Otherwise the
  // preselected entry is looked up by its id; if none was preselected, AIndex stays as it came.
  if (AEdit) {
    AIndex = lbxStringList->currentRow();
  } else if (remembered >= 0) {
    AIndex = -1;
    for (int i = 0; i < lbxStringList->count(); ++i)
      if (lbxStringList->item(i)->data(IdRole).toInt() == remembered) AIndex = i;
  }
  return true;
}

void TEditHistListDialog::showEvent(QShowEvent *event) {
  // A spontaneous show event comes from the window system, for instance when a minimized window is
  // restored, and must not change a size the user chose.
  if (!event->spontaneous()) {
    // Wide enough for the widest entry (within a third of the monitor), the
    // list's margins kept.
    const int extra = lbxStringList->frameWidth() * 2 + lbxStringList->verticalScrollBar()->sizeHint().width() + 8;
    const int grow = ListWidth + extra - lbxStringList->width();
    if (grow > 0) resize(width() + grow, height());
  }
  TBvDialog::showEvent(event);
}

TStringObjectList TEditHistListDialog::Entries() const {
  TStringObjectList out;
  for (int i = 0; i < lbxStringList->count(); ++i) {
    const QListWidgetItem *item = lbxStringList->item(i);
    out.append({item->text(), item->data(ObjectRole)});
  }
  return out;
}

// Copies rather than item pointers, because SetRows clears the widget and that deletes its items.
QList<TEditHistListDialog::TRow> TEditHistListDialog::Rows() const {
  QList<TRow> rows;
  for (int i = 0; i < lbxStringList->count(); ++i) {
    const QListWidgetItem *item = lbxStringList->item(i);
    rows.append({{item->text(), item->data(ObjectRole)}, item->data(IdRole).toInt(), item->isSelected()});
  }
  return rows;
}

void TEditHistListDialog::SetRows(const QList<TRow> &rows, int current) {
  lbxStringList->clear();
  for (const TRow &r : rows) AddRow(r.Entry, r.Id);
  // NoUpdate moves the current row without touching the selection, which the loop below sets row
  // by row from the copies.
  if (current >= 0 && current < lbxStringList->count())
    lbxStringList->setCurrentRow(current, QItemSelectionModel::NoUpdate);
  for (int i = 0; i < rows.size(); ++i) lbxStringList->item(i)->setSelected(rows.at(i).Selected);
}

void TEditHistListDialog::DeleteClick() {
  if (!btnDelete->isVisible()) return;
  const int current = lbxStringList->currentRow();
  bool any = false;
  // From the bottom up, since taking a row shifts those below it and counting upwards would skip
  // entries. takeItem passes ownership to the caller, hence the delete.
  for (int i = lbxStringList->count() - 1; i >= 0; --i) {
    if (!lbxStringList->item(i)->isSelected()) continue;
    QListWidgetItem *item = lbxStringList->takeItem(i);
    DelList.append({item->text(), item->data(ObjectRole)});
    delete item;
    any = true;
  }
  if (!any) return;
  // The current row number is kept but capped at the new last row: with row 4 of five current and
  // rows 3 and 4 removed, row 2 follows. An emptied list gives -1 and nothing is selected.
  const int row = std::min(current, lbxStringList->count() - 1);
  lbxStringList->clearSelection();
  if (row >= 0) lbxStringList->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
}

// Works on the current entry alone, even when several are selected. Only the text is replaced, so
// object and id stay with the row.
void TEditHistListDialog::EditClick() {
  if (!btnEdit->isVisible()) return;
  QListWidgetItem *item = lbxStringList->currentItem();
  if (!item) return;
  QString text = item->text();
  if (!EditString(GetControlBottomRight(btnEdit), Tr("Edit item"), lbDesc->text(), text)) return;
  for (int i = 0; i < lbxStringList->count(); ++i) {
    const QListWidgetItem *other = lbxStringList->item(i);
    // The entry itself is left out of the comparison, so changing just its case, "abc" to "ABC",
    // passes. A match with another entry discards the input.
    if (other != item && other->text().compare(text, Qt::CaseInsensitive) == 0) {
      ErrorDialogAt(GetControlTopLeft(btnEdit), SafeFormat(Tr("Item \"%s\" already exists!"), text));
      return;
    }
  }
  item->setText(text);
  lbxStringList->setCurrentItem(item, QItemSelectionModel::ClearAndSelect);
}

void TEditHistListDialog::Move(int step) {
  QList<TRow> rows = Rows();
  const int n = int(rows.size());
  // Up runs from the top, down from the bottom: a selected entry passes an
  // unselected neighbour; a block of selected entries at the end stays. The
  // moved entry that leads the movement becomes current.
  int lead = -1;
  // With B and C selected in A, B, C, moving up first gives B, A, C and then B, C, A, with lead 0.
  // Run the other way, C would find B in its path and stay behind.
  for (int k = 0; k < n; ++k) {
    const int i = step < 0 ? k : n - 1 - k;
    const int j = i + step;
    if (!rows[i].Selected || j < 0 || j >= n || rows[j].Selected) continue;
    std::swap(rows[i], rows[j]);
    if (lead < 0) lead = j;
  }
  if (lead < 0) return;
  SetRows(rows, lead);
}

void TEditHistListDialog::UpClick() { Move(-1); }

void TEditHistListDialog::DownClick() { Move(1); }

bool ShowEditHistListDialog(const QPoint &APos, const QString &Titel, const QString &Desc,
                            TStringObjectList &HList, bool ADelete, bool AEdit, int &AIndex) {
  TEditHistListDialog dialog;
  return dialog.Execute(APos, Titel, Desc, HList, ADelete, AEdit, AIndex);
}

bool EditListEntries(const QPoint &APos, const QString &Titel, const QString &Desc, TStringObjectList &HList) {
  // Stays -1: with nothing preselected and editing off, Execute does not write the index.
  int index = -1;
  return ShowEditHistListDialog(APos, Titel, Desc, HList, true, false, index);
}
