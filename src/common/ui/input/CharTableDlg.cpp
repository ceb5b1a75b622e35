/*
 * Lets the user pick one of 256 character codes from a grid or by typing its hex value. The
 * constructor builds the controls and a first grid; Execute refills it in the requested font,
 * obtains an answer and reads the selected cell. Grid and hex field follow each other: a cell
 * change writes the field through CellChanged, and typing moves the cell through ValueChanged,
 * with FSettingValue stopping the echo.
 */
#include "CharTableDlg.h"

#include "InputString.h"
#include "ui/controls/KxButtons.h"
#include "ui/forms/ShowMessageDlg.h"
#include "ui/look/SvgIconList.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Positions in imlGlyphs, so they must match the order in which the constructor adds the names.
enum { giOk = 0, giCancel = 1 };

constexpr int CellSize = 20;
constexpr int GridPointSize = 8;

QString HexByte(int v) { return QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0')).toUpper(); }

// What a cell shows: control characters have no picture of their own, the
// cell stays empty (they can still be chosen).
QString CellText(int code) {
  // The code is used directly as the Unicode value, so the font changes how a character looks,
  // never which one is returned.
  const QChar c(char16_t(code & 0xFF));
  return c.isPrint() ? QString(c) : QString();
}

}  // namespace

TCharTableDialog::TCharTableDialog(QWidget *parent) : TBvDialog(parent, DialogsDomain) {
  setObjectName(QStringLiteral("CharTableDialog"));
  setWindowTitle(Tr("Character table"));
  imlGlyphs = new TSvgIconList(this, 24);
  imlGlyphs->setObjectName(QStringLiteral("imlGlyphs"));
  imlGlyphs->AddNames({QStringLiteral("ok"), QStringLiteral("cancel")});

  auto *layout = new QVBoxLayout(this);
  CharGrid = new QTableWidget(16, 16, this);
  CharGrid->setObjectName(QStringLiteral("CharGrid"));
  CharGrid->setAccessibleName(Tr("Character table"));
  CharGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  CharGrid->setSelectionBehavior(QAbstractItemView::SelectItems);
  CharGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  CharGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  CharGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Tab then leaves the grid for the next control instead of stepping through the cells; the arrow
  // keys still move the selection.
  CharGrid->setTabKeyNavigation(false);
  CharGrid->setCornerButtonEnabled(false);
  DefFontName = CharGrid->font().family();
  QFont headerFont(DefFontName, GridPointSize);
  for (QHeaderView *h : {CharGrid->horizontalHeader(), CharGrid->verticalHeader()}) {
    h->setSectionResizeMode(QHeaderView::Fixed);
    h->setMinimumSectionSize(CellSize);
    h->setDefaultSectionSize(CellSize);
    h->setFont(headerFont);
    h->setDefaultAlignment(Qt::AlignCenter);
    h->setHighlightSections(true);
    h->setSectionsClickable(false);
  }
  CharGrid->horizontalHeader()->setFixedHeight(CellSize);
  CharGrid->verticalHeader()->setFixedWidth(CellSize);
  QStringList labels;
  for (int i = 0; i < 16; ++i) labels << HexByte(i);
  CharGrid->setHorizontalHeaderLabels(labels);
  CharGrid->setVerticalHeaderLabels(labels);
  const int frame = 2 * CharGrid->frameWidth();
  // Sixteen cells plus the header make 17 * 20 = 340 pixels each way, plus the frame on both
  // sides. The scroll bars are off, so a smaller size would cut off cells.
  CharGrid->setFixedSize(17 * CellSize + frame, 17 * CellSize + frame);
  layout->addWidget(CharGrid, 0, Qt::AlignHCenter);

  auto *valueRow = new QHBoxLayout;
  laValue = new QLabel(Tr("Hex value:"), this);
  laValue->setObjectName(QStringLiteral("laValue"));
  leValue = new QLineEdit(this);
  leValue->setObjectName(QStringLiteral("leValue"));
  leValue->setMaxLength(4);
  leValue->setFixedWidth(60);
  laValue->setBuddy(leValue);
  valueRow->addWidget(laValue);
  valueRow->addWidget(leValue);
  valueRow->addStretch(1);
  layout->addLayout(valueRow);

  layout->addLayout(NewOkCancelRow(this, imlGlyphs, giOk, OKBtn, CancelBtn, Tr("Select"), Tr("Cancel")));
  layout->setSizeConstraint(QLayout::SetFixedSize);

  FillGrid();
  CharGrid->setCurrentCell(0, 0);
  // Called by hand because the signal is connected only below; it makes the field start at "00".
  CellChanged();
  connect(CharGrid, &QTableWidget::currentCellChanged, this, [this] { CellChanged(); });
  connect(CharGrid, &QTableWidget::cellDoubleClicked, this, [this] { done(mrOk); });
  // textEdited fires for the user's typing but not for setText, so CellChanged can write the field
  // without calling ValueChanged.
  connect(leValue, &QLineEdit::textEdited, this, &TCharTableDialog::ValueChanged);
  LoadIcons({imlGlyphs});
}

void TCharTableDialog::FillGrid() {
  const QFont font(GridFontName.isEmpty() ? DefFontName : GridFontName, GridPointSize);
  for (int code = 0; code < 256; ++code) {
    QTableWidgetItem *item = CharGrid->item(code / 16, code % 16);
    // Items are created on the first fill only; later calls just renew text, font and tooltip.
    // Code 167 (A7) sits in row 10, column 7.
    if (!item) {
      item = new QTableWidgetItem;
      item->setTextAlignment(Qt::AlignCenter);
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
      CharGrid->setItem(code / 16, code % 16, item);
    }
    item->setText(CellText(code));
    item->setFont(font);
    item->setToolTip(HexByte(code));
  }
}

QChar TCharTableDialog::SelectedChar() const {
  const int row = CharGrid->currentRow(), col = CharGrid->currentColumn();
  // No current cell gives the null character, the same value as selecting code 00.
  if (row < 0 || col < 0) return QChar();
  return QChar(char16_t(row * 16 + col));
}

void TCharTableDialog::SelectCode(int code) {
  if (code < 0 || code > 0xFF) return;
  CharGrid->setCurrentCell(code / 16, code % 16);
}

void TCharTableDialog::ValueChanged(const QString &text) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok, 16);
  // "1F" gives 31, hence row 1, column 15, while "100" gives 256 and is ignored, as is an empty
  // field.
  if (!ok || value < 0 || value > 0xFF) return;
  // Moving the cell signals CellChanged at once. Without the flag, typing "4" would be rewritten
  // to "04" before the user could go on to "41".
  FSettingValue = true;
  SelectCode(value);
  FSettingValue = false;
}

void TCharTableDialog::CellChanged() {
  if (FSettingValue) return;
  const QChar c = SelectedChar();
  leValue->setText(HexByte(c.unicode()));
}

QChar TCharTableDialog::Execute(const QPoint &APos, const QString &AFontName) {
  GridFontName = AFontName;
  FillGrid();
  int answer = mrCancel;
  // When an answer is supplied this way the dialog isn't shown, and the result comes from the cell
  // selected beforehand. Otherwise the grid gets the focus so that the arrow keys work straight
  // away.
  if (TakeDialogAnswer(InputRequest(windowTitle(), QString()), answer)) {
    if (answer != mrOk) return QChar();
  } else {
    CharGrid->setFocus();
    if (ShowModalAt(APos) != mrOk) return QChar();
  }
  return SelectedChar();
}

QChar ShowCharTable(const QPoint &APos, const QString &AFontName) {
  TCharTableDialog dialog;
  return dialog.Execute(APos, AFontName);
}
