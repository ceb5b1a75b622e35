#pragma once
// "Edit list entries": the user removes, edits and reorders the entries of a
// history list (a history combo box's drop-down, an address list, the backup
// groups). The entries keep their objects. The caller's list is touched only
// on OK: removed entries are held by the dialog until then, so Cancel leaves
// the list and every object of it as it was.
#include "ui/forms/BvDialog.h"
#include "StringObjectList.h"

#include <QPoint>
#include <QString>

class QGroupBox;
class QLabel;
class QListWidget;
class TKxButton;
class TSvgIconList;

class TEditHistListDialog : public TBvDialog {
  Q_OBJECT
 public:
  explicit TEditHistListDialog(QWidget *parent = nullptr);

  // Shows HList at APos (caption Titel when not empty, Desc above the list);
  // "Remove" as ADelete, "Edit" as AEdit allow. An AIndex inside the list
  // preselects that entry. OK gives true, HList := the edited entries (with
  // their objects) and AIndex := the current entry (AEdit) or the new place of
  // the preselected one (-1 when it was removed); anything else false, HList
  // and AIndex untouched.
  bool Execute(const QPoint &APos, const QString &Titel, const QString &Desc, TStringObjectList &HList,
               bool ADelete, bool AEdit, int &AIndex);

  // The entries as the list shows them now.
  TStringObjectList Entries() const;

  // Buttons as the user presses them.
  void DeleteClick();
  void EditClick();
  void UpClick();
  void DownClick();

  TSvgIconList *imlGlyphs = nullptr;
  QLabel *lbDesc = nullptr;
  QListWidget *lbxStringList = nullptr;
  QGroupBox *gbxMove = nullptr;
  TKxButton *UpBtn = nullptr;
  TKxButton *DownBtn = nullptr;
  TKxButton *btnDelete = nullptr;
  TKxButton *btnEdit = nullptr;
  TKxButton *OKBtn = nullptr;
  TKxButton *CancelBtn = nullptr;

  TStringObjectList DelList;  // entries removed during this showing
  int ListWidth = 0;
  int MinWidth = 0;
  int MaxWidth = 0;

 protected:
  void showEvent(QShowEvent *event) override;

 private:
  struct TRow {
    TStringObject Entry;
    int Id;
    bool Selected;
  };
  QList<TRow> Rows() const;
  void SetRows(const QList<TRow> &rows, int current);
  void AddRow(const TStringObject &entry, int id);
  void Move(int step);
};

// Creates the dialog, runs Execute and frees it.
bool ShowEditHistListDialog(const QPoint &APos, const QString &Titel, const QString &Desc,
                            TStringObjectList &HList, bool ADelete, bool AEdit, int &AIndex);
// Removing allowed, editing off, nothing preselected.
bool EditListEntries(const QPoint &APos, const QString &Titel, const QString &Desc, TStringObjectList &HList);
