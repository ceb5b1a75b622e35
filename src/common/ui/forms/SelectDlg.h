#pragma once
// The suite's question dialog with buttons chosen by the caller: an icon for
// the kind of question, a text of one or more lines, the caller's buttons in
// rows of three, a closing button that cancels (or carries the caller's
// caption) and an optional check box. The answer is one integer:
//   the index (0-based) of the caller's button pressed, + 0x100 when the check
//   box is ticked; -1 for the closing button or the window's close box. Without
//   caller buttons the closing button is the only one and answers 0 (+ 0x100).
// The preselection: bits 0..7 the index of the button that gets the focus (the
// number of caller buttons, a larger or a negative value: the closing button);
// bit 8 ticks the check box at start, honoured only for a value above 0.
//
// Answerable without a person: a result queued with QueueMessageAnswer answers
// the next ShowSelectDialog without showing it; in a run without a display it
// takes its default answer (the preselected button) at once.
#include "BvDialog.h"

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>

class QCheckBox;
class QLabel;
class TKxButton;
class TSvgIconImage;
class TSvgIconList;

// Kind of a question: its icon and its default window title.
enum TMsgDlgType { mtWarning = 0, mtError, mtInformation, mtConfirmation, mtCustom };

// Style of the dialog's text: a set of these flags (the values of the print
// fonts' styles, so either can be passed).
enum TFontStyleFlag : int { fsfBold = 1, fsfItalic = 2, fsfUnderline = 4, fsfStrikeOut = 8 };
using TFontStyles = int;

// The captions of the caller's buttons; a caption's index is the button's number.
using TButtonArray = QStringList;

// Flag of the encoded answer and of the preselection: the check box is ticked.
inline constexpr int SelectOptionChecked = 0x100;

class TSelectDialog : public TBvDialog {
  Q_OBJECT
 public:
  explicit TSelectDialog(QWidget *parent = nullptr);

  // Shows the dialog modally at APos ((-1,-1) centres it on the main window)
  // and returns the encoded answer. ButtonWidth 0 means 105 pixels.
  int Execute(const QPoint &APos, const QString &ATitle, const QString &ACaption, TMsgDlgType DlgType,
              TFontStyles ACaptionFormat, const TButtonArray &AButtons, const QString &AOption = QString(),
              int ButtonWidth = 0, int PreSelection = 0, const QString &DefaultButton = QString());

  // Controls (also found by objectName).
  TSvgIconImage *imgIcon;
  QLabel *stCaption;
  QCheckBox *cbOption;
  TSvgIconList *imlIcons;  // warning, error, information, question

  // The buttons of the current showing: the caller's, then the closing button.
  QList<TKxButton *> Buttons;
  int Selection = -1;  // tag of the button pressed; -1 until one is
  bool ActiveScreenReader = false;

 protected:
  void showEvent(QShowEvent *event) override;

 private:
  void LayoutForm();
  void ClearButtons();
  int FBw = 0;
  int FPreSel = 0;
  QString FCaption;
  QString FOption;
  QString FDefault;
  TButtonArray FButtons;
  TFontStyles FCaptionFormat = 0;
};

// The program's shared instance (created at start-up by the programs that keep
// one); ShowSelectDialog uses it when set and creates one for the call otherwise.
extern QPointer<TSelectDialog> SelectDialog;

// Execute at the default position (centred on the main window).
int ShowSelectDialog(const QString &ATitle, const QString &ACaption, TMsgDlgType DlgType,
                     TFontStyles ACaptionFormat, const TButtonArray &AButtons, const QString &AOption = QString(),
                     int ButtonWidth = 0, int PreSelection = 0, const QString &DefaultButton = QString());

// ---- the answer without a dialog --------------------------------------------

// The window title of a kind of question when the caller gives none (translated).
QString SelectDialogDefaultTitle(TMsgDlgType type);
// The index of the button focused at start for a preselection: 0..count-1 a
// caller's button, count the closing button.
int SelectDialogFocusIndex(int buttonCount, int preSelection);
// The answer Enter gives at once: the focused button's, with the check box as
// the preselection ticks it (only when there is one).
int SelectDialogDefaultAnswer(int buttonCount, int preSelection, bool hasOption);
