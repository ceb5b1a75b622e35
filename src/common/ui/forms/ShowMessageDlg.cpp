/*
 * Turns one text, optionally "title|message", into a modal message, question or self-closing hint
 * and returns a modal result. The helper functions at the end build a dialog per call and pass
 * through Execute, which sets up the buttons, then looks for a queued answer, then for a missing
 * display, and only after both sizes and shows the window. Queue, log, headless mode and hook live
 * in one shared state, which TakeDialogAnswer also uses for other dialogs, so answers are consumed
 * in the order in which messages come up, whichever dialog asks.
 */
#include "ShowMessageDlg.h"

#include "platform/Display.h"

#include "ui/controls/KxButtons.h"
#include "ui/look/SvgIconList.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMetaObject>
#include <QPointer>
#include <QQueue>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <variant>

namespace {

// Design layout (96-dpi pixels).
constexpr int kIconLeft = 5;
constexpr int kIconTop = 10;
constexpr int kIconSize = 36;
constexpr int kTextLeft = 50;
constexpr int kTextTop = 15;
constexpr int kButtonHeight = 36;
constexpr int kCloseWidth = 112;
constexpr int kButtonWidth = 87;
constexpr int kButtonGap = 6;
constexpr int kButtonMargin = 8;
// Room left for the window frame when the size is capped to the work area.
constexpr int kFrameAllowance = 16;
constexpr int kTitleAllowance = 40;
// Longer lines wrap: a message stays a box one can read, not a band across
// the screen (a long path becomes a few lines).
constexpr int kMaxTextWidth = 640;
// Between a scrolled text and its scroll bar.
constexpr int kScrollTextGap = 8;

// Glyphs of imlGlyphs and pictures of imlIcons.
enum { giClose = 0, giCancel, giOk, giError, giRetry };
// The values of both enums are positions in the AddNames calls of the constructor, so a name
// inserted there shifts the pictures unless the enum changes with it.
enum { iiWarning = 0, iiError, iiInfo, iiQuery };

using TQueued = std::variant<int, std::function<void(TShowMsgDialog &)>>;

// Numbers and actions share one queue, so that a mixed sequence keeps its order. Each message
// takes at most one entry. The log grows until TakeMessageLog empties it, and the hook is called
// just for messages answered without a display.
struct SeamState {
  QQueue<TQueued> answers;
  QList<TMessageRequest> log;
  THeadlessMessages headless = hmAuto;
  std::function<void(const TMessageRequest &)> hook;
};

// Built at the first call, so it can be used even while other static objects are still being
// initialised. Nothing here locks it.
SeamState &seams() {
  static SeamState s;
  return s;
}

// DefaultMessageTitle goes through this mapping too, which keeps title and picture in step: a
// retry question, for example, gets the error icon and the title "Error". The result -1 means no
// icon and an empty title.
int messageIconFor(TMsgDialogType type) {
  switch (type) {
    case mdtInformation:
      return iiInfo;
    case mdtWarning:
      return iiWarning;
    case mdtError:
    case mdtConfirmError:
    case mdtConfirmRetry:
      return iiError;
    case mdtConfirm:
    case mdtConfirmCancel:
    case mdtConfirmYesNo:
      return iiQuery;
    case mdtCustom:
      break;
  }
  return -1;
}

// Writes title and message as "Error: Disk full", or the message alone when there is no title. The
// flush brings the text out at once, even if the program ends abruptly afterwards.
void writeHeadless(const TMessageRequest &r) {
  QString text = r.Message;
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  const QString line = r.Title.isEmpty() ? text : r.Title + QLatin1String(": ") + text;
  const QByteArray bytes = line.toLocal8Bit() + '\n';
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
  std::fflush(stderr);
}

}  // namespace

// ---- pure parts ---------------------------------------------------------------

