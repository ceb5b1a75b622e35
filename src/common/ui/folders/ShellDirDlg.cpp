#include "ShellDirDlg.h"

#include "FileColumns.h"
#include "IniFileUtils.h"
#include "PathUtils.h"
#include "StoredLists.h"
#include "StringFormat.h"
#include "StringUtils.h"
#include "files/WinShellFileOps.h"
#include "platform/Volumes.h"
#include "platform/WinShell.h"
#include "ui/controls/KxButtons.h"
#include "ui/forms/SelectDlg.h"
#include "ui/forms/ShowMessageDlg.h"
#include "ui/input/InputString.h"
#include "ui/look/SvgIconList.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

// The file list: the files of one folder. The model below reads folders too,
// because a model that filters them out drops the very folder the list shows
// whenever it re-reads its parent; they are left out here instead.
class TFilesOnlyProxy : public QSortFilterProxyModel {
 public:
  using QSortFilterProxyModel::QSortFilterProxyModel;
  QString Folder;  // the folder shown

 protected:
  bool filterAcceptsRow(int row, const QModelIndex &parent) const override {
    auto *m = static_cast<QFileSystemModel *>(sourceModel());
    const QModelIndex i = m->index(row, 0, parent);
    if (!m->isDir(i)) return true;
    // The folder shown and those above it stay, so the list can stand on it.
    const QString p = m->filePath(i);
    return p == Folder || Folder.startsWith(p.endsWith(QLatin1Char('/')) ? p : p + QLatin1Char('/'));
  }
};

namespace {

QPointer<TShellDirDialog> gShellDirDialog;
QString gIniName, gIniSection;

QString cleanDir(const QString &dir) {
  if (dir.isEmpty()) return QString();
  return QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
}

bool isFolder(const QString &dir) { return !dir.isEmpty() && QFileInfo(dir).isDir(); }

// The parent folder of a path as it is written (links are not resolved, so
// the parent of a link folder is the folder holding the link).
QString parentOf(const QString &path) {
  const QString p = cleanDir(path);
  if (p == QLatin1String("/")) return QString();
  const qsizetype i = p.lastIndexOf(QLatin1Char('/'));
  return i <= 0 ? QStringLiteral("/") : p.left(i);
}

bool onNetworkMount(const QString &path) {
  const QList<TMountEntry> mounts = ReadMountTable();
  const int i = FindMountIndex(mounts, NormalizeVolumePath(path));
  return i >= 0 && ClassifyFsType(mounts.at(i).FsType) == fcNetwork;
}

}  // namespace

TShellDirDialog::~TShellDirDialog() = default;

// The tree's and the list's models are made anew for every filter change and
// update, so what is shown is what the disk holds now.
void TShellDirDialog::ApplyFilters() {
  const QString current = DirModel ? SelectedPath() : QString();
  QDir::Filters hidden = FHidden ? (QDir::Hidden | QDir::System) : QDir::Filters();

  auto *dirs = new QFileSystemModel(this);
  dirs->setObjectName(QStringLiteral("DirModel"));
  dirs->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives | hidden);
  dirs->setReadOnly(true);
  dirs->setRootPath(QStringLiteral("/"));
  QItemSelectionModel *oldSel = ShellTreeView->selectionModel();
  ShellTreeView->setModel(dirs);
  delete oldSel;
  for (int c = 1; c < dirs->columnCount(); ++c) ShellTreeView->hideColumn(c);
  if (DirModel) DirModel->deleteLater();
  DirModel = dirs;
  connect(ShellTreeView->selectionModel(), &QItemSelectionModel::currentChanged, this,
          &TShellDirDialog::TreeSelectionChanged);
  // The folders above a selection are read and sorted in the background,
  // which moves the rows: the selection is brought into sight again after
  // each change until the user takes over the tree.
  auto keepInSight = [this]() {
    if (FScrollPending || !FPendingSelect.isEmpty()) QTimer::singleShot(0, this, &TShellDirDialog::ScrollToSelection);
  };
  connect(dirs, &QFileSystemModel::directoryLoaded, this, keepInSight);
  connect(dirs, &QAbstractItemModel::layoutChanged, this, keepInSight);
  connect(dirs, &QAbstractItemModel::rowsInserted, this, keepInSight);

  auto *files = new QFileSystemModel(this);
  files->setObjectName(QStringLiteral("FileModel"));
  files->setFilter(QDir::Files | QDir::AllDirs | QDir::NoDotAndDotDot | hidden);
  files->setReadOnly(true);
  auto *proxy = new TFilesOnlyProxy(files);
  proxy->setSourceModel(files);
  proxy->setSortCaseSensitivity(Qt::CaseInsensitive);
  QItemSelectionModel *oldFileSel = ShellListView->selectionModel();
  ShellListView->setModel(proxy);
  delete oldFileSel;
  ShellListView->sortByColumn(0, Qt::AscendingOrder);
  // The columns follow the list's width, whether the form or the splitter
  // changed it, and what the folder shows.
  KeepFileColumnsFitted(ShellListView);
  if (FileModel) FileModel->deleteLater();
  FileModel = files;
  FileProxy = proxy;

  SetRoot(FRoot);
  if (!current.isEmpty()) SelectPath(current);
}

