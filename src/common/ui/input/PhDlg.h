#pragma once
// The placeholder picker: the user chooses a placeholder of one group (dates,
// times and counters, folders, mail subjects, external programs, logs, portable
// devices) by its description; the caller inserts the returned placeholder
// where the caret is. Some entries lead to another group. Translated in the
// program's own text domain.
#include "ui/forms/BvDialog.h"

#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

class QButtonGroup;
class QGroupBox;
class QRadioButton;
class QStackedWidget;
class QWidget;
class TKxButton;
class TNumUpDown;
class TRangeEdit;
class TSvgIconList;

enum TPhType { ptTime, ptPath, ptMail, ptPreEx, ptPostEx, ptBuLog, ptOtherLog, ptPortable };

// The pages of the picker.
enum TPhPage { ppDateTime, ppTime, ppPath, ppSystem, ppMail, ppPreExec, ppPostExec, ppBuLog, ppOtherLog,
               ppPortable, PhPageCount };

class TPlaceHolderDialog : public TBvDialog {
  Q_OBJECT
 public:
  explicit TPlaceHolderDialog(QWidget *parent = nullptr);

  // Shows the group of pt at APos (ptMail titles its group with "Placeholder
  // for" and AAction) and returns the chosen placeholder, empty on Cancel.
  // Without a person (see InputString.h) it answers at once, Cancel by default;
  // a queued mrOk gives the preselected entry's placeholder.
  QString Execute(const QPoint &APos, TPhType pt, const QString &AAction);

  // The page shown now and its checked entry (-1: none).
  TPhPage CurrentPage() const { return FPage; }
  int ItemIndex() const;
  // What clicking entry Index of the shown page does: select it, lead to
  // another page, show or hide the cycle edit.
  void ItemClicked(int Index);
  // The placeholder of the shown page's checked entry ("?" of a counter
  // replaced by the cycle length); empty for none or an entry that leads on.
  QString Placeholder() const;
  // Shows a page with entry Index checked and fits the form to its group.
  void ShowPage(TPhPage Page, int Index);

  TSvgIconList *imlGlyphs = nullptr;
  QStackedWidget *PageControl = nullptr;
  QWidget *Pages[PhPageCount] = {};
  QGroupBox *Groups[PhPageCount] = {};
  QButtonGroup *Buttons[PhPageCount] = {};
  TRangeEdit *reCycle = nullptr;
  TNumUpDown *udCycle = nullptr;
  TKxButton *OKBtn = nullptr;
  TKxButton *CancelBtn = nullptr;

 protected:
  void showEvent(QShowEvent *event) override;

 private:
  // The heading of a page's group: "Placeholder for" and the page's caption.
  QString GroupTitle(const QString &Page) const;
  void UpdateCycle();
  void FitToPage();
  TPhPage FPage = ppDateTime;
};

// Creates the picker, runs Execute and frees it.
QString ShowPlaceHolderDialog(const QPoint &APos, TPhType pt, const QString &AAction);
