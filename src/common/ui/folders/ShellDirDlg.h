#pragma once
// The suite's folder picker: a folder tree with quick roots (Desktop,
// Documents, the computer's file system, the network mounts), an optional file
// list beside it, a combo box with the folder's path and the last folders
// chosen, buttons for the default folder, one folder up and a new folder, a
// popup menu to create, delete (permanently or to the trash) and update, and
// the free space of the folder's volume. Position, split widths, the file-view
// switch and the history live in a section of the caller's settings file.
//
// Paths are compared as they are written (Linux names are case-sensitive);
// whether a folder is the tree's root is decided on canonical paths, so a
// symbolic link never leads "one folder up" above it.
#include "files/DeleteTree.h"
#include "ui/folders/ShellDirTree.h"
#include "ui/forms/BvDialog.h"

#include <QModelIndex>
#include <QPoint>
#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QFileSystemModel;
class QHBoxLayout;
class QLabel;
class QMenu;
class QSplitter;
class QTreeView;
class TFilesOnlyProxy;
class TKxButton;
class TKxSpeedButton;
class TSvgIconList;

// The quick roots of the tree.
enum TShellRoot : int {
  rfDesktop = 0,     // the XDG desktop folder
  rfPersonal = 1,    // the XDG documents folder
  rfMyComputer = 2,  // the whole file system, "/" as its top node
  rfNetwork = 3,     // the folder that holds the network mounts
};

// Answers of the delete question (the buttons' numbers).
enum : int { DeleteDefinitely = 0, DeleteToTrash = 1 };

// Most entries of the folder history.
inline constexpr int ShellDirHistoryCount = 15;

class TShellDirDialog : public TBvDialog {
  Q_OBJECT
 public:
  explicit TShellDirDialog(QWidget *parent = nullptr);
  ~TShellDirDialog() override;

  // Hidden shows hidden folders and files; FileView offers "Show files";
  // ZipAsFiles is kept for callers: zip archives are always shown as files.
  // HomeDir is the default folder; Dir the start folder and, on OK, the chosen
  // folder with a trailing "/". True on OK.
  bool Execute(const QString &ATitle, bool Hidden, bool FileView, bool ZipAsFiles, const QString &HomeDir,
               QString &Dir);
  // Reads the position, widths, file-view switch and history from the section.
  void LoadFromIni(const QString &IniName, const QString &Section);
  // Writes them (the section is erased first); nothing without file and section.
  void SaveToIni();
  // Puts the window at 50, 50.
  void ResetPosition();

  // The actions of the buttons, the keys and the menu.
  void NavigateTo(const QString &Dir);
  void SetRoot(TShellRoot Root);
  TShellRoot Root() const { return FRoot; }
  void GoUp();
  void GoHome();
  void NewFolder();
  void DeleteFolder();
  void UpdateView();
  void SetShowFiles(bool Show);
  // The folder selected in the tree; empty without one.
  QString SelectedPath() const;
  bool SelectPath(const QString &Path);
  QString DefaultDir() const { return FDefaultDir; }

  // Controls (also found by objectName).
  TSvgIconList *imlGlyphs;
  QFileSystemModel *DirModel;
  QFileSystemModel *FileModel;
  // What the list shows of FileModel: the files of the folder.
  TFilesOnlyProxy *FileProxy;
  QTreeView *ShellTreeView;
  QTreeView *ShellListView;
  QWidget *PanelLeft;
  QWidget *PanelRight;
  QSplitter *Splitter;
  TKxSpeedButton *spbDesktop;
  TKxSpeedButton *spbMyFiles;
  TKxSpeedButton *spbComputer;
  TKxSpeedButton *spbNetwork;
  TKxSpeedButton *spbHome;
  TKxSpeedButton *spbUp;
  TKxSpeedButton *spbNew;
  QCheckBox *cbxFiles;
  QComboBox *cbxSelectedDir;
  QLabel *laVolHint;
  TKxButton *OKBtn;
  TKxButton *CancelBtn;
  QMenu *PopupMenu;

  // History of chosen folders, newest first, at most ShellDirHistoryCount.
  QStringList DirList;
  QString FIniName;
  QString FIniSection;

  void done(int r) override;

 protected:
  bool FormKeyDown(QKeyEvent *event) override;
  void showEvent(QShowEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void TreeSelectionChanged();
  void ComboEdited(const QString &text);
  void ComboChosen(int index);
  void OkClicked();
  void UpdateCombo();
  void UpdateVolHint();
  void UpdateOk();
  void UpdateList();
  void FitListColumns();
  void ScrollToSelection();
  void AddToDirList(const QString &Dir);
  void RemoveFromDirList(const QString &Dir);
  void ShowPopup(const QPoint &pos);
  void ApplyFilters();
  // The builders of the constructor, one per part of the form.
  QHBoxLayout *BuildToolBar();
  QSplitter *BuildPanels();
  QComboBox *BuildFolderCombo();
  QHBoxLayout *BuildBottomRow();
  void BuildPopupMenu();
  void ConnectControls();
  QString RootPath(TShellRoot root) const;
  TKxSpeedButton *RootButton(TShellRoot root) const;

  QString FDefaultDir;
  TShellRoot FRoot = rfMyComputer;
  bool FHidden = false;
  bool FFileView = false;
  bool FUpdating = false;
  QString FPendingSelect;       // folder to select once the tree shows it
  bool FScrollPending = false;  // the selection is kept in sight while the tree is read
  QPoint FSavedPos;             // Top 0: centred
  int FFileWidth = 0;
};

// The one chooser of the program, created by ShowShellDirDialog on first use.
TShellDirDialog *ShellDirDialog();
// Where the chooser's settings live; read when ShowShellDirDialog creates it.
void SetShellDirIniName(const QString &IniName, const QString &Section);
// Creates the program's chooser on first use (reading the settings named by
// SetShellDirIniName) and runs Execute on it.
bool ShowShellDirDialog(const QString &ATitle, bool Hidden, bool FileView, bool ZipAsFiles, const QString &HomeDir,
                        QString &Dir);
// ShowShellDirDialog with zip archives as files.
bool SelectDirectory(const QString &ATitle, bool Hidden, bool FileView, const QString &HomeDir, QString &Dir);
// Frees the program's chooser (at the end of a program or a test).
void FreeShellDirDialog();