QString TShellDirDialog::RootPath(TShellRoot root) const {
  switch (root) {
    case rfDesktop: return GetDesktopFolder();
    case rfPersonal: return GetDocumentsFolder();
    case rfNetwork: return NetworkRootFolder();
    case rfMyComputer: break;
  }
  return QString();
}

TKxSpeedButton *TShellDirDialog::RootButton(TShellRoot root) const {
  switch (root) {
    case rfDesktop: return spbDesktop;
    case rfPersonal: return spbMyFiles;
    case rfNetwork: return spbNetwork;
    case rfMyComputer: break;
  }
  return spbComputer;
}

void TShellDirDialog::SetRoot(TShellRoot Root) {
  QString path = RootPath(Root);
  if (Root != rfMyComputer && !isFolder(path)) {
    // A quick root that is missing here (no network mount, no desktop folder)
    // shows the whole file system instead.
    Root = rfMyComputer;
    path.clear();
  }
  FRoot = Root;
  FPendingSelect.clear();
  RootButton(Root)->SetDown(true);
  ShellTreeView->setRootIndex(path.isEmpty() ? QModelIndex() : DirModel->index(cleanDir(path)));
  ShellTreeView->selectionModel()->clearCurrentIndex();
  ShellTreeView->clearSelection();
  TreeSelectionChanged();
}

QString TShellDirDialog::SelectedPath() const {
  const QModelIndex i = ShellTreeView->currentIndex();
  return i.isValid() ? DirModel->filePath(i) : QString();
}

bool TShellDirDialog::SelectPath(const QString &Path) {
  QString p = cleanDir(Path);
  if (!isFolder(p)) return false;
  const QString rootPath = RootPath(FRoot);
  if (FRoot != rfMyComputer) {
    const QString root = cleanDir(rootPath);
    if (!p.startsWith(root + QLatin1Char('/'))) {
      // The folder reached by another way (a link to the root, or the root a
      // link itself): shown below the root when it lies there, else the
      // whole file system is shown.
      if (IsBelowFolder(p, root)) {
        const QString rel = QFileInfo(p).canonicalFilePath().mid(QFileInfo(root).canonicalFilePath().size());
        p = QDir::cleanPath(root + rel);
      } else {
        SetRoot(rfMyComputer);
      }
    }
  }
  const QModelIndex i = DirModel->index(p);
  if (!i.isValid()) {
    // Shown once the tree has read the folder's parent (a hidden folder
    // while hidden ones are not shown never is).
    if (FHidden || !QFileInfo(p).isHidden()) FPendingSelect = p;
    return false;
  }
  FPendingSelect.clear();
  ShellTreeView->setCurrentIndex(i);
  ShellTreeView->scrollTo(i, QAbstractItemView::PositionAtCenter);
  FScrollPending = true;
  TreeSelectionChanged();
  return true;
}

