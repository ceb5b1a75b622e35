#pragma once
// The folders and files below one directory in a report view: subfolders open
// with a double click, the up button goes back, but never above the given
// directory. Created for one call.
#include "ui/forms/BvDialog.h"

#include <QString>

class QFileSystemModel;
class QLabel;
class QTreeView;
class TKxButton;
class TSvgIconList;

class TShowFilesDialog : public TBvDialog {
  Q_OBJECT
 public:
  explicit TShowFilesDialog(QWidget *parent = nullptr);

  // Shows Dir modally with the caption ATitle (empty: "Show files"); a
  // directory that does not exist gives only the error message.
  void Show(const QString &ATitle, const QString &Dir);

  // The folder shown now (without trailing "/").
  QString CurrentDir() const { return FCurrent; }
  // Opens a folder of the list (as a double click does) and goes one up.
  void OpenFolder(const QString &Path);
  void DirUp();

  TSvgIconList *imlGlyphs;
  QLabel *pnTop;
  QTreeView *lvFiles;
  QFileSystemModel *FilesModel;
  TKxButton *btnDirUp;
  TKxButton *OKBtn;
  QString RootName;  // the given directory with a trailing "/"

 protected:
  bool FormKeyDown(QKeyEvent *event) override;

 private:
  void SetCurrent(const QString &Dir);
  QString FCurrent;
};

// Creates the dialog, runs Show and frees it.
void ShowDirectoryFiles(const QString &ATitle, const QString &Dir);
