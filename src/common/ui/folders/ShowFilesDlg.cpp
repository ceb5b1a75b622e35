/*
 * A modal, read-only browser over a QFileSystemModel that starts at the directory given to Show.
 * Show checks that directory, fixes RootName as the upper limit and hands over to SetCurrent.
 * Later moves pass through SetCurrent too: OpenFolder goes down after a double click or Enter,
 * DirUp goes up. SetCurrent keeps FCurrent, the path label, the view's root index and the up
 * button in step. The prefix tests rely on RootName ending in a slash.
 */
#include "ShowFilesDlg.h"

#include "FileColumns.h"

#include "ui/controls/KxButtons.h"
#include "PathUtils.h"
#include "ShellDirDlg.h"
#include "ui/forms/ShowMessageDlg.h"
#include "StringFormat.h"
#include "StringUtils.h"
#include "ui/look/SvgIconList.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Works on the text of the path: "/data/x/../logs/" becomes "/data/logs". Links are not resolved,
// so the path stays as it was entered.
QString cleanDir(const QString &dir) { return QDir::cleanPath(QFileInfo(dir).absoluteFilePath()); }

}  // namespace

TShowFilesDialog::TShowFilesDialog(QWidget *parent) : TBvDialog(parent, DialogsDomain) {
  setObjectName(QStringLiteral("ShowFilesDialog"));
  setWindowTitle(Tr("Show files"));
  setSizeGripEnabled(true);
  imlGlyphs = new TSvgIconList(this, 24);
  imlGlyphs->setObjectName(QStringLiteral("imlGlyphs"));
  // The order gives the image indexes used below: 0 for the up button, 1 for Close.
  imlGlyphs->AddNames({QStringLiteral("dir-up"), QStringLiteral("close")});

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->setSpacing(5);
  pnTop = new QLabel(this);
  pnTop->setObjectName(QStringLiteral("pnTop"));
  pnTop->setFrameShape(QFrame::StyledPanel);
  pnTop->setMargin(4);
  pnTop->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // Plain text keeps a folder name that looks like markup from being rendered as such.
  pnTop->setTextFormat(Qt::PlainText);
  layout->addWidget(pnTop);

  FilesModel = new QFileSystemModel(this);
  FilesModel->setObjectName(QStringLiteral("FilesModel"));
  // Without ".." in the list, the up button is the way back. Hidden entries are not listed, as
  // QDir::Hidden is not set.
  FilesModel->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot);
  FilesModel->setReadOnly(true);
  lvFiles = new QTreeView(this);
  lvFiles->setObjectName(QStringLiteral("lvFiles"));
  lvFiles->setAccessibleName(Tr("Files"));
  lvFiles->setModel(FilesModel);
  // Together with the next two settings this makes the tree a flat list, so a double click is left
  // to the handler below.
  lvFiles->setRootIsDecorated(false);
  lvFiles->setItemsExpandable(false);
  lvFiles->setExpandsOnDoubleClick(false);
  lvFiles->setSortingEnabled(true);
  lvFiles->sortByColumn(0, Qt::AscendingOrder);
  layout->addWidget(lvFiles, 1);

  auto *bottom = new QHBoxLayout;
  layout->addLayout(bottom);
  btnDirUp = new TKxButton(this);
  btnDirUp->setObjectName(QStringLiteral("btnDirUp"));
  btnDirUp->SetImages(imlGlyphs);
  btnDirUp->SetImageIndex(0);
  btnDirUp->setToolTip(Tr("One directory up"));
  btnDirUp->setAccessibleName(Tr("One directory up"));
  btnDirUp->setFixedSize(36, 30);
  bottom->addWidget(btnDirUp);
  bottom->addStretch(1);
  OKBtn = new TKxButton(Tr("Close"), this);
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  OKBtn->SetImages(imlGlyphs);
  OKBtn->SetImageIndex(1);
  OKBtn->SetLayout(blGlyphLeft);
  OKBtn->SetModalResult(mrOk);
  // Esc clicks this button and so ends with mrOk, while the close box gives mrCancel.
  OKBtn->SetCancel(true);
  OKBtn->setDefault(true);
  OKBtn->setMinimumSize(100, 30);
  bottom->addWidget(OKBtn);

  setTabOrder(lvFiles, btnDirUp);
  setTabOrder(btnDirUp, OKBtn);

  connect(lvFiles, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &i) {
    if (FilesModel->isDir(i)) OpenFolder(FilesModel->filePath(i));
  });
  connect(btnDirUp, &QPushButton::clicked, this, &TShowFilesDialog::DirUp);
  // The columns follow the list's width and what it shows.
  KeepFileColumnsFitted(lvFiles);

  LoadIcons({imlGlyphs});
  resize(700, 420);
}

