#pragma once
// Lets the user pick one entry of a list: a description, the list (first entry
// selected), "OK" and "Cancel".
#include "ui/forms/BvDialog.h"

#include <QPoint>
#include <QStringList>

class QLabel;
class QListWidget;
class TKxButton;
class TSvgIconList;

class TSelectListItemDialog : public TBvDialog {
  Q_OBJECT
 public:
  explicit TSelectListItemDialog(QWidget *parent = nullptr);

  // Placed at APos, runs modally: the index of the chosen entry, -1 for Cancel
  // or none (and at once without a display).
  int Execute(const QPoint &APos, const QString &Titel, const QString &Desc, const QStringList &SList);

  QLabel *lbDesc;
  QListWidget *lbxStringList;
  TSvgIconList *imlGlyphs;
  TKxButton *OKBtn;      // mrOk
  TKxButton *CancelBtn;  // mrCancel
};

// Creates the dialog, runs Execute and frees it.
int SelectListItem(const QPoint &APos, const QString &Titel, const QString &Desc, const QStringList &SList);
