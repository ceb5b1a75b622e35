#pragma once
// The suite's message dialog: every error, information, question and hint goes
// through it. A text "title|message" carries its own window title; a delay in
// seconds closes the dialog by itself.
//
// Two ways of answering without a person, in this order:
// 1. the answer queue (tests): a queued result answers the next dialog without
//    showing it; a queued action runs on the next dialog once it is shown;
// 2. the headless answer: in a run without a display (neither DISPLAY nor
//    WAYLAND_DISPLAY) a dialog writes its text to standard error and answers
//    with its default button at once. SetHeadlessMessages switches it.
#include "BvDialog.h"
#include "WinUtils.h"

#include <QList>
#include <QPoint>
#include <QString>

#include <functional>

class QLabel;
class QScrollArea;
class QTimer;
class TKxButton;
class TSvgIconImage;
class TSvgIconList;

enum TMsgDialogType {
  mdtInformation = 0,
  mdtWarning,
  mdtError,
  mdtConfirm,
  mdtConfirmError,
  mdtConfirmRetry,
  mdtConfirmCancel,
  mdtConfirmYesNo,
  mdtCustom,
};

// Default button of a question (only Yes, No, Cancel and Retry have an effect).
enum TMsgDlgBtn {
  mbYes = 0,
  mbNo,
  mbOK,
  mbCancel,
  mbAbort,
  mbRetry,
  mbIgnore,
  mbAll,
  mbNoToAll,
  mbYesToAll,
  mbHelp,
  mbClose,
};

class TShowMsgDialog : public TBvDialog {
  Q_OBJECT
 public:
  explicit TShowMsgDialog(QWidget *parent = nullptr);

  // Shows the dialog and returns its modal result; 0 at once for an empty text.
  int Execute(const QPoint &APos, const QString &AHint, int Delay, TMsgDialogType DlgType,
              TMsgDlgBtn DefaultButton = mbYes, TDefaultMonitor AMonitor = dmActiveForm);

  // The closing timer fired.
  void TimerTimer();

  // Controls (also found by objectName).
  QTimer *Timer;
  QLabel *stInfo;
  TSvgIconImage *imgIcon;
  TSvgIconList *imlGlyphs;  // close, cancel, ok, error, arrow-rev-green
  TSvgIconList *imlIcons;   // warning, error, info-blue, query-green
  TKxButton *btClose;
  TKxButton *btCenter;
  TKxButton *btLeft;
  // Holds stInfo only while the message is taller than the work area allows;
  // otherwise hidden, with stInfo directly on the form.
  QScrollArea *sbInfo;

  bool RunTimer = false;
  TMsgDialogType FDlgType = mdtInformation;
  QString FCaption;  // the message

 protected:
  bool FormKeyDown(QKeyEvent *event) override;
  void showEvent(QShowEvent *event) override;

 private:
  void Configure(TMsgDialogType type, TMsgDlgBtn defaultButton);
  void SizeToText(const QPoint &pos, TDefaultMonitor monitor);
  void SetButton(TKxButton *b, const char *caption, int glyph, int result);
  TDefaultMonitor FMonitor = dmActiveForm;
};

// Creates a dialog for this one message, runs Execute and frees it.
int ShowMessageDialog(const QPoint &APos, const QString &Text, int Delay, TMsgDialogType DlgType,
                      TMsgDlgBtn DefaultButton = mbYes, TDefaultMonitor AMonitor = dmActiveForm);

int ShowTypedMessage(const QString &Text, TMsgDialogType DlgType);
int ErrorDialog(const QString &Text, int Delay = 0);
int ErrorDialogAt(const QPoint &APos, const QString &Text, TDefaultMonitor AMonitor = dmActiveForm);
int InfoDialog(const QString &Text, int Delay = 0);
int InfoDialogAt(const QPoint &APos, const QString &Text, TDefaultMonitor AMonitor = dmActiveForm);
bool ConfirmDialog(const QString &Text);
bool ConfirmDialogAt(const QPoint &APos, const QString &Text, TMsgDlgBtn DefaultButton = mbYes,
                     TDefaultMonitor AMonitor = dmActiveForm);
bool ConfirmRetryDialog(const QString &Text);
// Yes, No and Cancel: returns mrYes, mrNo or mrCancel.
int ConfirmYesNoCancelAt(const QPoint &APos, const QString &Text, TMsgDlgBtn DefaultButton = mbYes,
                         TDefaultMonitor AMonitor = dmActiveForm);

// ---- what a message would show and answer, without a dialog ----------------

// Splits "title|message" at the first "|"; without one the title is empty.
void SplitMessageText(const QString &text, QString &title, QString &message);
// The window title a type shows when the text brings none (translated).
QString DefaultMessageTitle(TMsgDialogType type);
// The result a dialog gives when it is answered by its default: the default
// button's, else that of Esc.
int DefaultMessageAnswer(TMsgDialogType type, TMsgDlgBtn defaultButton);
// Milliseconds after which a dialog closes itself; 0 when it waits.
int MessageCloseInterval(TMsgDialogType type, int delay, const QString &message);

// ---- answering without a person ---------------------------------------------

// One message the suite asked (for tests and the headless log).
struct TMessageRequest {
  QString Title;
  QString Message;
  TMsgDialogType Type = mdtInformation;
  int Delay = 0;
  int DefaultAnswer = 0;
  int Answer = 0;
  bool Shown = false;  // a real dialog appeared
};

// Queues the result of the next message (it is not shown).
void QueueMessageAnswer(int modalResult);
// Queues an action run on the next message dialog after it is shown (it may
// inspect it, press keys, click buttons or call done()).
void QueueMessageAction(std::function<void(TShowMsgDialog &)> action);
void ClearMessageAnswers();
int PendingMessageAnswers();
// The same seam for the suite's other dialogs that must be answerable without
// a person: such a dialog asks here before it shows itself. A queued result
// answers it; else, in a run without a display, request.DefaultAnswer does (told
// on standard error like a message). Then the request is logged, answer is set
// and the result is true; false: show the dialog. A queued action stays for the
// next message dialog.
bool TakeDialogAnswer(TMessageRequest request, int &answer);
// Every message asked since the last call, oldest first.
QList<TMessageRequest> TakeMessageLog();

enum THeadlessMessages { hmAuto = 0, hmOn, hmOff };
// hmAuto: headless when neither DISPLAY nor WAYLAND_DISPLAY is set.
void SetHeadlessMessages(THeadlessMessages mode);
bool HeadlessMessages();
// Receives every message answered headless (a program that reports to the
// syslog adds it there); standard error gets it in any case.
void SetHeadlessMessageHook(std::function<void(const TMessageRequest &)> hook);