void TShellDirDialog::NavigateTo(const QString &Dir) {
  QString s = Dir.isEmpty() ? FDefaultDir : Dir;
  if (s.isEmpty()) {
    SetRoot(rfDesktop);
    return;
  }
  s = cleanDir(s);
  if (isFolder(s)) {
    SetRoot(onNetworkMount(s) && IsBelowFolder(s, NetworkRootFolder()) ? rfNetwork : rfMyComputer);
  } else {
    s = GetDocumentsFolder();
    if (!isFolder(s)) s = QDir::currentPath();
    SetRoot(rfMyComputer);
  }
  if (SelectPath(s)) {
    ShellTreeView->expand(ShellTreeView->currentIndex());
  } else if (!FUpdating) {
    // A folder the tree does not show (a hidden one while hidden folders are
    // not shown) can still be chosen by its path.
    cbxSelectedDir->setEditText(s);
    UpdateVolHint();
    UpdateOk();
  }
}

void TShellDirDialog::TreeSelectionChanged() {
  if (FUpdating) return;
  const QString path = SelectedPath();
  UpdateList();
  cbxSelectedDir->setEditText(path);
  UpdateVolHint();
  UpdateOk();
}

void TShellDirDialog::UpdateVolHint() {
  const QString t = cbxSelectedDir->currentText();
  laVolHint->setText(isFolder(t) ? FreeSpaceText(t) : QString());
}

void TShellDirDialog::UpdateOk() { OKBtn->setEnabled(isFolder(cbxSelectedDir->currentText())); }

void TShellDirDialog::UpdateList() {
  if (PanelRight->isHidden() && !FFileView) return;
  const QString path = SelectedPath();
  if (path.isEmpty()) {
    FileProxy->Folder.clear();
    FileProxy->invalidate();
    ShellListView->setRootIndex(QModelIndex());
    ShellListView->setEnabled(false);
    return;
  }
  ShellListView->setEnabled(true);
  FileProxy->Folder = path;
  FileProxy->invalidate();
  FileModel->setRootPath(path);
  ShellListView->setRootIndex(FileProxy->mapFromSource(FileModel->index(path)));
}

void TShellDirDialog::ComboEdited(const QString &text) {
  // Typing leaves the text as typed; the tree follows when it names a folder.
  if (isFolder(text)) {
    FUpdating = true;
    NavigateTo(text);
    FUpdating = false;
    UpdateList();
  }
  UpdateVolHint();
  UpdateOk();
}

void TShellDirDialog::ComboChosen(int index) {
  if (index < 0 || index >= cbxSelectedDir->count()) return;
  NavigateTo(cbxSelectedDir->itemText(index));
}

void TShellDirDialog::UpdateCombo() {
  const QString text = cbxSelectedDir->currentText();
  const QSignalBlocker block(cbxSelectedDir);
  cbxSelectedDir->clear();
  cbxSelectedDir->addItems(DirList);
  cbxSelectedDir->setEditText(text);
}

void TShellDirDialog::AddToDirList(const QString &Dir) {
  if (Dir.isEmpty()) return;
  DirList.removeAll(Dir);
  DirList.prepend(Dir);
  while (DirList.size() > ShellDirHistoryCount) DirList.removeLast();
  UpdateCombo();
}

void TShellDirDialog::RemoveFromDirList(const QString &Dir) {
  DirList.removeAll(Dir);
  DirList.removeAll(RemoveTrailingDelimiters(Dir));
  UpdateCombo();
  cbxSelectedDir->setEditText(DirList.value(0));
  if (!DirList.isEmpty()) cbxSelectedDir->setCurrentIndex(0);
}

void TShellDirDialog::OkClicked() {
  if (!OKBtn->isEnabled()) return;
  AddToDirList(RemoveTrailingDelimiters(cleanDir(cbxSelectedDir->currentText())));
  done(mrOk);
}

void TShellDirDialog::GoUp() {
  const QString path = SelectedPath();
  if (path.isEmpty() || path == QLatin1String("/")) {
    SetRoot(rfMyComputer);
  } else {
    const QString parent = parentOf(path);
    // Leaving the top of a quick root shows the file system. Whether the
    // parent is still inside is decided on canonical paths, so a root reached
    // through a link (or a link to it) never leads to a folder above it.
    if (FRoot != rfMyComputer && !IsBelowFolder(parent, RootPath(FRoot))) SetRoot(rfMyComputer);
    SelectPath(parent);
  }
  ShellTreeView->setFocus();
}

