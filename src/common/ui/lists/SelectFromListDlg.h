#pragma once
// "Select item from list": a list of strings from which the user picks one
// entry (or several) and which, as the caller allows, he edits: add, remove,
// change, remove all, reset to a default list, move up and down. New and
// changed entries are typed in the one-line text input and pass the caller's
// entry test; questions go through the message dialog (answer queue in tests).
#include "ui/forms/BvDialog.h"
#include "StringUtils.h"

#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>

class QGroupBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class TKxButton;
class TSvgIconList;

// Bits 0..5 of TSelectOptions.
enum TSelectOption : unsigned { soPrompt = 0, soEdit, soOrder, soMulti, soDelAll, soNoConfirm };

class TSelectOptions {
 public:
  TSelectOptions() = default;
  TSelectOptions(std::initializer_list<TSelectOption> options) {
    for (TSelectOption o : options) FBits |= 1u << o;
  }
  bool Contains(TSelectOption o) const { return (FBits >> o) & 1u; }
  unsigned Bits() const { return FBits; }

 private:
  unsigned FBits = 0;
};

// The caller's test of a new or changed entry: false refuses it.
using TCheckEntry = std::function<bool(const QString &AText)>;

class TSelectFromListDialog : public TBvDialog {
  Q_OBJECT
 public:
  explicit TSelectFromListDialog(QWidget *parent = nullptr);

  // Shows SList at APos. Options as TSelectOption says, ACols columns, Default
  // the comma text "Default" restores (empty: no such button). The entry equal
  // to AText is selected. Cancel returns mrCancel and changes nothing; else
  // every entry is converted as Convert says, SList receives the entries (with
  // soEdit) and AText the selected entry (with soMulti every selected one,
  // joined by "|"; empty when none), and the result is mrOk, or mrYes from "Prompt".
  int Execute(const QPoint &APos, const QString &Titel, const QString &Desc, const QString &Hint,
              TSelectOptions Options, int ACols, TTextChange Convert, const QString &Default, QStringList &SList,
              QString &AText, bool ShowCancel, TCheckEntry CheckEntry = TCheckEntry());

  // Execute; true unless the result is mrCancel.
  bool Select(const QPoint &APos, const QString &Titel, const QString &Desc, const QString &Hint,
              TSelectOptions Options, int ACols, TTextChange Convert, const QString &Default, QStringList &SList,
              QString &AText, bool ShowCancel, TCheckEntry CheckEntry = TCheckEntry());
  // ListText split at ADel (items quoted with AQuote) and sorted is shown
  // without options, with Cancel; afterwards, also after Cancel, ListText is
  // the sorted list joined the same way.
  bool Select(const QPoint &APos, const QString &Titel, const QString &Desc, const QString &Hint, int ACols,
              TTextChange Convert, const QString &Default, QString &ListText, QChar ADel, QChar AQuote);
  // One column, no default, with Cancel; "Prompt" when Prompt.
  int Select(const QPoint &APos, const QString &Titel, const QString &Desc, const QString &Hint, bool Prompt,
             QStringList &SList, QString &AText);
  // A list to look at: no options, no Cancel.
  void Show(const QPoint &APos, const QString &Titel, const QString &Desc, const QString &Hint, int ACols,
            QStringList &SList);

  // The entries as the list shows them now.
  QStringList Entries() const;

  // Buttons and the double click, as the user presses them.
  void InsertClick();
  void DeleteClick();
  void EditClick();
  void DefaultClick();
  void DelAllClick();
  void UpClick();
  void DownClick();
  void ListDoubleClick(QListWidgetItem *item);

  TSvgIconList *imlGlyphs = nullptr;
  QLabel *lbDesc = nullptr;
  QListWidget *lbxStringList = nullptr;
  QGroupBox *gbxEdit = nullptr;
  TKxButton *btnInsert = nullptr;
  TKxButton *btnDelete = nullptr;
  TKxButton *btnEdit = nullptr;
  TKxButton *btnDefault = nullptr;
  TKxButton *btnDelAll = nullptr;
  QGroupBox *gbxMove = nullptr;
  TKxButton *UpBtn = nullptr;
  TKxButton *DownBtn = nullptr;
  QLabel *lbHint = nullptr;
  TKxButton *OKBtn = nullptr;
  TKxButton *btnPrompt = nullptr;
  TKxButton *CancelBtn = nullptr;

  bool FEdit = false;
  int dist = 5;  // spacing (96-dpi pixels, Qt scales them)
  int hh = 0;    // height of the hint line at creation
  bool FNoConfirm = false;
  QString FText;
  QString DefDelimitedText;
  TCheckEntry FCheckEntry;

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  // Asks Text (unless questions are off) at the pressed button; true: go on.
  bool Confirm(const QWidget *button, const QString &Text);
  // The one-line input at Pos; true with a text that passes the entry test.
  bool InputEntry(const QPoint &Pos, const QString &Title, QString &Text);
  void ReplaceCurrent(const QPoint &Pos);
  void SelectRow(int row);
  void UpdateColumns();
  int FCols = 1;
};

// The program's shared instance, when it keeps one (it is freed after the
// next ShowSelectFromListDialog).
extern QPointer<TSelectFromListDialog> SelectFromListDialog;

// Select with Cancel and no entry test, on the shared instance or on one made
// for the call; the instance is freed afterwards.
bool ShowSelectFromListDialog(const QPoint &APos, const QString &Titel, const QString &Desc, const QString &Hint,
                              TSelectOptions Options, int ACols, TTextChange Convert, const QString &Default,
                              QStringList &SList, QString &AText);