void SplitMessageText(const QString &text, QString &title, QString &message) {
  // Only the first bar separates: "Copy|a|b" gives the title "Copy" and the message "a|b". A text
  // that starts with a bar has an empty title, for which Execute puts in the default one.
  const int bar = int(text.indexOf(QLatin1Char('|')));
  if (bar < 0) {
    title.clear();
    message = text;
  } else {
    title = text.left(bar);
    message = text.mid(bar + 1);
  }
}

QString DefaultMessageTitle(TMsgDialogType type) {
  switch (messageIconFor(type)) {
    case iiInfo:
      return BvTrD(DialogsDomain, "Information");
    case iiWarning:
      return BvTrD(DialogsDomain, "Warning");
    case iiError:
      return BvTrD(DialogsDomain, "Error");
    case iiQuery:
      return BvTrD(DialogsDomain, "Confirm");
    default:
      return QString();
  }
}

// Has to agree with the modal results Configure gives the buttons, since this value stands in for
// a click when nobody can make one. A default button the question does not have falls to the
// declining answer: mbYes on a retry question gives mrCancel.
int DefaultMessageAnswer(TMsgDialogType type, TMsgDlgBtn defaultButton) {
  switch (type) {
    case mdtConfirm:
      if (defaultButton == mbYes) return mrYes;
      return mrNo;  // "No" is the default or the Esc answer
    case mdtConfirmError:
      return defaultButton == mbYes ? mrOk : mrCancel;
    case mdtConfirmRetry:
      return defaultButton == mbRetry ? mrRetry : mrCancel;
    case mdtConfirmCancel:
      return defaultButton == mbYes ? mrYes : mrCancel;
    case mdtConfirmYesNo:
      if (defaultButton == mbYes) return mrYes;
      if (defaultButton == mbNo) return mrNo;
      return mrCancel;
    default:
      return mrCancel;  // "Close", and what the timer gives
  }
}

int MessageCloseInterval(TMsgDialogType type, int delay, const QString &message) {
  // Delay is in seconds, the result in milliseconds: 3 gives 3000 for any type. A hint of 50
  // characters without a delay stays 2000 + 120 * 50 = 8000 ms. For the other types 0 means no
  // timer, and Execute then leaves RunTimer off.
  if (delay > 0) return delay * 1000;
  // Without a delay only a hint closes itself, after a time that grows with
  // its length (a negative delay counts as none).
  if (type == mdtCustom) return 2000 + 120 * int(message.size());
  return 0;
}

// ---- seams ------------------------------------------------------------------

void QueueMessageAnswer(int modalResult) { seams().answers.enqueue(TQueued(modalResult)); }

// The action gets the dialog itself once it is being shown, so a queued action opens the window
// even in a headless run.
void QueueMessageAction(std::function<void(TShowMsgDialog &)> action) {
  seams().answers.enqueue(TQueued(std::move(action)));
}

void ClearMessageAnswers() { seams().answers.clear(); }

int PendingMessageAnswers() { return int(seams().answers.size()); }

// For dialogs other than TShowMsgDialog. An action at the head of the queue stays there, because
// it needs a TShowMsgDialog to work on; the request then goes on to the headless check as if the
// queue were empty. With false, answer is untouched and nothing is logged, and the caller has to
// show its dialog.
bool TakeDialogAnswer(TMessageRequest request, int &answer) {
  SeamState &s = seams();
  if (!s.answers.isEmpty() && std::holds_alternative<int>(s.answers.head())) {
    request.Answer = std::get<int>(s.answers.dequeue());
  } else if (HeadlessMessages()) {
    request.Answer = request.DefaultAnswer;
    writeHeadless(request);
    if (s.hook) s.hook(request);
  } else {
    return false;
  }
  s.log.append(request);
  answer = request.Answer;
  return true;
}

// Hands over the entries and leaves the log empty, so that a second call returns just what was
// added in between.
QList<TMessageRequest> TakeMessageLog() {
  QList<TMessageRequest> out;
  out.swap(seams().log);
  return out;
}

void SetHeadlessMessages(THeadlessMessages mode) { seams().headless = mode; }