void TShellDirDialog::GoHome() {
  if (FDefaultDir.isEmpty()) return;
  // Only looked at: the process's current folder stays where it is.
  const QFileInfo fi(FDefaultDir);
  if (!fi.isDir() || !fi.isExecutable()) {
    ShowTypedMessage(SafeFormat(Tr("Directory not found:\r\n%s!"), FDefaultDir), mdtError);
    RemoveFromDirList(FDefaultDir);
    return;
  }
  if (FRoot == rfNetwork) {
    ShellTreeView->setRootIndex(DirModel->index(cleanDir(FDefaultDir)));
  } else {
    SetRoot(rfMyComputer);
    SelectPath(FDefaultDir);
  }
  ShellTreeView->setFocus();
}

void TShellDirDialog::NewFolder() {
  const QString base = SelectedPath();
  if (base.isEmpty()) return;
  QString name;
  if (!EditString(spbNew->mapToGlobal(QPoint(0, spbNew->height())), base, Tr("New subdirectory:"), name)) return;
  name = name.trimmed();
  if (name.isEmpty()) return;
  const QString dir = cleanDir(JoinPath(base, name));
  if (!QDir().mkpath(dir)) {
    ShowTypedMessage(SafeFormat(Tr("Could not create directory:\r\n%s!"), dir), mdtError);
    return;
  }
  // A fresh view: a listing read before the folder existed would drop it again.
  UpdateView();
  SetRoot(rfMyComputer);
  SelectPath(dir);
}

void TShellDirDialog::DeleteFolder() {
  const QString path = SelectedPath();
  if (path.isEmpty()) return;
  const int answer = ShowSelectDialog(Tr("Delete directory"), SafeFormat(Tr("Delete \"%s\""), path), mtConfirmation,
                                      fsfBold, {Tr("Definitely"), Tr("To recycle bin")}, QString(), 0,
                                      // Nothing is deleted by a mere Enter or a run without a person.
                                      2);
  if (answer != DeleteDefinitely && answer != DeleteToTrash) return;
  GoUp();
  if (answer == DeleteToTrash) {
    if (ShellDeleteItem(this, AddTrailingDelimiter(path), true, false) == 0)
      ShowTypedMessage(SafeFormat(Tr("%s moved to Recycle Bin!"), path), mdtInformation);
    else ShowTypedMessage(SafeFormat(Tr("Error deleting directory:\r\n%s!"), path), mdtError);
  } else {
    TDeleteTreeCounts counts;
    DeleteDirTree(path, QString(), true, counts);
    if (counts.Errors == 0)
      ShowTypedMessage(SafeFormat(Tr("%u directories with %u files deleted!"), counts.Folders, counts.Files),
                       mdtInformation);
    else ShowTypedMessage(SafeFormat(Tr("Error deleting directory:\r\n%s!"), path), mdtError);
  }
  UpdateView();
}

void TShellDirDialog::UpdateView() {
  QString current = SelectedPath();
  while (!current.isEmpty() && !isFolder(current)) current = parentOf(current);
  const TShellRoot root = FRoot;
  FUpdating = true;
  ApplyFilters();
  FUpdating = false;
  SetRoot(root);
  if (!current.isEmpty()) SelectPath(current);
}

void TShellDirDialog::SetShowFiles(bool Show) {
  const int handle = Splitter->handleWidth();
  if (Show && FFileView) {
    if (PanelRight->isHidden()) {
      const int left = PanelLeft->width();
      const int right = FFileWidth > 0 ? FFileWidth : 560;
      PanelRight->show();
      Splitter->setSizes({left, right});
      resize(width() + right + handle, height());
    }
  } else if (!PanelRight->isHidden()) {
    FFileWidth = PanelRight->width();
    const int left = PanelLeft->width();
    PanelRight->hide();
    resize(width() - FFileWidth - handle, height());
    Splitter->setSizes({left, 0});
  }
  UpdateList();
  cbxSelectedDir->setEditText(SelectedPath());
  UpdateVolHint();
  UpdateOk();
  FitListColumns();
}

void TShellDirDialog::FitListColumns() {
  if (PanelRight->isHidden()) return;
  FitFileColumns(ShellListView);
}

