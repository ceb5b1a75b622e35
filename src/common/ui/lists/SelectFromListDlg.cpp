#include "SelectFromListDlg.h"

#include "ui/input/InputString.h"
#include "ui/controls/KxButtons.h"
#include "ListEditParts.h"
#include "StringFormat.h"
#include "ui/forms/ShowMessageDlg.h"
#include "ui/look/SvgIconList.h"
#include "ui/forms/WinUtils.h"

#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

QPointer<TSelectFromListDialog> SelectFromListDialog;

namespace {

enum TGlyph { giAdd, giDelete, giEdit, giDefault, giDelAll, giUp, giDown, giOk, giPrompt, giCancel };

// Pop-ups of a button open below it, moved a little to the left.
QPoint PopupPoint(const QWidget *button) { return GetControlBottomLeftXY(button, -100, 10); }

// A label's text as it reads: "&&" is an ampersand, a single "&" marks the
// mnemonic and is not shown.
QString ShownText(const QString &label) {
  QString out;
  for (qsizetype i = 0; i < label.size(); ++i) {
    if (label[i] == QLatin1Char('&')) {
      if (++i >= label.size()) break;
    }
    out += label[i];
  }
  return out;
}

}  // namespace

TSelectFromListDialog::TSelectFromListDialog(QWidget *parent) : TBvDialog(parent, DialogsDomain) {
  setObjectName(QStringLiteral("SelectFromListDialog"));
  setWindowTitle(Tr("Select item from list"));
  // The hint line is a tab stop whenever it shows a hint, screen reader or not.
  FAutoReadOnlyTabStops = false;
  imlGlyphs = new TSvgIconList(this, 20);
  imlGlyphs->setObjectName(QStringLiteral("imlGlyphs"));
  imlGlyphs->AddNames({QStringLiteral("add"), QStringLiteral("delete"), QStringLiteral("edit"),
                       QStringLiteral("refresh"), QStringLiteral("doc-delete"), QStringLiteral("arrow-up"),
                       QStringLiteral("arrow-down"), QStringLiteral("ok"), QStringLiteral("query-green"),
                       QStringLiteral("cancel")});

  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(2 * dist, 2 * dist, 2 * dist, 2 * dist);
  layout->setSpacing(2 * dist);

  auto *left = new QVBoxLayout;
  left->setSpacing(dist);
  lbDesc = new QLabel(this);
  lbDesc->setObjectName(QStringLiteral("lbDesc"));
  lbxStringList = new QListWidget(this);
  lbxStringList->setObjectName(QStringLiteral("lbxStringList"));
  lbxStringList->setMinimumSize(220, 200);
  lbxStringList->setUniformItemSizes(true);
  lbxStringList->viewport()->installEventFilter(this);
  lbDesc->setBuddy(lbxStringList);
  left->addWidget(lbDesc);
  left->addWidget(lbxStringList, 1);
  layout->addLayout(left, 1);

  auto *right = new QVBoxLayout;
  right->setSpacing(dist);
  auto makeBtn = [this](QWidget *parent, const QString &caption, const char *name, int glyph, const char *hint) {
    return NewListEditButton(parent, name, caption, imlGlyphs, glyph, hint ? Tr(hint) : QString());
  };

  gbxEdit = new QGroupBox(Tr("Edit items"), this);
  gbxEdit->setObjectName(QStringLiteral("gbxEdit"));
  auto *editLayout = new QVBoxLayout(gbxEdit);
  editLayout->setSpacing(dist);
  btnInsert = makeBtn(gbxEdit, Tr("&Add"), "btnInsert", giAdd, "Add item");
  btnDelete = makeBtn(gbxEdit, Tr("&Remove"), "btnDelete", giDelete, "Remove selected items");
  btnEdit = makeBtn(gbxEdit, Tr("&Change"), "btnEdit", giEdit, "Edit item");
  btnDefault = makeBtn(gbxEdit, Tr("&Default"), "btnDefault", giDefault, "Reset to default values");
  btnDelAll = makeBtn(gbxEdit, Tr("Remove a&ll"), "btnDelAll", giDelAll, "Remove all items");
  for (TKxButton *b : {btnInsert, btnDelete, btnEdit, btnDefault, btnDelAll}) editLayout->addWidget(b);
  right->addWidget(gbxEdit);

  // Icon-only: the screen reader reads the hint.
  gbxMove = NewMoveGroup(this, Tr("Move item"), imlGlyphs, giUp, Tr("Move item up"), giDown, Tr("Move item down"),
                         UpBtn, DownBtn, dist);
  right->addWidget(gbxMove);

  lbHint = new QLabel(this);
  lbHint->setObjectName(QStringLiteral("lbHint"));
  lbHint->setWordWrap(true);
  lbHint->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
  right->addWidget(lbHint);
  hh = lbHint->sizeHint().height();
  right->addStretch(1);

  btnPrompt = makeBtn(this, Tr("&Prompt"), "btnPrompt", giPrompt, nullptr);
  btnPrompt->SetModalResult(mrYes);
  right->addWidget(btnPrompt);
  AddOkCancelColumn(right, this, imlGlyphs, giOk, Tr("OK"), giCancel, Tr("Cancel"), OKBtn, CancelBtn);
  layout->addLayout(right);

  connect(btnInsert, &QPushButton::clicked, this, [this] { InsertClick(); });
  connect(btnDelete, &QPushButton::clicked, this, [this] { DeleteClick(); });
  connect(btnEdit, &QPushButton::clicked, this, [this] { EditClick(); });
  connect(btnDefault, &QPushButton::clicked, this, [this] { DefaultClick(); });
  connect(btnDelAll, &QPushButton::clicked, this, [this] { DelAllClick(); });
  connect(UpBtn, &QPushButton::clicked, this, [this] { UpClick(); });
  connect(DownBtn, &QPushButton::clicked, this, [this] { DownClick(); });
  connect(lbxStringList, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem *item) { ListDoubleClick(item); });

  LoadIcons({imlGlyphs});
  resize(430, 360);
}

