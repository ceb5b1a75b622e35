#pragma once
// A one-line text input with a history drop-down and, on request, the character
// table: a description above a combo box, OK, Cancel and "Character table".
// The history is either the caller's list (ShowInputTextDialog) or a stored
// list in a settings file section (LoadFromIni), newest entry first. Texts and
// history entries are one-line texts (OneLineText, InputString.h).
#include "ui/forms/BvDialog.h"

#include <QPoint>
#include <QString>
#include <QStringList>

class QComboBox;
class QLabel;
class TKxButton;
class TSvgIconList;

// Entries the drop-down shows, and the most a history keeps.
inline constexpr int InputHistoryCount = 15;

class TInputTextDialog : public TBvDialog {
  Q_OBJECT
 public:
  explicit TInputTextDialog(QWidget *parent = nullptr);
  // Saves the history back to the settings section given to LoadFromIni.
  ~TInputTextDialog() override;

  // Shows the dialog at APos: caption Titel (empty: "Edit text"), description
  // Desc, the character table button when ShowTable, the text field in the
  // font AFontName (empty: the form's font) holding AText. OK (or Enter) gives
  // true, the cleaned text in AText and puts it at the top of the history;
  // Cancel (or Esc) false, AText as it was. Answerable without a person as
  // the string input is (InputString.h).
  bool Execute(const QPoint &APos, const QString &Titel, const QString &Desc, bool ShowTable,
               const QString &AFontName, QString &AText);

  // With both names given, loads the history from that section of the settings
  // file (keys "History0", ...) and saves it there, the section erased first,
  // when the dialog goes.
  void LoadFromIni(const QString &AIniName, const QString &AIniSection);

  // The history as the drop-down holds it, newest first.
  QStringList History() const;
  // Replaces the history (sorted alphabetically with Sorted).
  void SetHistory(const QStringList &Items, bool Sorted);

  // Character table button: the chosen character is put in at the caret.
  void CharTabBtnClick();

  TSvgIconList *imlGlyphs = nullptr;
  QLabel *Descriptor = nullptr;
  QComboBox *TextFeld = nullptr;
  TKxButton *OKBtn = nullptr;
  TKxButton *CancelBtn = nullptr;
  TKxButton *CharTabBtn = nullptr;
  QString FIniName;
  QString FIniSection;
  int defWidth = 0;  // client width at creation

 private:
  void SaveToIni();
};

// Runs the text input once. With HList (may be null) the drop-down is filled
// from it (sorted with Sorted) and, on OK, HList receives the drop-down's list
// with the new text at its top.
bool ShowInputTextDialog(const QPoint &APos, const QString &Titel, const QString &Desc, bool ShowTable,
                         const QString &AFontName, QStringList *HList, bool Sorted, QString &AText);
// The same with a history stored in a settings file section (see LoadFromIni).
bool ShowInputTextDialog(const QPoint &APos, const QString &Titel, const QString &Desc, bool ShowTable,
                         const QString &AFontName, const QString &AIniName, const QString &AIniSection,
                         QString &AText);
// The text input without font, history and sorting.
bool InputText(const QPoint &APos, const QString &Titel, const QString &Desc, bool ShowTable, QString &AText);
