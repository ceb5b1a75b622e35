#pragma once
// "Multiple profiles found": the user picks one of Thunderbird's profiles by
// its display name ("Default user" for the default one). Asked also when only
// one profile exists, but the profile asked for is not there.
#include "ui/forms/BvDialog.h"

#include <QPoint>
#include <QString>

class QLabel;
class QListWidget;
class TKxButton;
class TProfileList;
class TSvgIconList;

class TSelectProfileDialog : public TBvDialog {
  Q_OBJECT
 public:
  explicit TSelectProfileDialog(QWidget *parent = nullptr);

  // Shows the profiles of ProfList at APos (a negative coordinate centres the
  // dialog on the main window) with AProfile selected (empty: the default
  // profile, unknown: the first). Note, when given, stands above the list
  // (why the choice is asked). On OK AProfile is the chosen profile's name as
  // profiles.ini writes it; true only for OK.
  bool Execute(const QPoint &APos, TProfileList &ProfList, QString &AProfile, const QString &Note = QString());

  TSvgIconList *imlGlyphs;
  QLabel *laNote;  // hidden without a note
  QLabel *laSelect;
  QListWidget *lbProfiles;
  TKxButton *OKBtn;
  TKxButton *CancelBtn;
};