int TSelectFromListDialog::Execute(const QPoint &APos, const QString &Titel, const QString &Desc,
                                   const QString &Hint, TSelectOptions Options, int ACols, TTextChange Convert,
                                   const QString &Default, QStringList &SList, QString &AText, bool ShowCancel,
                                   TCheckEntry CheckEntry) {
  // A dialog shown again does not keep an earlier caller's title.
  setWindowTitle(Titel.isEmpty() ? Tr("Select item from list") : Titel);
  CancelBtn->setVisible(ShowCancel);
  FCheckEntry = std::move(CheckEntry);
  FText.clear();

  lbDesc->setText(Desc);
  lbDesc->setVisible(!Desc.isEmpty());
  // The list is named by its description; without one, by the window's title.
  lbxStringList->setAccessibleName(Desc.isEmpty() ? windowTitle() : QString());
  lbHint->setText(Hint);
  lbHint->setVisible(!Hint.isEmpty());
  lbHint->setFocusPolicy(Hint.isEmpty() ? Qt::NoFocus : Qt::StrongFocus);

  FEdit = Options.Contains(soEdit);
  FNoConfirm = Options.Contains(soNoConfirm);
  btnPrompt->setVisible(Options.Contains(soPrompt));
  gbxEdit->setVisible(FEdit);
  gbxMove->setVisible(Options.Contains(soOrder));
  btnDefault->setVisible(!Default.isEmpty());
  btnDelAll->setVisible(Options.Contains(soDelAll));

  DefDelimitedText = Default;
  lbxStringList->setToolTip(ShownText(Desc));
  lbxStringList->clear();
  lbxStringList->addItems(SList);
  FCols = std::max(1, ACols);
  UpdateColumns();
  const bool multi = Options.Contains(soMulti);
  lbxStringList->setSelectionMode(multi ? QAbstractItemView::ExtendedSelection
                                        : QAbstractItemView::SingleSelection);
  lbxStringList->setCurrentRow(-1);
  lbxStringList->clearSelection();
  const int row = int(SList.indexOf(AText));
  if (row >= 0) SelectRow(row);
  lbxStringList->setFocus();

  const int result = ShowModalAt(APos);
  if (result != mrOk && result != mrYes) return mrCancel;

  if (Convert != tcNone)
    for (int i = 0; i < lbxStringList->count(); ++i) {
      QListWidgetItem *item = lbxStringList->item(i);
      item->setText(ChangeTextCase(item->text(), Convert));
    }
  if (FEdit) SList = Entries();
  QStringList picked;
  for (int i = 0; i < lbxStringList->count(); ++i)
    if (lbxStringList->item(i)->isSelected()) picked << lbxStringList->item(i)->text();
  AText = multi ? picked.join(QLatin1Char('|')) : picked.value(0);
  return result;
}