void TShellDirDialog::ScrollToSelection() {
  if (!FPendingSelect.isEmpty()) {
    // A folder the tree could not show yet while it was reading its parent.
    const QString p = FPendingSelect;
    const QModelIndex i = DirModel->index(p);
    if (i.isValid()) {
      FPendingSelect.clear();
      ShellTreeView->setCurrentIndex(i);
      FScrollPending = true;
    }
  }
  const QModelIndex i = ShellTreeView->currentIndex();
  if (FScrollPending && i.isValid()) ShellTreeView->scrollTo(i, QAbstractItemView::PositionAtCenter);
}

bool TShellDirDialog::eventFilter(QObject *watched, QEvent *event) {
  if (watched == ShellTreeView->viewport() || watched == ShellTreeView) {
    const QEvent::Type t = event->type();
    if (t == QEvent::MouseButtonPress || t == QEvent::Wheel || t == QEvent::KeyPress) FScrollPending = false;
    if (watched == ShellTreeView->viewport()) return false;
  }
  return TBvDialog::eventFilter(watched, event);
}

void TShellDirDialog::ShowPopup(const QPoint &pos) {
  const QModelIndex i = ShellTreeView->indexAt(pos);
  if (i.isValid()) ShellTreeView->setCurrentIndex(i);
  UpdateView();
  PopupMenu->popup(ShellTreeView->viewport()->mapToGlobal(pos));
}

bool TShellDirDialog::Execute(const QString &ATitle, bool Hidden, bool FileView, bool ZipAsFiles,
                              const QString &HomeDir, QString &Dir) {
  Q_UNUSED(ZipAsFiles);  // zip archives are files in the list in either case
  setWindowTitle(ATitle.isEmpty() ? Tr("Select directory") : ATitle);
  FDefaultDir = HomeDir.isEmpty() ? QString() : RemoveTrailingDelimiters(HomeDir);
  if (Hidden != FHidden) {
    FHidden = Hidden;
    ApplyFilters();
  }
  FFileView = FileView;
  cbxFiles->setVisible(FileView);
  spbHome->setVisible(!FDefaultDir.isEmpty());
  spbHome->setToolTip(Tr("Default: ") + FDefaultDir);
  UpdateCombo();
  NavigateTo(Dir);
  UpdateVolHint();
  UpdateOk();
  SetShowFiles(FileView && cbxFiles->isChecked());
  const QPoint pos = FSavedPos.y() != 0 ? FSavedPos : CenterOnMainForm;
  const int r = ShowModalAt(pos);
  if (r != mrOk) return false;
  const QString text = cbxSelectedDir->currentText();
  Dir = text.isEmpty() ? QString() : AddTrailingDelimiter(RemoveTrailingDelimiters(cleanDir(text)));
  return true;
}

void TShellDirDialog::showEvent(QShowEvent *event) {
  TBvDialog::showEvent(event);
  const QModelIndex i = ShellTreeView->currentIndex();
  if (i.isValid()) ShellTreeView->scrollTo(i);
  ShellTreeView->setFocus();
  FitListColumns();
}

void TShellDirDialog::done(int r) {
  if (isVisible()) FSavedPos = QPoint(x(), qMax(1, y()));
  TBvDialog::done(r);
  SaveToIni();
}

void TShellDirDialog::ResetPosition() {
  FSavedPos = QPoint(50, 50);
  move(FSavedPos);
}

void TShellDirDialog::LoadFromIni(const QString &IniName, const QString &Section) {
  FIniName = IniName;
  FIniSection = Section;
  if (IniName.isEmpty() || Section.isEmpty()) return;
  try {
    const TMemIniFile ini(IniName);
    // Read as written: two folders that differ only in letter case are two.
    DirList.clear();
    for (int i = 0; i < ShellDirHistoryCount; ++i) {
      const QString s = ini.ReadString(Section, QStringLiteral("History%1").arg(i), QString());
      if (!s.isEmpty() && !DirList.contains(s)) DirList << s;
    }
    const int top = ini.ReadInteger(Section, QStringLiteral("Top"), 0);
    const int left = ini.ReadInteger(Section, QStringLiteral("Left"), FSavedPos.x());
    FSavedPos = QPoint(left, top);
    const int dirWidth = ini.ReadInteger(Section, QStringLiteral("DirWidth"), PanelLeft->width());
    FFileWidth = ini.ReadInteger(Section, QStringLiteral("FileWidth"), PanelRight->width());
    if (dirWidth > 0) {
      PanelLeft->resize(dirWidth, PanelLeft->height());
      resize(qMax(width(), dirWidth + 12), height());
    }
    cbxFiles->setChecked(ini.ReadBool(Section, QStringLiteral("Fileview"), false));
  } catch (...) {
    // An unreadable settings file leaves the defaults.
  }
  UpdateCombo();
}