bool HeadlessMessages() {
  switch (seams().headless) {
    case hmOn:
      return true;
    case hmOff:
      return false;
    case hmAuto:
      break;
  }
  // The display is asked for at each call, not remembered, so a change of mode or display counts
  // from the next message on.
  return !HasGraphicalDisplay();
}

void SetHeadlessMessageHook(std::function<void(const TMessageRequest &)> hook) { seams().hook = std::move(hook); }

// ---- the dialog -------------------------------------------------------------

TShowMsgDialog::TShowMsgDialog(QWidget *parent) : TBvDialog(parent, DialogsDomain) {
  setObjectName(QStringLiteral("ShowMsgDialog"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  // The message must stay reachable with Tab for screen readers, always.
  FAutoReadOnlyTabStops = false;

  Timer = new QTimer(this);
  Timer->setObjectName(QStringLiteral("Timer"));
  // One timeout per showing; the interval is set in Execute and the start waits for showEvent.
  Timer->setSingleShot(true);
  connect(Timer, &QTimer::timeout, this, &TShowMsgDialog::TimerTimer);

  imlGlyphs = new TSvgIconList(this, 24);
  imlGlyphs->setObjectName(QStringLiteral("imlGlyphs"));
  imlGlyphs->AddNames({QStringLiteral("close"), QStringLiteral("cancel"), QStringLiteral("ok"),
                       QStringLiteral("error"), QStringLiteral("arrow-rev-green")});
  imlIcons = new TSvgIconList(this, 32);
  imlIcons->setObjectName(QStringLiteral("imlIcons"));
  imlIcons->AddNames({QStringLiteral("warning"), QStringLiteral("error"), QStringLiteral("info-blue"),
                      QStringLiteral("query-green")});

  imgIcon = new TSvgIconImage(this);
  imgIcon->setObjectName(QStringLiteral("imgIcon"));
  imgIcon->setGeometry(kIconLeft, kIconTop, kIconSize, kIconSize);
  imgIcon->SetImages(imlIcons);

  stInfo = new QLabel(this);
  stInfo->setObjectName(QStringLiteral("stInfo"));
  stInfo->setTextFormat(Qt::PlainText);  // a path with "<" is no markup
  stInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Selectable with the mouse so that a path can be copied; no caret in a message.
  stInfo->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Must come after the interaction flags: setting those gives the label a focus policy of its
  // own, which would take it out of the Tab order.
  stInfo->setFocusPolicy(Qt::StrongFocus);
  stInfo->setGeometry(kTextLeft, kTextTop, 486, 20);

  sbInfo = new QScrollArea(this);
  sbInfo->setObjectName(QStringLiteral("sbInfo"));
  sbInfo->setFrameShape(QFrame::NoFrame);
  sbInfo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // A bar that is always there has a known width, which SizeToText adds to the window before
  // anything is shown.
  sbInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // SizeToText sets the label's size itself; a resizable view would stretch or squeeze it to the
  // visible area.
  sbInfo->setWidgetResizable(false);
  sbInfo->setFocusPolicy(Qt::NoFocus);  // the text inside takes the focus
  sbInfo->hide();

  // The buttons are created from left to right after the text, and Qt's Tab order follows the
  // order of creation.
  const auto makeButton = [this](const char *name, int width) {
    auto *b = new TKxButton(this);
    b->setObjectName(QString::fromLatin1(name));
    b->resize(width, kButtonHeight);
    b->SetImages(imlGlyphs);
    b->SetLayout(blGlyphLeft);
    b->setAutoDefault(true);
    return b;
  };
  btLeft = makeButton("btLeft", kButtonWidth);
  btCenter = makeButton("btCenter", kButtonWidth);
  btClose = makeButton("btClose", kCloseWidth);

  LoadIcons({imlGlyphs, imlIcons});
}

void TShowMsgDialog::SetButton(TKxButton *b, const char *caption, int glyph, int result) {
  b->setText(Tr(caption));
  b->SetImageIndex(glyph);
  b->SetModalResult(result);
  b->setVisible(true);
}

// Starts from a cleared state because a dialog object may be executed more than once: buttons,
// default and cancel marks of the previous message must not carry over. Showing the close button
// first also brings it back after a hint, which hides it.
void TShowMsgDialog::Configure(TMsgDialogType type, TMsgDlgBtn defaultButton) {
  btLeft->setVisible(false);
  btCenter->setVisible(false);
  for (TKxButton *b : {btLeft, btCenter, btClose}) {
    b->setDefault(false);
    b->SetCancel(false);
  }
  SetButton(btClose, "&Close", giClose, mrCancel);
  btClose->SetCancel(true);

  // These stay null for answers the type does not offer. A defaultButton that points to a null one
  // changes nothing, which is why the error and information functions can pass mbYes and still
  // have "Close" as the default.
  TKxButton *yes = nullptr, *no = nullptr, *cancel = nullptr, *retry = nullptr;
  // A question with one answer in the centre and "Cancel" on the close button.
  const auto answerOrCancel = [&](const char *caption, int glyph, int result) {
    SetButton(btCenter, caption, glyph, result);
    SetButton(btClose, "Cancel", giCancel, mrCancel);
    cancel = btClose;
    return btCenter;
  };
  switch (type) {
    case mdtInformation:
    case mdtWarning:
    case mdtError:
      btClose->setDefault(true);
      break;
    case mdtConfirm:
      SetButton(btCenter, "&Yes", giOk, mrYes);
      SetButton(btClose, "&No", giError, mrNo);
      yes = btCenter;
      no = btClose;
      break;
    case mdtConfirmError:
      // This question answers its "Yes" with mrOk: callers compare with that.
      yes = answerOrCancel("&Yes", giOk, mrOk);
      break;
    case mdtConfirmRetry:
      retry = answerOrCancel("&Retry", giRetry, mrRetry);
      break;
    case mdtConfirmCancel:
      yes = answerOrCancel("&Yes", giOk, mrYes);
      break;
    case mdtConfirmYesNo:
      SetButton(btLeft, "&Yes", giOk, mrYes);
      SetButton(btCenter, "&No", giError, mrNo);
      SetButton(btClose, "Cancel", giCancel, mrCancel);
      yes = btLeft;
      no = btCenter;
      cancel = btClose;
      break;
    case mdtCustom:
      btClose->setVisible(false);
      break;
  }
  TKxButton *def = nullptr;
  switch (defaultButton) {
    case mbYes:
      def = yes;
      break;
    case mbNo:
      def = no;
      break;
    case mbCancel:
      def = cancel;
      break;
    case mbRetry:
      def = retry;
      break;
    default:
      break;
  }
  if (def) def->setDefault(true);

  const int icon = messageIconFor(type);
  imgIcon->setVisible(icon >= 0);
  imgIcon->SetImageIndex(icon);
}

int TShowMsgDialog::Execute(const QPoint &APos, const QString &AHint, int Delay, TMsgDialogType DlgType,
                            TMsgDlgBtn DefaultButton, TDefaultMonitor AMonitor) {
  // An empty text is no message: it returns 0 without using up a queued answer or adding to the
  // log.
  if (AHint.isEmpty()) return 0;
  FMonitor = AMonitor;
  Configure(DlgType, DefaultButton);

  QString title, message;
  SplitMessageText(AHint, title, message);
  const int interval = MessageCloseInterval(DlgType, Delay, message);
  // Kept apart from the interval because it also decides in FormKeyDown whether any key closes the
  // message.
  RunTimer = DlgType == mdtCustom || Delay > 0;
  Timer->setInterval(interval);
  setWindowTitle(title.isEmpty() ? DefaultMessageTitle(DlgType) : title);
  FCaption = message;
  FDlgType = DlgType;

  TMessageRequest req;
  req.Title = windowTitle();
  req.Message = message;
  req.Type = DlgType;
  req.Delay = Delay;
  req.DefaultAnswer = DefaultMessageAnswer(DlgType, DefaultButton);

  std::function<void(TShowMsgDialog &)> action;
  // The queue comes before the headless check, so a prepared answer wins over the default one. A
  // number ends the call here, with the window never shown; an action is kept and goes on to the
  // real showing below.
  if (!seams().answers.isEmpty()) {
    TQueued next = seams().answers.dequeue();
    if (auto *result = std::get_if<int>(&next)) {
      req.Answer = *result;
      seams().log.append(req);
      return *result;
    }
    action = std::get<std::function<void(TShowMsgDialog &)>>(std::move(next));
  } else if (HeadlessMessages()) {
    // Nobody is there to click: say it on standard error and take the default.
    req.Answer = req.DefaultAnswer;
    writeHeadless(req);
    if (seams().hook) seams().hook(req);
    seams().log.append(req);
    return req.Answer;
  }

  SizeToText(APos, AMonitor);
  if (action) {
    // Posted rather than called: it runs when events are next processed, after this function has
    // gone on to ShowModalAt. Called directly, it would work on a dialog that is not open yet, and
    // a result it set would be wiped by setResult.
    QMetaObject::invokeMethod(
        this, [this, action]() { action(*this); }, Qt::QueuedConnection);
  }
  setResult(0);
  const int result = ShowModalAt(APos, false, AMonitor);
  // A click may have closed the dialog before its time was up; the timer must not run on into a
  // later showing of the same object.
  Timer->stop();
  req.Shown = true;
  req.Answer = result;
  // Logged after the dialog has closed, so messages that come up while this one is open stand
  // before it in the log.
  seams().log.append(req);
  return result;
}

void TShowMsgDialog::SizeToText(const QPoint &pos, TDefaultMonitor monitor) {
  // The work area of the monitor the dialog goes to caps its size: longer
  // lines wrap, and a message with more lines than fit scrolls, so that the
  // buttons always stay on the screen.
  QScreen *screen = FormTargetScreen(this, pos, monitor);
  // Without any screen the area falls back to 1024 x 768, so that the sums below still give a
  // usable size.
  if (!screen) screen = QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  const bool custom = FDlgType == mdtCustom;
  // A hint has no icon: its text keeps the same distance on both sides.
  const int textLeft = custom ? kTextTop : kTextLeft;
  const int textRight = custom ? kTextTop : 2 * kTextTop;
  const int maxText =
      std::min(kMaxTextWidth, std::max(200, area.width() - WorkAreaMarginLeft - WorkAreaMarginRight -
                                                kFrameAllowance - textLeft - textRight));

  const QFont font = stInfo->font();
  QString shown = WrapTextLines(FCaption, font, maxText).join(QLatin1Char('\n'));
  QSize text = GetTextSize(shown, font);

  const int buttonRow = custom ? 0 : kButtonHeight + kButtonMargin;
  // On a work area 768 high a message with buttons gets 768 - 40 - 30 - 44 = 654 pixels for its
  // text, less the two work area margins. The lower bound keeps room for the icon.
  const int maxTextHeight = std::max(kIconSize, area.height() - WorkAreaMarginTop - WorkAreaMarginBottom -
                                                    kTitleAllowance - 2 * kTextTop - buttonRow);
  const bool scrolled = text.height() > maxTextHeight;
  int scrollBarWidth = 0;
  if (scrolled) {
    // What the scroll bar takes from the view: its width, and the gap some styles keep.
    QStyle *st = sbInfo->style();
    scrollBarWidth = std::max(sbInfo->verticalScrollBar()->sizeHint().width(),
                              st->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, sbInfo->verticalScrollBar()));
    if (st->styleHint(QStyle::SH_ScrollView_FrameOnlyAroundContents, nullptr, sbInfo))
      scrollBarWidth += st->pixelMetric(QStyle::PM_ScrollView_ScrollBarSpacing, nullptr, sbInfo);
    scrollBarWidth += kScrollTextGap;
  }
  // Example: a text 630 wide with a 14-pixel bar and the gap of 8 needs 652, more than 640, so it
  // is wrapped again at 618. This can add lines, which is harmless as the text scrolls already.
  if (scrolled && text.width() + scrollBarWidth > maxText) {
    // The scroll bar takes its width from the text.
    shown = WrapTextLines(FCaption, font, maxText - scrollBarWidth).join(QLatin1Char('\n'));
    text = GetTextSize(shown, font);
  }

  stInfo->setText(shown);
  // A view that scrolls cuts what reaches past its edge (the overhang of a last
  // "f"): the lines get the label's own measure and a few pixels to spare.
  const int textWidth = scrolled ? std::max(text.width(), stInfo->sizeHint().width()) + 4 : text.width();

  int rowWidth = 0;
  if (!custom) {
    // The centre button counts even when it is hidden, which gives messages with just "Close" the
    // same least width as a question: 87 + 6 + 112 + 8 = 213, and 293 with the space beside the
    // text. The third button raises 213 to 306.
    rowWidth = btCenter->width() + kButtonGap + btClose->width();
    if (FDlgType == mdtConfirmYesNo) rowWidth += btLeft->width() + kButtonGap;
    rowWidth += kButtonMargin;
  }
  int textHeight = std::min(std::max(text.height(), custom ? kTextTop : kIconSize), maxTextHeight);
  if (scrolled) {
    // Whole lines only: the last one shown is never cut in half.
    const int lines = std::max(1, int(shown.count(QLatin1Char('\n'))) + 1);
    const int lineHeight = std::max(1, stInfo->sizeHint().height() / lines);
    // Integer division drops the partial line: 654 pixels at a line height of 17 hold 38 lines,
    // giving 646. At least one line remains.
    textHeight = std::max(lineHeight, textHeight / lineHeight * lineHeight);
  }
  const int clientWidth = std::max(textWidth + scrollBarWidth, rowWidth) + textLeft + textRight;
  const int clientHeight = textHeight + 2 * kTextTop + buttonRow;

  if (scrolled) {
    // The scroll area becomes the label's parent here, so the label is positioned by the view and
    // needs only a size. The other branch undoes this when a short message follows a long one.
    if (sbInfo->widget() != stInfo) sbInfo->setWidget(stInfo);
    stInfo->resize(textWidth, std::max(text.height(), stInfo->sizeHint().height()));
    sbInfo->setGeometry(textLeft, kTextTop, textWidth + scrollBarWidth, textHeight);
    sbInfo->verticalScrollBar()->setValue(0);
    sbInfo->show();
  } else {
    if (sbInfo->widget() == stInfo) {
      // takeWidget leaves the label without a parent. Giving it back to the dialog restores its
      // ownership, and since setParent hides a widget it has to be shown again.
      sbInfo->takeWidget();
      stInfo->setParent(this);
      stInfo->show();
    }
    sbInfo->hide();
    stInfo->setGeometry(textLeft, kTextTop, std::max(text.width(), 1), textHeight);
  }
  // Places the buttons from the right edge inwards. With a client width of 293, btClose starts at
  // 293 - 8 - 112 = 173 and btCenter at 173 - 6 - 87 = 80.
  int x = clientWidth - kButtonMargin;
  for (TKxButton *b : {btClose, btCenter, btLeft}) {
    // The dialog itself is not shown yet, so isVisible would be false for every button; isHidden
    // tells which ones Configure switched off.
    if (b->isHidden()) continue;
    x -= b->width();
    b->move(x, clientHeight - kButtonMargin - kButtonHeight);
    x -= kButtonGap;
  }
  setFixedSize(clientWidth, clientHeight);
}

void TShowMsgDialog::showEvent(QShowEvent *event) {
  TBvDialog::showEvent(event);
  // A spontaneous event comes from the window system, for example when the window is restored. It
  // must neither move the focus nor start the time afresh.
  if (event->spontaneous()) return;
  stInfo->setFocus(Qt::OtherFocusReason);
  if (RunTimer) Timer->start();
}

bool TShowMsgDialog::FormKeyDown(QKeyEvent *event) {
  // A message with a running time goes away at any key, with the same mrCancel the timer gives;
  // this holds for a question with a delay as well. Without a timer only F11 does so here, and
  // other keys are left to the normal handling.
  if (RunTimer || event->key() == Qt::Key_F11) {
    done(mrCancel);
    return true;
  }
  return false;
}

void TShowMsgDialog::TimerTimer() {
  Timer->stop();
  // A timeout that arrives when the dialog is no longer on the screen must not overwrite the
  // answer already given.
  if (isVisible()) done(mrCancel);
}

// ---- functions --------------------------------------------------------------

int ShowMessageDialog(const QPoint &APos, const QString &Text, int Delay, TMsgDialogType DlgType,
                      TMsgDlgBtn DefaultButton, TDefaultMonitor AMonitor) {
  // Tested before the dialog is built, which saves creating the controls for nothing.
  if (Text.isEmpty()) return 0;
  TShowMsgDialog dlg;
  return dlg.Execute(APos, Text, Delay, DlgType, DefaultButton, AMonitor);
}

int ShowTypedMessage(const QString &Text, TMsgDialogType DlgType) {
  return ShowMessageDialog(CenterOnMainForm, Text, 0, DlgType, mbYes, dmActiveForm);
}

namespace {
// The hints of every form are this dialog's to show (see ShowFormHint).
void showFormHint(const QString &Hint) { ShowTypedMessage(Hint, mdtCustom); }
// The comma expression sets the hook while static objects are initialised, so linking this unit is
// enough and no start-up call is needed. The constant itself is not read.
[[maybe_unused]] const bool kShowsFormHints = (ShowFormHint = showFormHint, true);
}  // namespace

int ErrorDialog(const QString &Text, int Delay) {
  return ShowMessageDialog(CenterOnMainForm, Text, Delay, mdtError, mbYes, dmActiveForm);
}

int ErrorDialogAt(const QPoint &APos, const QString &Text, TDefaultMonitor AMonitor) {
  return ShowMessageDialog(APos, Text, 0, mdtError, mbYes, AMonitor);
}

int InfoDialog(const QString &Text, int Delay) {
  return ShowMessageDialog(CenterOnMainForm, Text, Delay, mdtInformation, mbYes, dmActiveForm);
}

int InfoDialogAt(const QPoint &APos, const QString &Text, TDefaultMonitor AMonitor) {
  return ShowMessageDialog(APos, Text, 0, mdtInformation, mbYes, AMonitor);
}

bool ConfirmDialog(const QString &Text) {
  // Yes is the default, so a run without a display answers true. Anything other than mrYes counts
  // as a refusal, including the 0 for an empty text.
  return ShowMessageDialog(CenterOnMainForm, Text, 0, mdtConfirm, mbYes, dmActiveForm) == mrYes;
}

bool ConfirmDialogAt(const QPoint &APos, const QString &Text, TMsgDlgBtn DefaultButton, TDefaultMonitor AMonitor) {
  return ShowMessageDialog(APos, Text, 0, mdtConfirm, DefaultButton, AMonitor) == mrYes;
}

bool ConfirmRetryDialog(const QString &Text) {
  // A retry question has no "Yes", so no button is made the default and a headless run gets
  // mrCancel. The result is then false, which ends a caller's loop that repeats while the answer
  // is true.
  return ShowMessageDialog(CenterOnMainForm, Text, 0, mdtConfirmRetry, mbYes, dmActiveForm) == mrRetry;
}

int ConfirmYesNoCancelAt(const QPoint &APos, const QString &Text, TMsgDlgBtn DefaultButton,
                         TDefaultMonitor AMonitor) {
  // Passes the modal result on as it is, because callers must tell mrNo from mrCancel; an empty
  // text gives 0, which is neither.
  return ShowMessageDialog(APos, Text, 0, mdtConfirmYesNo, DefaultButton, AMonitor);
}
