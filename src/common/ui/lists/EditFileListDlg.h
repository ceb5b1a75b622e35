#pragma once
// "Edit items from list": a list of files chosen with the file-open dialog,
// each stored relative to a base folder when it lies inside it (absolute
// otherwise) and put in double quotes when it holds a blank or a comma. The
// caller's list is touched only on OK: a removed entry and its object stay
// the caller's until then, so Cancel leaves the list as it was.
#include "ui/forms/BvDialog.h"
#include "StringObjectList.h"

#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>

class QFileDialog;
class QGroupBox;
class QLabel;
class QListWidget;
class TKxButton;
class TSvgIconList;

enum TEditOption : unsigned { eoAdd = 0, eoDelete, eoEdit, eoOrder };

class TEditOptions {
 public:
  TEditOptions() = default;
  TEditOptions(std::initializer_list<TEditOption> options) {
    for (TEditOption o : options) FBits |= 1u << o;
  }
  bool Contains(TEditOption o) const { return (FBits >> o) & 1u; }
  unsigned Bits() const { return FBits; }

 private:
  unsigned FBits = 0;
};

// Runs the prepared file-open dialog and returns the chosen files (none:
// cancelled). The default shows it; tests put their choice in instead.
using TFileListChooser = std::function<QStringList(QFileDialog &dialog)>;
// An empty function restores the default.
void SetFileListChooser(TFileListChooser chooser);

class TEditFileListDialog : public TBvDialog {
  Q_OBJECT
 public:
  explicit TEditFileListDialog(QWidget *parent = nullptr);

  // Shows SList at APos: caption Titel when not empty, Desc above the list,
  // Prompt names the kind of file in the file dialog's titles, Dir is the base
  // folder, Ext the file dialog's filter ("Text|*.txt|All|*"). Options say
  // which of Add, Remove, Edit and the move buttons are there. OK gives true
  // and SList := the list (texts and objects); anything else false, SList untouched.
  bool Execute(const QPoint &APos, const QString &Titel, const QString &Desc, const QString &Prompt,
               const QString &Dir, const QString &Ext, TStringObjectList &SList, TEditOptions Options);

  // A chosen file as the list keeps it: relative to the base folder when
  // inside it, quoted when it holds a blank or a comma.
  QString ListEntry(const QString &FileName) const;
  TStringObjectList Entries() const;

  // Buttons as the user presses them.
  void AddClick();
  void EditClick();
  void DeleteClick();
  void UpClick();
  void DownClick();

  TSvgIconList *imlGlyphs = nullptr;
  QLabel *lbDesc = nullptr;
  QListWidget *lbxStringList = nullptr;
  QGroupBox *gbxMove = nullptr;
  TKxButton *UpBtn = nullptr;
  TKxButton *DownBtn = nullptr;
  TKxButton *btnAdd = nullptr;
  TKxButton *btnEdit = nullptr;
  TKxButton *btnDelete = nullptr;
  TKxButton *OKBtn = nullptr;
  TKxButton *CancelBtn = nullptr;
  QFileDialog *OpenDialog = nullptr;

  QString FPrompt;
  QString FPath;
  QString FExt;

 private:
  // Prepares OpenDialog (title, start folder, filter, one or several files)
  // and returns the chosen files.
  QStringList ChooseFiles(const QString &Title, bool Several);
  void SelectRow(int row);
};

// Creates the dialog, runs Execute and frees it.
bool ShowEditFileListDialog(const QPoint &APos, const QString &Titel, const QString &Desc, const QString &Prompt,
                            const QString &Dir, const QString &Ext, TStringObjectList &SList, TEditOptions Options);