void TShellDirDialog::SaveToIni() {
  if (FIniName.isEmpty() || FIniSection.isEmpty()) return;
  try {
    TMemIniFile ini(FIniName);
    ini.EraseSection(FIniSection);
    TStoredListOptions opts;
    opts.Prefix = QStringLiteral("History");
    opts.MaxCount = ShellDirHistoryCount;
    WriteStoredList(ini, FIniSection, DirList, opts, false);
    ini.WriteInteger(FIniSection, QStringLiteral("Top"), FSavedPos.y());
    ini.WriteInteger(FIniSection, QStringLiteral("Left"), FSavedPos.x());
    ini.WriteInteger(FIniSection, QStringLiteral("DirWidth"), PanelLeft->width());
    ini.WriteInteger(
        FIniSection, QStringLiteral("FileWidth"),
        !PanelRight->isHidden() ? PanelRight->width() : (FFileWidth > 0 ? FFileWidth : PanelRight->width()));
    ini.WriteBool(FIniSection, QStringLiteral("Fileview"), cbxFiles->isChecked());
    ini.UpdateFile();
  } catch (...) {
    // Settings that cannot be written are not worth an error at closing.
  }
}

bool TShellDirDialog::FormKeyDown(QKeyEvent *event) {
  const int key = event->key();
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && mods == Qt::NoModifier) {
    if (cbxSelectedDir->view()->isVisible()) return false;
    // Enter is the OK button, and does nothing while that is disabled.
    if (OKBtn->isEnabled()) OKBtn->click();
    return true;
  }
  if (key == Qt::Key_F5 && mods == Qt::NoModifier) {
    UpdateView();
    return true;
  }
  if (mods == Qt::ControlModifier) {
    auto press = [](TKxSpeedButton *b) {
      if (b->isVisible() && b->isEnabled()) b->Click();
      return true;
    };
    switch (key) {
      case Qt::Key_C: {
        // Copying the selected text of the path keeps its usual key.
        if (cbxSelectedDir->lineEdit()->hasFocus() && cbxSelectedDir->lineEdit()->hasSelectedText()) return false;
        return press(spbComputer);
      }
      case Qt::Key_D: return press(spbMyFiles);
      case Qt::Key_H: return press(spbHome);
      case Qt::Key_N: return press(spbNew);
      case Qt::Key_T: return press(spbDesktop);
      case Qt::Key_U: return press(spbUp);
      case Qt::Key_W: return press(spbNetwork);
      default: break;
    }
  }
  return TBvDialog::FormKeyDown(event);
}

// ---- the program's chooser ----------------------------------------------------

TShellDirDialog *ShellDirDialog() { return gShellDirDialog; }

void SetShellDirIniName(const QString &IniName, const QString &Section) {
  gIniName = IniName;
  gIniSection = Section;
}

bool ShowShellDirDialog(const QString &ATitle, bool Hidden, bool FileView, bool ZipAsFiles, const QString &HomeDir,
                        QString &Dir) {
  if (!gShellDirDialog) {
    gShellDirDialog = new TShellDirDialog(nullptr);
    gShellDirDialog->LoadFromIni(gIniName, gIniSection);
    // The form lives until the program ends.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, gShellDirDialog, []() { FreeShellDirDialog(); });
  }
  return gShellDirDialog->Execute(ATitle, Hidden, FileView, ZipAsFiles, HomeDir, Dir);
}

bool SelectDirectory(const QString &ATitle, bool Hidden, bool FileView, const QString &HomeDir, QString &Dir) {
  return ShowShellDirDialog(ATitle, Hidden, FileView, true, HomeDir, Dir);
}

void FreeShellDirDialog() { delete gShellDirDialog.data(); }
