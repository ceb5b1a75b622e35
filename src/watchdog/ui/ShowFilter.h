#pragma once
// The filter view of a monitored directory: which subfolders and which files
// the watchdog takes from it, as the backup task says. Read-only; "Close" ends it.
#include "ui/forms/BvDialog.h"

#include <QStringList>

class QGroupBox;
class QLabel;
class QListWidget;
class TKxButton;
class TSvgIconList;
struct TMonFilter;

// The lines the file-filter list shows: "All files" when the filter is off,
// else "only :" or "all except :" followed by the filter's items, split at "|"
// (a regular expression is one item: its "|" is an alternative).
QStringList FileFilterLines(int mode, const QString &filterText, bool regular = false);

class TShowFilterDialog : public TBvDialog {
  Q_OBJECT
 public:
  explicit TShowFilterDialog(QWidget *parent = nullptr);

  // Fills the view from mf without showing it.
  void ShowFilter(const TMonFilter &mf);
  // Fills the view and shows it modally (at once closed without a display).
  int Execute(const TMonFilter &mf);

  QGroupBox *gbDirs;   // "Monitor all subdirectories"
  QLabel *laSubDirs;
  QListWidget *lbSubDirs;
  QLabel *laDirFilt;
  QListWidget *lbDirFilt;
  QGroupBox *gbFiles;  // "Monitor all files"
  QLabel *laFileFilt;
  QListWidget *lbFileFilt;
  QLabel *laFileExt;
  QListWidget *lbFileExt;  // five columns
  QLabel *laRegular;
  TKxButton *btClose;
  TSvgIconList *imlGlyphs;
};

// Creates the view for mf, runs it and frees it.
int ShowFilterDialog(const TMonFilter &mf);
