#include "ShowHint.h"

#include "ui/controls/KxButtons.h"
#include "ui/forms/ShowMessageDlg.h"
#include "ui/look/SvgIconList.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>

namespace {

// Layout of the window (96-dpi pixels, used as they stand).
constexpr int kTextTop = 10;
constexpr int kIconSize = 32;
constexpr int kTextLeft = kTextTop + kIconSize + kTextTop;  // right of the icon
constexpr int kGap = 10;                                    // three of them: above, below the button
constexpr int kButtonWidth = 100;
constexpr int kButtonHeight = 30;
// What the window frame takes around the client area, for the widest text.
constexpr int kFrameAllowance = 16;

QPointer<TfrmShowHint> &theHint() {
  static QPointer<TfrmShowHint> hint;
  return hint;
}

// The text as a label draws it: the larger of the suite's measure and the label's own.
QSize measuredText(const QString &text, const QFont &font) {
  const QSize suite = GetTextSize(text, font);
  const QSize drawn = QFontMetrics(font).boundingRect(QRect(0, 0, 100000, 100000), Qt::AlignLeft, text).size();
  return suite.expandedTo(drawn);
}

}  // namespace

TfrmShowHint::TfrmShowHint(QWidget *parent) : TBvDialog(parent, DialogsDomain) {
  setObjectName(QStringLiteral("frmShowHint"));
  setWindowTitle(Tr("Show text"));
  setModal(false);
  // A hint must not be lost behind the window it talks about.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint |
                 Qt::MSWindowsFixedSizeDialogHint);

  Timer = new QTimer(this);
  Timer->setObjectName(QStringLiteral("Timer"));
  Timer->setSingleShot(true);
  Timer->setInterval(5000);
  connect(Timer, &QTimer::timeout, this, &TfrmShowHint::TimerTimer);

  imlIcons = new TSvgIconList(this, kIconSize);
  imlIcons->setObjectName(QStringLiteral("imlIcons"));
  imlIcons->AddNames({QStringLiteral("info-blue"), QStringLiteral("warning"), QStringLiteral("error"),
                      QStringLiteral("query-green")});
  imlGlyphs = new TSvgIconList(this, 24);
  imlGlyphs->setObjectName(QStringLiteral("imlGlyphs"));
  imlGlyphs->AddNames({QStringLiteral("close")});

  imgIcon = new TSvgIconImage(this);
  imgIcon->setObjectName(QStringLiteral("imgIcon"));
  imgIcon->SetImages(imlIcons);
  imgIcon->setGeometry(kTextTop, kTextTop, kIconSize, kIconSize);

  stInfo = new QLabel(this);
  stInfo->setObjectName(QStringLiteral("stInfo"));
  stInfo->setTextFormat(Qt::PlainText);
  stInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  stInfo->setTextInteractionFlags(Qt::TextSelectableByMouse);

  btClose = new TKxButton(Tr("&Close"), this);
  btClose->setObjectName(QStringLiteral("btClose"));
  btClose->SetImages(imlGlyphs);
  btClose->SetImageIndex(0);
  btClose->SetLayout(blGlyphLeft);
  btClose->SetModalResult(mrClose);
  btClose->SetCancel(true);
  btClose->setDefault(true);
  btClose->resize(kButtonWidth, kButtonHeight);

  LoadIcons({imlIcons, imlGlyphs});
}

void TfrmShowHint::Execute(const QPoint &APos, int HintType, const QString &ATitle, const QString &AHint,
                           int Delay) {
  if (AHint.isEmpty()) return;
  Timer->stop();
  setWindowTitle(ATitle);
  FHint = AHint;
  if (HeadlessMessages()) {
    // Nobody can see a window: the hint goes where a run without display reports.
    TMessageRequest req;
    req.Title = ATitle;
    req.Message = AHint;
    req.Type = HintType == htWarning ? mdtWarning : HintType == htError ? mdtError : mdtInformation;
    req.Delay = Delay;
    req.DefaultAnswer = mrClose;
    if (PendingMessageAnswers() == 0) {
      int answer = 0;
      TakeDialogAnswer(req, answer);
    } else {
      // Answers queued for dialogs that wait are theirs: a hint waits for nobody.
      QString text = AHint;
      text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
      const QByteArray line = (ATitle + QLatin1String(": ") + text).toLocal8Bit() + '\n';
      std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
      std::fflush(stderr);
    }
    return;
  }
  const bool icon = HintType != htNoIcon && HintType >= 0 && HintType < imlIcons->Count();
  imgIcon->setVisible(icon);
  imgIcon->SetImageIndex(icon ? HintType : -1);
  SizeToText();
  SetPosition(APos);
  if (Delay > 0) {
    Timer->setInterval(Delay * 1000);
    Timer->start();
  }
  show();
  raise();
  activateWindow();
}

void TfrmShowHint::SizeToText() {
  const QScreen *screen = windowHandle() && windowHandle()->screen() ? windowHandle()->screen()
                                                                     : QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  const int textLeft = imgIcon->isVisibleTo(this) ? kTextLeft : kTextTop;
  // Lines wider than the work area allows are broken, so that "Close" stays on the screen.
  const int maxText = std::max(200, area.width() - WorkAreaMarginLeft - WorkAreaMarginRight - kFrameAllowance -
                                        textLeft - 2 * kTextTop);
  const QFont font = stInfo->font();
  const QString shown = WrapTextLines(FHint, font, maxText).join(QLatin1Char('\n'));
  const QSize t = measuredText(shown, font);

  const int clientWidth = std::max(t.width(), btClose->width() + textLeft) + 2 * kTextTop + textLeft;
  const int textHeight =
      std::max(t.height(), imgIcon->isVisibleTo(this) ? kTextTop + kIconSize : 2 * kTextTop);
  const int clientHeight = textHeight + 3 * kGap + btClose->height();

  stInfo->setText(shown);
  stInfo->setGeometry(textLeft, kTextTop, t.width(), t.height());
  btClose->move((clientWidth - btClose->width()) / 2, textHeight + 2 * kGap);
  setFixedSize(clientWidth, clientHeight);
}

void TfrmShowHint::showEvent(QShowEvent *event) {
  TBvDialog::showEvent(event);
  if (!event->spontaneous()) {
    btClose->setFocus();
    AdjustFormPosition(this);
  }
}

void TfrmShowHint::TimerTimer() {
  Timer->stop();
  close();
}

TfrmShowHint *frmShowHint() { return theHint().data(); }

TfrmShowHint *CreateShowHint() {
  if (!theHint()) {
    theHint() = new TfrmShowHint;
    // Freed with the application, before the widgets' world is gone.
    qAddPostRoutine([] { delete theHint().data(); });
  }
  return theHint().data();
}

void ShowHintWindow(const QPoint &APos, int HintType, const QString &ATitle, const QString &AHint, int Delay) {
  if (AHint.isEmpty()) return;
  CreateShowHint()->Execute(APos, HintType, ATitle, AHint, Delay);
}