bool TSelectFromListDialog::Select(const QPoint &APos, const QString &Titel, const QString &Desc,
                                   const QString &Hint, TSelectOptions Options, int ACols, TTextChange Convert,
                                   const QString &Default, QStringList &SList, QString &AText, bool ShowCancel,
                                   TCheckEntry CheckEntry) {
  return Execute(APos, Titel, Desc, Hint, Options, ACols, Convert, Default, SList, AText, ShowCancel,
                 std::move(CheckEntry)) != mrCancel;
}

bool TSelectFromListDialog::Select(const QPoint &APos, const QString &Titel, const QString &Desc,
                                   const QString &Hint, int ACols, TTextChange Convert, const QString &Default,
                                   QString &ListText, QChar ADel, QChar AQuote) {
  QStringList list = CommaTextToList(ListText, ADel, AQuote);
  std::stable_sort(list.begin(), list.end(),
                   [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
  QString text;
  const bool ok = Select(APos, Titel, Desc, Hint, TSelectOptions(), ACols, Convert, Default, list, text, true);
  ListText = ListToCommaText(list, ADel, AQuote);
  return ok;
}

int TSelectFromListDialog::Select(const QPoint &APos, const QString &Titel, const QString &Desc,
                                  const QString &Hint, bool Prompt, QStringList &SList, QString &AText) {
  return Execute(APos, Titel, Desc, Hint, Prompt ? TSelectOptions{soPrompt} : TSelectOptions(), 1, tcNone,
                 QString(), SList, AText, true);
}

void TSelectFromListDialog::Show(const QPoint &APos, const QString &Titel, const QString &Desc,
                                 const QString &Hint, int ACols, QStringList &SList) {
  QString text;
  Execute(APos, Titel, Desc, Hint, TSelectOptions(), ACols, tcNone, QString(), SList, text, false);
}

QStringList TSelectFromListDialog::Entries() const {
  QStringList out;
  for (int i = 0; i < lbxStringList->count(); ++i) out << lbxStringList->item(i)->text();
  return out;
}

bool TSelectFromListDialog::Confirm(const QWidget *button, const QString &Text) {
  return FNoConfirm || ConfirmDialogAt(PopupPoint(button), Text);
}

bool TSelectFromListDialog::InputEntry(const QPoint &Pos, const QString &Title, QString &Text) {
  if (!EditString(Pos, Title, lbDesc->text(), Text)) return false;
  if (FCheckEntry && !FCheckEntry(Text)) {
    ErrorDialogAt(GetCursorPosition(), SafeFormat(Tr("Invalid entry: \"%s\""), Text));
    return false;
  }
  return true;
}

void TSelectFromListDialog::SelectRow(int row) {
  lbxStringList->clearSelection();
  if (row < 0 || row >= lbxStringList->count()) {
    lbxStringList->setCurrentRow(-1);
    return;
  }
  lbxStringList->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
  lbxStringList->scrollToItem(lbxStringList->item(row));
}

void TSelectFromListDialog::InsertClick() {
  QString text;
  if (!InputEntry(PopupPoint(btnInsert), Tr("Add item"), text)) return;
  lbxStringList->addItem(text);
  SelectRow(lbxStringList->count() - 1);
}

void TSelectFromListDialog::ReplaceCurrent(const QPoint &Pos) {
  QListWidgetItem *item = lbxStringList->currentItem();
  if (!item || !item->isSelected()) {
    const QList<QListWidgetItem *> sel = lbxStringList->selectedItems();
    if (sel.isEmpty()) return;
    item = sel.constFirst();
  }
  QString text = item->text();
  // A changed entry passes the caller's test however it was changed.
  if (!InputEntry(Pos, Tr("Edit item"), text)) return;
  item->setText(text);
}

void TSelectFromListDialog::EditClick() { ReplaceCurrent(PopupPoint(btnEdit)); }

void TSelectFromListDialog::ListDoubleClick(QListWidgetItem *item) {
  if (!item) return;
  if (FEdit) {
    SelectRow(lbxStringList->row(item));
    ReplaceCurrent(GetCursorPoint(QPoint(-20, 20)));
  } else {
    done(mrOk);
  }
}

void TSelectFromListDialog::DeleteClick() {
  if (lbxStringList->selectionMode() == QAbstractItemView::ExtendedSelection) {
    QList<int> rows;
    for (int i = 0; i < lbxStringList->count(); ++i)
      if (lbxStringList->item(i)->isSelected()) rows << i;
    if (rows.isEmpty() || !Confirm(btnDelete, Tr("Remove all selected items?"))) return;
    for (int i = int(rows.size()) - 1; i >= 0; --i) delete lbxStringList->takeItem(rows[i]);
    SelectRow(std::min(rows.constFirst(), lbxStringList->count() - 1));
    return;
  }
  const QList<QListWidgetItem *> sel = lbxStringList->selectedItems();
  if (sel.isEmpty()) return;
  const int row = lbxStringList->row(sel.constFirst());
  if (!Confirm(btnDelete, SafeFormat(Tr("Remove item: \"%s\"?"), sel.constFirst()->text()))) return;
  delete lbxStringList->takeItem(row);
  SelectRow(std::min(row, lbxStringList->count() - 1));
}

void TSelectFromListDialog::DelAllClick() {
  if (!Confirm(btnDelAll, Tr("Clear whole list") + QLatin1Char('?'))) return;
  lbxStringList->clear();
}

void TSelectFromListDialog::DefaultClick() {
  if (!Confirm(btnDefault, Tr("Reset to default values") + QLatin1Char('?'))) return;
  lbxStringList->clear();
  lbxStringList->addItems(CommaTextToList(DefDelimitedText, QLatin1Char(',')));
}

void TSelectFromListDialog::UpClick() {
  const int row = lbxStringList->currentRow();
  if (row <= 0 || !lbxStringList->item(row)->isSelected()) return;
  QListWidgetItem *item = lbxStringList->takeItem(row);
  lbxStringList->insertItem(row - 1, item);
  SelectRow(row - 1);
}

void TSelectFromListDialog::DownClick() {
  const int row = lbxStringList->currentRow();
  if (row < 0 || row >= lbxStringList->count() - 1 || !lbxStringList->item(row)->isSelected()) return;
  QListWidgetItem *item = lbxStringList->takeItem(row);
  lbxStringList->insertItem(row + 1, item);
  SelectRow(row + 1);
}

void TSelectFromListDialog::UpdateColumns() {
  if (FCols <= 1) {
    lbxStringList->setWrapping(false);
    lbxStringList->setGridSize(QSize());
    return;
  }
  // Entries run down the columns, each column a share of the width.
  lbxStringList->setFlow(QListView::TopToBottom);
  lbxStringList->setWrapping(true);
  lbxStringList->setResizeMode(QListView::Adjust);
  const int rowHeight = lbxStringList->fontMetrics().height() + 4;
  lbxStringList->setGridSize(QSize(std::max(20, lbxStringList->viewport()->width() / FCols), rowHeight));
}

bool TSelectFromListDialog::eventFilter(QObject *watched, QEvent *event) {
  if (watched == lbxStringList->viewport() && event->type() == QEvent::Resize && FCols > 1) UpdateColumns();
  return TBvDialog::eventFilter(watched, event);
}

bool ShowSelectFromListDialog(const QPoint &APos, const QString &Titel, const QString &Desc, const QString &Hint,
                              TSelectOptions Options, int ACols, TTextChange Convert, const QString &Default,
                              QStringList &SList, QString &AText) {
  std::unique_ptr<TSelectFromListDialog> dialog(SelectFromListDialog ? SelectFromListDialog.data()
                                                                     : new TSelectFromListDialog());
  return dialog->Select(APos, Titel, Desc, Hint, Options, ACols, Convert, Default, SList, AText, true);
}
