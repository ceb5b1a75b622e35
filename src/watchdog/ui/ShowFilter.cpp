/*
 * Presents a TMonFilter in four lists, two for subdirectories and two for files; nothing is
 * written back to the filter. ShowFilterDialog creates the dialog for one call, and Execute fills
 * it through ShowFilter before it takes a ready answer or shows the window centred. Whether a list
 * names what is taken or what is left out is told by the captions, or for the file filter by the
 * first line that FileFilterLines puts above the items.
 */
#include "ShowFilter.h"

#include "ui/controls/KxButtons.h"
#include "watchdog/MonTask.h"
#include "ui/forms/ShowMessageDlg.h"
#include "StringFormat.h"
#include "StringUtils.h"
#include "ui/look/SvgIconList.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace {

constexpr int kListWidth = 300;
constexpr int kListHeight = 110;
constexpr int kExtColumns = 5;

// The items of a filter text: a mask list is split at its separator; an
// expression is one item (its "|" is an alternative, not a separator).
QStringList filterItems(const QString &text, bool regular) {
  // Tested before the expression case, so an empty expression gives no item instead of one blank
  // row.
  if (text.isEmpty()) return {};
  if (regular) return {text};
  // Empty parts are dropped: "*.txt||*.doc|" gives two items.
  return text.split(QLatin1Char('|'), Qt::SkipEmptyParts);
}

QListWidget *makeList(QWidget *parent, const char *name) {
  auto *lb = new QListWidget(parent);
  lb->setObjectName(QString::fromLatin1(name));
  lb->setSelectionMode(QAbstractItemView::SingleSelection);
  lb->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // One fixed size for the four lists keeps both groups aligned however many entries they hold;
  // longer content scrolls.
  lb->setFixedSize(kListWidth, kListHeight);
  return lb;
}

QLabel *makeLabel(QWidget *parent, const char *name, QWidget *buddy) {
  auto *la = new QLabel(parent);
  la->setObjectName(QString::fromLatin1(name));
  la->setTextFormat(Qt::PlainText);
  if (buddy) la->setBuddy(buddy);
  return la;
}

}  // namespace

// Example: fmExclude with "*.tmp|*.bak" gives three lines, the "all except" heading, "*.tmp" and
// "*.bak". As a regular expression the same text gives two lines, the heading and the unsplit
// text.
QStringList FileFilterLines(int mode, const QString &filterText, bool regular) {
  QStringList lines;
  switch (mode) {
    case fmInclude:
      lines << SafeFormat(BvTr("only %s"), {QStringLiteral(":")});
      break;
    case fmExclude:
      lines << SafeFormat(BvTr("all except %s"), {QStringLiteral(":")});
      break;
    default:
      // Returns at once, so a filter text that is still stored while the mode is off does not
      // appear.
      return {BvTr("All files")};
  }
  lines << filterItems(filterText, regular);
  return lines;
}

