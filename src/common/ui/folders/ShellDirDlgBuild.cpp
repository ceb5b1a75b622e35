// The folder chooser's form: the constructor and one builder per part of it
// (tool bar, panels, folder box, bottom row, popup menu) and their signals.
#include "ShellDirDlg.h"

#include "ui/controls/KxButtons.h"
#include "ui/look/MenuUtils.h"
#include "ui/look/SvgIconList.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// The glyph of OK in imlGlyphs; Cancel's follows it.
constexpr int giOk = 7;

constexpr int GlyphSize = 24;
constexpr int SpeedButtonSize = 32;
// Speed buttons of one group stay down one at a time: the quick roots.
constexpr int RootButtonGroup = 1;
constexpr int NoButtonGroup = 0;
constexpr int FormMargin = 6;
constexpr int FormSpacing = 5;
constexpr int ToolBarSpacing = 2;
constexpr int ToolBarGap = 12;  // between the quick roots and the other buttons
constexpr int TreeWidth = 300;
constexpr int FileListWidth = 560;
constexpr int PanelHeight = 300;
constexpr int FolderComboMinChars = 20;
constexpr int DesignWidth = 420;
constexpr int DesignHeight = 460;

}  // namespace

// ---- the form ---------------------------------------------------------------

TShellDirDialog::TShellDirDialog(QWidget *parent) : TBvDialog(parent, DialogsDomain) {
  setObjectName(QStringLiteral("ShellDirDialog"));
  setWindowTitle(Tr("Select directory"));
  setSizeGripEnabled(true);
  imlGlyphs = new TSvgIconList(this, GlyphSize);
  imlGlyphs->setObjectName(QStringLiteral("imlGlyphs"));
  imlGlyphs->AddNames({QStringLiteral("dir-desktop"), QStringLiteral("dir-documents"), QStringLiteral("dir-computer"),
                       QStringLiteral("dir-network"), QStringLiteral("dir-home"), QStringLiteral("dir-up"),
                       QStringLiteral("dir-new"), QStringLiteral("ok"), QStringLiteral("cancel")});

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(FormMargin, FormMargin, FormMargin, FormMargin);
  layout->setSpacing(FormSpacing);
  layout->addLayout(BuildToolBar());
  layout->addWidget(BuildPanels(), 1);
  layout->addWidget(BuildFolderCombo());
  layout->addLayout(BuildBottomRow());
  BuildPopupMenu();

  setTabOrder(ShellTreeView, ShellListView);
  setTabOrder(ShellListView, cbxFiles);
  setTabOrder(cbxFiles, cbxSelectedDir);
  setTabOrder(cbxSelectedDir, OKBtn);
  setTabOrder(OKBtn, CancelBtn);

  DirModel = nullptr;
  FileModel = nullptr;
  FileProxy = nullptr;
  ApplyFilters();
  ConnectControls();
  LoadIcons({imlGlyphs});
  resize(DesignWidth, DesignHeight);
}

// The quick roots, the default folder, one folder up, a new folder, and the
// file-view switch.
QHBoxLayout *TShellDirDialog::BuildToolBar() {
  auto *bar = new QHBoxLayout;
  bar->setSpacing(ToolBarSpacing);
  int glyph = 0;
  auto speed = [&](const char *name, const char *caption, int group) {
    auto *b = new TKxSpeedButton(this);
    b->setObjectName(QString::fromLatin1(name));
    b->SetImages(imlGlyphs);
    b->SetImageIndex(glyph++);
    b->SetFlat(true);
    b->setToolTip(Tr(caption));
    b->setAccessibleName(Tr(caption));
    b->SetGroupIndex(group);
    b->setFixedSize(SpeedButtonSize, SpeedButtonSize);
    bar->addWidget(b);
    return b;
  };
  spbDesktop = speed("spbDesktop", "Desktop", RootButtonGroup);
  spbMyFiles = speed("spbMyFiles", "Documents", RootButtonGroup);
  spbComputer = speed("spbComputer", "Computer", RootButtonGroup);
  spbNetwork = speed("spbNetwork", "Network", RootButtonGroup);
  bar->addSpacing(ToolBarGap);
  spbHome = speed("spbHome", "Go to default folder", NoButtonGroup);
  spbUp = speed("spbUp", "One folder up", NoButtonGroup);
  spbNew = speed("spbNew", "Create new folder", NoButtonGroup);
  bar->addStretch(1);
  cbxFiles = new QCheckBox(Tr("Show &files"), this);
  cbxFiles->setObjectName(QStringLiteral("cbxFiles"));
  bar->addWidget(cbxFiles);
  return bar;
}