void TShowFilesDialog::Show(const QString &ATitle, const QString &Dir) {
  setWindowTitle(ATitle.isEmpty() ? Tr("Show files") : ATitle);
  if (Dir.isEmpty() || !QFileInfo(Dir).isDir()) {
    ShowTypedMessage(SafeFormat(Tr("Directory not found:\r\n%s!"), Dir), mdtError);
    return;
  }
  // Must be set before SetCurrent, which compares against it to enable the up button. Stripping
  // first leaves exactly one slash at the end.
  RootName = AddTrailingDelimiter(RemoveTrailingDelimiters(cleanDir(Dir)));
  SetCurrent(Dir);
  ShowModalAt(CenterOnMainForm);
}

void TShowFilesDialog::SetCurrent(const QString &Dir) {
  FCurrent = RemoveTrailingDelimiters(cleanDir(Dir));
  pnTop->setText(FCurrent);
  FilesModel->setRootPath(FCurrent);
  // The model's root path does not move the view; without its own root index the list would stay
  // at the previous folder.
  lvFiles->setRootIndex(FilesModel->index(FCurrent));
  lvFiles->setToolTip(Tr("Directory:") + QLatin1Char(' ') + pnTop->text());
  // At the given directory (also when reached again through a link) there is
  // no way further up.
  btnDirUp->setEnabled(!IsSameFolder(FCurrent, RootName));
}

void TShowFilesDialog::OpenFolder(const QString &Path) {
  // Cleaning comes before the prefix test, so ".." cannot slip through. With FCurrent
  // "/data/logs", "/data/logs/a" passes, while "/data/logs2" and "/data/logs/../x" are refused.
  const QString p = RemoveTrailingDelimiters(cleanDir(Path));
  // Only folders inside the one shown now: the list's own entries.
  if (!QFileInfo(p).isDir() || !p.startsWith(AddTrailingDelimiter(FCurrent))) return;
  SetCurrent(p);
}

void TShowFilesDialog::DirUp() {
  if (FCurrent.isEmpty()) return;
  if (!IsSameFolder(FCurrent, RootName)) {
    // The parent as the path is written: the folders were entered one by one
    // from the given directory, so cutting the last name never leaves it,
    // whatever links lie on the way.
    QString parent = FCurrent.left(qMax(0, int(FCurrent.lastIndexOf(QLatin1Char('/')))));
    // With RootName "/data/logs/", going up from "/data/logs/a" gives "/data/logs", which matches
    // only once the slash is added. A parent outside falls back to RootName.
    if (!AddTrailingDelimiter(parent).startsWith(RootName)) parent = RootName;
    SetCurrent(parent);
  }
  btnDirUp->setEnabled(!IsSameFolder(FCurrent, RootName));
}

bool TShowFilesDialog::FormKeyDown(QKeyEvent *event) {
  // Enter on a folder of the list opens it, as a double click does.
  const int key = event->key();
  // Enter on the numeric pad carries KeypadModifier, so that one is ignored.
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
      (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && lvFiles->hasFocus()) {
    const QModelIndex i = lvFiles->currentIndex();
    if (i.isValid() && FilesModel->isDir(i)) {
      OpenFolder(FilesModel->filePath(i));
      // Eating the key keeps it from reaching the default button, which would close the dialog.
      return true;
    }
  }
  return TBvDialog::FormKeyDown(event);
}

void ShowDirectoryFiles(const QString &ATitle, const QString &Dir) {
  TShowFilesDialog d(nullptr);
  d.Show(ATitle, Dir);
}
