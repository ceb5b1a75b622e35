/*
 * Runs a modal list from which one entry is picked and returns its row. SelectListItem creates the
 * dialog for a single call; the constructor builds the widgets, and Execute fills them, widens the
 * list to suit its entries and then either takes a ready answer or shows the dialog. After
 * showing, anything but OK with a selected row yields -1.
 */
#include "SelectListItemDlg.h"

#include "ui/controls/KxButtons.h"
#include "ui/forms/ShowMessageDlg.h"
#include "ui/look/SvgIconList.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr int kListMinWidth = 320;
}

TSelectListItemDialog::TSelectListItemDialog(QWidget *parent) : TBvDialog(parent, DialogsDomain) {
  setObjectName(QStringLiteral("SelectListItemDialog"));
  setWindowTitle(Tr("Select item from list"));

  imlGlyphs = new TSvgIconList(this, 24);
  imlGlyphs->setObjectName(QStringLiteral("imlGlyphs"));
  imlGlyphs->AddNames({QStringLiteral("ok"), QStringLiteral("cancel")});

  lbxStringList = new QListWidget(this);
  lbxStringList->setObjectName(QStringLiteral("lbxStringList"));
  lbxStringList->setSelectionMode(QAbstractItemView::SingleSelection);
  lbxStringList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lbxStringList->setMinimumSize(kListMinWidth, 180);
  lbDesc = new QLabel(this);
  lbDesc->setObjectName(QStringLiteral("lbDesc"));
  lbDesc->setTextFormat(Qt::PlainText);
  lbDesc->setWordWrap(true);
  lbDesc->setBuddy(lbxStringList);

  QHBoxLayout *buttons = NewOkCancelRow(this, imlGlyphs, 0, OKBtn, CancelBtn, Tr("&OK"), Tr("Cancel"));
  // A double click picks the entry as OK does.
  connect(lbxStringList, &QListWidget::itemDoubleClicked, OKBtn, &QAbstractButton::click);

  auto *main = new QVBoxLayout(this);
  main->setContentsMargins(10, 10, 10, 10);
  main->addWidget(lbDesc);
  main->addWidget(lbxStringList, 1);
  main->addLayout(buttons);

  LoadIcons({imlGlyphs});
}

int TSelectListItemDialog::Execute(const QPoint &APos, const QString &Titel, const QString &Desc,
                                   const QStringList &SList) {
  setWindowTitle(Titel);
  lbDesc->setText(Desc);
  lbxStringList->clear();
  lbxStringList->addItems(SList);
  // Wide enough for the longest entry (task files are long paths), within the screen.
  const QScreen *screen = FormTargetScreen(this, APos);
  // Three quarters of the work area: 1440 on a screen 1920 wide, or 900 if no screen is found.
  const int maxWidth = screen ? screen->availableGeometry().width() * 3 / 4 : 900;
  const int want = GetMaxListWidth(SList, lbxStringList->font()) + 2 * lbxStringList->frameWidth() +
                   lbxStringList->verticalScrollBar()->sizeHint().width() + 12;
  // An entry 700 wide with a frame of 1 and a scroll bar of 17 wants 700 + 2 + 17 + 12 = 731. The
  // cap is applied last, so on a very narrow screen it wins even over kListMinWidth.
  lbxStringList->setMinimumWidth(std::min(maxWidth, std::max(kListMinWidth, want)));
  adjustSize();
  if (!SList.isEmpty()) lbxStringList->setCurrentRow(0);

  TMessageRequest req;
  req.Title = Titel;
  req.Message = Desc;
  req.Type = mdtConfirm;
  // Answers here are row indexes and not modal results, so "nothing chosen" has to be -1.
  req.DefaultAnswer = -1;
  int answer = -1;
  // A queued index past the end counts as no choice: with three entries 2 is passed on, while 3
  // becomes -1.
  if (TakeDialogAnswer(req, answer)) return answer < SList.size() ? answer : -1;

  lbxStringList->setFocus();
  setResult(0);
  const int result = ShowModalAt(APos);
  if (result != mrOk) return -1;
  QListWidgetItem *item = lbxStringList->currentItem();
  // An empty list has no current item, and a Ctrl+click can deselect the row while it remains
  // current; both give -1 even after OK.
  return item && item->isSelected() ? lbxStringList->row(item) : -1;
}

int SelectListItem(const QPoint &APos, const QString &Titel, const QString &Desc, const QStringList &SList) {
  TSelectListItemDialog dlg(MainForm());
  return dlg.Execute(APos, Titel, Desc, SList);
}
