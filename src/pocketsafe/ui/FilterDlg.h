#pragma once
// The filter dialog: which file names a backup takes (all of them, only
// those that match, only the others), the expressions (file masks or a
// regular expression, several joined by "|"), and whether several masks
// combine by OR or by AND (a leading "+" in the text). The expressions typed
// or chosen are kept as a history in a section of the program's settings
// file.
//
// The caller's filter changes only when OK finds the new expressions valid;
// Cancel, also after an OK that was refused, leaves it as it was.
#include "TextFilter.h"
#include "ui/forms/BvDialog.h"

#include <QPoint>
#include <QString>

class QComboBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class QCheckBox;
class TKxButton;
class TSvgIconList;

class TFilterDialog : public TBvDialog {
  Q_OBJECT
 public:
  explicit TFilterDialog(QWidget *parent = nullptr);
  ~TFilterDialog() override;

  // Remembers where the history lives and, when both are given, loads it.
  void LoadFromIni(const QString &IniName, const QString &IniSection);
  // Shows AFilter at APos; true on OK, AFilter then holding the new filter.
  bool Execute(const QPoint &APos, const QString &Titel, const QString &Desc, bool ShowRegular, bool ShowListBtn,
               TTextFilter &AFilter);

  // What the controls do, as the user operates them.
  void NoMaskBtnClick();
  void RegExpCBClick();
  void rgEvalClick();
  void cbFilterCloseUp();
  void btnEditMaskClick();
  // OK: takes the choices into the caller's filter; false (the dialog stays
  // open, the error shown) when the expressions are invalid.
  bool TakeFilter();

  TSvgIconList *imlGlyphs = nullptr;
  QGroupBox *gbFilter = nullptr;
  QRadioButton *NoMaskBtn = nullptr;
  QRadioButton *IncMaskBtn = nullptr;
  QRadioButton *ExcMaskBtn = nullptr;
  QLabel *lbMask = nullptr;
  QComboBox *cbFilter = nullptr;
  QGroupBox *rgEval = nullptr;
  QRadioButton *rbOr = nullptr;
  QRadioButton *rbAnd = nullptr;
  TKxButton *btnEditMask = nullptr;
  QCheckBox *RegExpCB = nullptr;
  TKxButton *OKBtn = nullptr;
  TKxButton *CancelBtn = nullptr;

 protected:
  void showEvent(QShowEvent *event) override;
  void done(int r) override;

 private:
  void SaveHistory();
  bool AndChosen() const;
  void SetEval(bool And);

  TTextFilter *FFilter = nullptr;
  QString FIniName;
  QString FSection;
};

// Where ShowFilterDialog keeps the history (Pocketsafe: its settings file,
// the section "FileFilter").
void SetFilterIniName(const QString &IniName, const QString &Section);
// Creates the dialog, loads the history, runs Execute and frees it.
bool ShowFilterDialog(const QPoint &APos, const QString &Titel, const QString &Desc, bool ShowRegular,
                      bool ShowListBtn, TTextFilter &AFilter);