// The folder tree on the left, the file list (hidden until asked for) on the right.
QSplitter *TShellDirDialog::BuildPanels() {
  Splitter = new QSplitter(Qt::Horizontal, this);
  Splitter->setObjectName(QStringLiteral("Splitter"));
  Splitter->setChildrenCollapsible(false);
  PanelLeft = new QWidget(Splitter);
  PanelLeft->setObjectName(QStringLiteral("PanelLeft"));
  auto *ll = new QVBoxLayout(PanelLeft);
  ll->setContentsMargins(0, 0, 0, 0);
  ShellTreeView = new QTreeView(PanelLeft);
  ShellTreeView->setObjectName(QStringLiteral("ShellTreeView"));
  ShellTreeView->setAccessibleName(Tr("Folders"));
  ShellTreeView->setHeaderHidden(true);
  ShellTreeView->setContextMenuPolicy(Qt::CustomContextMenu);
  ShellTreeView->setSelectionMode(QAbstractItemView::SingleSelection);
  ll->addWidget(ShellTreeView);
  PanelRight = new QWidget(Splitter);
  PanelRight->setObjectName(QStringLiteral("PanelRight"));
  auto *rl = new QVBoxLayout(PanelRight);
  rl->setContentsMargins(0, 0, 0, 0);
  ShellListView = new QTreeView(PanelRight);
  ShellListView->setObjectName(QStringLiteral("ShellListView"));
  ShellListView->setAccessibleName(Tr("Files"));
  ShellListView->setRootIsDecorated(false);
  ShellListView->setItemsExpandable(false);
  ShellListView->setSortingEnabled(true);
  ShellListView->setSelectionMode(QAbstractItemView::ExtendedSelection);
  rl->addWidget(ShellListView);
  Splitter->addWidget(PanelLeft);
  Splitter->addWidget(PanelRight);
  PanelLeft->resize(TreeWidth, PanelHeight);
  PanelRight->resize(FileListWidth, PanelHeight);
  PanelRight->hide();
  return Splitter;
}

// The folder's path, typed or chosen from the history.
QComboBox *TShellDirDialog::BuildFolderCombo() {
  cbxSelectedDir = new QComboBox(this);
  cbxSelectedDir->setObjectName(QStringLiteral("cbxSelectedDir"));
  cbxSelectedDir->setEditable(true);
  cbxSelectedDir->setInsertPolicy(QComboBox::NoInsert);
  // No inline completion: it would put a longer folder of the history in place
  // of the one typed, and Enter would choose that one. The drop-down list offers
  // the history.
  cbxSelectedDir->setCompleter(nullptr);
  cbxSelectedDir->setMaxVisibleItems(ShellDirHistoryCount);
  cbxSelectedDir->setToolTip(Tr("Directory"));
  cbxSelectedDir->setAccessibleName(Tr("Directory"));
  cbxSelectedDir->lineEdit()->setPlaceholderText(Tr("Directory"));
  cbxSelectedDir->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  cbxSelectedDir->setMinimumContentsLength(FolderComboMinChars);
  return cbxSelectedDir;
}

// The free space on the left, OK and Cancel on the right.
QHBoxLayout *TShellDirDialog::BuildBottomRow() {
  QHBoxLayout *bottom = NewOkCancelRow(this, imlGlyphs, giOk, OKBtn, CancelBtn, Tr("OK"), Tr("Cancel"));
  laVolHint = new QLabel(this);
  laVolHint->setObjectName(QStringLiteral("laVolHint"));
  bottom->insertWidget(0, laVolHint, 1);
  // OK keeps the folder in the history before it closes (OkClicked).
  OKBtn->SetModalResult(mrNone);
  return bottom;
}

// The tree's popup menu: create, delete, update.
void TShellDirDialog::BuildPopupMenu() {
  PopupMenu = new QMenu(this);
  PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
  PopupMenu->addAction(Tr("Create folder"), this, &TShellDirDialog::NewFolder)->setObjectName(QStringLiteral("miNew"));
  PopupMenu->addAction(Tr("Delete folder"), this, &TShellDirDialog::DeleteFolder)
      ->setObjectName(QStringLiteral("miDelete"));
  PopupMenu->addSeparator();
  PopupMenu->addAction(Tr("Update"), this, &TShellDirDialog::UpdateView)->setObjectName(QStringLiteral("miUpdate"));
  PopupMenu->addAction(Tr("Cancel"))->setObjectName(QStringLiteral("miCancel"));
  // Drawn by the look, with underlined letters for its items.
  SetOwnerDrawMenu(PopupMenu, nullptr, nullptr);
}

void TShellDirDialog::ConnectControls() {
  connect(spbDesktop, &TKxSpeedButton::clicked, this, [this]() { SetRoot(rfDesktop); });
  connect(spbMyFiles, &TKxSpeedButton::clicked, this, [this]() { SetRoot(rfPersonal); });
  connect(spbComputer, &TKxSpeedButton::clicked, this, [this]() { SetRoot(rfMyComputer); });
  connect(spbNetwork, &TKxSpeedButton::clicked, this, [this]() { SetRoot(rfNetwork); });
  connect(spbHome, &TKxSpeedButton::clicked, this, &TShellDirDialog::GoHome);
  connect(spbUp, &TKxSpeedButton::clicked, this, &TShellDirDialog::GoUp);
  connect(spbNew, &TKxSpeedButton::clicked, this, &TShellDirDialog::NewFolder);
  connect(cbxFiles, &QCheckBox::toggled, this, [this](bool on) { SetShowFiles(on); });
  connect(cbxSelectedDir->lineEdit(), &QLineEdit::textEdited, this, &TShellDirDialog::ComboEdited);
  connect(cbxSelectedDir, qOverload<int>(&QComboBox::activated), this, &TShellDirDialog::ComboChosen);
  connect(OKBtn, &QPushButton::clicked, this, &TShellDirDialog::OkClicked);
  connect(ShellTreeView, &QWidget::customContextMenuRequested, this, &TShellDirDialog::ShowPopup);
  ShellTreeView->viewport()->installEventFilter(this);
}