TShowFilterDialog::TShowFilterDialog(QWidget *parent) : TBvDialog(parent, DefaultDomain) {
  setObjectName(QStringLiteral("ShowFilterDialog"));
  setWindowTitle(Tr("Selection for subdirectories and files"));

  imlGlyphs = new TSvgIconList(this, 24);
  imlGlyphs->setObjectName(QStringLiteral("imlGlyphs"));
  imlGlyphs->AddNames({QStringLiteral("close")});

  gbDirs = new QGroupBox(Tr("Monitor all subdirectories"), this);
  gbDirs->setObjectName(QStringLiteral("gbDirs"));
  lbSubDirs = makeList(gbDirs, "lbSubDirs");
  laSubDirs = makeLabel(gbDirs, "laSubDirs", lbSubDirs);
  lbDirFilt = makeList(gbDirs, "lbDirFilt");
  laDirFilt = makeLabel(gbDirs, "laDirFilt", lbDirFilt);
  auto *dirBox = new QVBoxLayout(gbDirs);
  dirBox->addWidget(laSubDirs);
  dirBox->addWidget(lbSubDirs);
  dirBox->addSpacing(4);
  dirBox->addWidget(laDirFilt);
  dirBox->addWidget(lbDirFilt);

  gbFiles = new QGroupBox(Tr("Monitor all files"), this);
  gbFiles->setObjectName(QStringLiteral("gbFiles"));
  lbFileFilt = makeList(gbFiles, "lbFileFilt");
  laFileFilt = makeLabel(gbFiles, "laFileFilt", lbFileFilt);
  laFileFilt->setText(Tr("matching these filter conditions"));
  lbFileExt = makeList(gbFiles, "lbFileExt");
  laFileExt = makeLabel(gbFiles, "laFileExt", lbFileExt);
  // Extensions in five columns, filled top to bottom like a list box with columns.
  lbFileExt->setFlow(QListView::TopToBottom);
  // Without wrapping, the top-to-bottom flow would stay a single column; with it, a full column
  // continues in the next one.
  lbFileExt->setWrapping(true);
  lbFileExt->setResizeMode(QListView::Adjust);
  lbFileExt->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Each cell is (300 - 8) / 5 = 58 pixels wide, so five columns take 290 of the 300. Further
  // columns are reached with the horizontal scroll bar.
  lbFileExt->setGridSize(QSize((kListWidth - 8) / kExtColumns, QFontMetrics(lbFileExt->font()).height() + 4));
  laRegular = makeLabel(gbFiles, "laRegular", nullptr);
  laRegular->setText(Tr("Use filter as regular expression"));
  laRegular->setVisible(false);
  auto *fileBox = new QVBoxLayout(gbFiles);
  fileBox->addWidget(laFileFilt);
  fileBox->addWidget(lbFileFilt);
  fileBox->addWidget(laRegular);
  fileBox->addSpacing(4);
  fileBox->addWidget(laFileExt);
  fileBox->addWidget(lbFileExt);

  btClose = new TKxButton(Tr("&Close"), this);
  btClose->setObjectName(QStringLiteral("btClose"));
  btClose->SetImages(imlGlyphs);
  btClose->SetImageIndex(0);
  btClose->SetLayout(blGlyphLeft);
  btClose->SetModalResult(mrCancel);
  btClose->SetCancel(true);
  btClose->setDefault(true);
  btClose->setFixedSize(110, 30);

  auto *groups = new QHBoxLayout;
  groups->addWidget(gbDirs);
  groups->addWidget(gbFiles);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btClose);
  auto *main = new QVBoxLayout(this);
  main->setContentsMargins(10, 10, 10, 10);
  main->addLayout(groups);
  main->addSpacing(4);
  main->addLayout(buttons);
  // Ties the window to the size its layout asks for: the user cannot resize it, and it follows by
  // itself when laRegular appears or a caption changes length.
  main->setSizeConstraint(QLayout::SetFixedSize);

  LoadIcons({imlGlyphs});
}

void TShowFilterDialog::ShowFilter(const TMonFilter &mf) {
  // One flag sets the sense of both subdirectory lists; the file types follow their own flag,
  // IncludeExts, and the file filter its Mode.
  if (mf.IncludeSubDirs) {
    laSubDirs->setText(Tr("included in this list"));
    laDirFilt->setText(Tr("matching these filter conditions"));
  } else {
    laSubDirs->setText(Tr("not included in this list"));
    laDirFilt->setText(Tr("not matching these filter conditions"));
  }
  lbSubDirs->clear();
  lbSubDirs->addItems(mf.SubDirList.Items());
  lbDirFilt->clear();
  // These items need no heading line, because laDirFilt already says whether they match or not.
  lbDirFilt->addItems(filterItems(mf.SubDirFilter.Filter(), mf.SubDirFilter.Regular()));

  laFileExt->setText(mf.IncludeExts ? Tr("matching these file types") : Tr("not matching these file types"));
  lbFileExt->clear();
  lbFileExt->addItems(mf.ExtList.Items());

  laRegular->setVisible(mf.FileFilter.Regular());
  lbFileFilt->clear();
  lbFileFilt->addItems(FileFilterLines(mf.FileFilter.Mode(), mf.FileFilter.Filter(), mf.FileFilter.Regular()));
  for (QListWidget *lb : {lbSubDirs, lbDirFilt, lbFileFilt, lbFileExt}) {
    // NoUpdate makes the first row current, as a starting point for the keyboard, without
    // selecting it. Empty lists have no row to set.
    if (lb->count() > 0) lb->setCurrentRow(0, QItemSelectionModel::NoUpdate);
  }
}

int TShowFilterDialog::Execute(const TMonFilter &mf) {
  // Has to run first, since the request below takes its message from the first line of lbFileFilt.
  // The lists hold copies of the texts, so mf is not read again while the window is open.
  ShowFilter(mf);
  TMessageRequest req;
  req.Title = windowTitle();
  req.Message = lbFileFilt->count() > 0 ? lbFileFilt->item(0)->text() : QString();
  req.DefaultAnswer = mrCancel;
  int answer = 0;
  if (TakeDialogAnswer(req, answer)) return answer;
  setResult(0);
  return ShowModalAt(CenterOnMainForm);
}

int ShowFilterDialog(const TMonFilter &mf) {
  TShowFilterDialog dlg(MainForm());
  return dlg.Execute(mf);
}
