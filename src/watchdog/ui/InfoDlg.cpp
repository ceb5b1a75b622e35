/*
 * Shows a modal box of text with an icon, room for two status lines and up to four buttons, and
 * returns the modal result. ShowInfoDialog builds the box on the stack, registers it in activeBox
 * and runs Execute, which lets Prepare lay it out and then either takes a ready answer or enters
 * the modal loop. While that loop runs, ShowInfoStatus and ActiveInfoDialog find the box through
 * the registered pointer. Positions are computed by hand in Prepare, without a layout manager, and
 * showEvent corrects a bottom-right placement once the real frame size is known.
 */
#include "InfoDlg.h"

#include "ui/controls/KxButtons.h"
#include "ui/lists/ListSelectDialog.h"
#include "ui/forms/ShowMessageDlg.h"
#include "ui/look/SvgIconList.h"
#include "WatchdogIcons.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QShowEvent>

#include <algorithm>

namespace {

// Layout (96-dpi pixels, used as they stand).
constexpr int kE = 10;               // the box's unit of space
constexpr int kTextTop = 10;
constexpr int kIconSize = 32;
// Margin, icon, margin: 10 + 32 + 10 = 52, so the text starts clear of the icon.
constexpr int kTextLeft = kTextTop + kIconSize + kTextTop;
constexpr int kBottomHeight = 46;    // the button panel
constexpr int kButtonHeight = 30;
constexpr int kCloseWidth = 100;
constexpr int kOpenMinWidth = 140;
constexpr int kSquare = 30;          // the icon-only buttons
constexpr int kDefaultWidth = 380;

// Images of imlGlyphs.
enum { giClose = 0, giOpen = 1, giList = 2, giStart = 3 };

// QPointer turns null by itself when the box is destroyed, so a late status call finds nothing
// rather than a dead object.
QPointer<TShowInfoDialog> &activeBox() {
  static QPointer<TShowInfoDialog> box;
  return box;
}

// The height of one text line of the box: the font's height x 12 / 10.
int lineHeight(const QFont &font) { return QFontMetrics(font).height() * 12 / 10; }

}  // namespace

TShowInfoDialog::TShowInfoDialog(QWidget *parent) : TBvDialog(parent, DefaultDomain), DefaultWidth(kDefaultWidth) {
  setObjectName(QStringLiteral("ShowInfoDialog"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint |
                 Qt::MSWindowsFixedSizeDialogHint);

  imlIcons = new TSvgIconList(this, kIconSize);
  imlIcons->setObjectName(QStringLiteral("imlIcons"));
  imlIcons->AddNames({QStringLiteral("info-blue")});
  imlGlyphs = new TSvgIconList(this, 24);
  imlGlyphs->setObjectName(QStringLiteral("imlGlyphs"));
  // The order of these additions must match the gi constants, because the buttons pick their image
  // by index: close 0, app-open 1, file-list 2, task-backup 3.
  imlGlyphs->AddNames({QStringLiteral("close"), QStringLiteral("app-open")});
  imlGlyphs->Add(QStringLiteral("file-list"), WatchdogIconSvg(QStringLiteral("file-list")));
  imlGlyphs->Add(QStringLiteral("task-backup"), WatchdogIconSvg(QStringLiteral("task-backup")));

  paTop = new QWidget(this);
  paTop->setObjectName(QStringLiteral("paTop"));
  imInfo = new TSvgIconImage(paTop);
  imInfo->setObjectName(QStringLiteral("imInfo"));
  imInfo->SetImages(imlIcons);
  imInfo->SetImageIndex(0);
  imInfo->setGeometry(kTextTop, kTextTop, kIconSize, kIconSize);
  laInfo = new QLabel(paTop);
  laInfo->setObjectName(QStringLiteral("laInfo"));
  // Plain text keeps QLabel from reading characters such as "<" in the text as markup.
  laInfo->setTextFormat(Qt::PlainText);
  laInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  laInfo->setTextInteractionFlags(Qt::TextSelectableByMouse);
  laStatus = new QLabel(paTop);
  laStatus->setObjectName(QStringLiteral("laStatus"));
  laStatus->setTextFormat(Qt::PlainText);
  laFiles = new QLabel(paTop);
  laFiles->setObjectName(QStringLiteral("laFiles"));
  laFiles->setTextFormat(Qt::PlainText);
  // Both labels stay hidden until ShowStatus has something to put in them.
  laStatus->hide();
  laFiles->hide();

  paBottom = new QWidget(this);
  paBottom->setObjectName(QStringLiteral("paBottom"));
  paBottom->setAutoFillBackground(true);
  paBottom->setBackgroundRole(QPalette::Button);
  const auto makeButton = [this](const char *name, int glyph, int result) {
    auto *b = new TKxButton(paBottom);
    b->setObjectName(QString::fromLatin1(name));
    b->SetImages(imlGlyphs);
    b->SetImageIndex(glyph);
    b->SetLayout(blGlyphLeft);
    b->SetModalResult(result);
    b->setAutoDefault(true);
    return b;
  };
  // Result 0 instead of a closing one: this click is handled by ShowFileList while the box stays
  // open.
  btShowList = makeButton("btShowList", giList, 0);
  btShowList->setToolTip(Tr("Show files"));
  btShowList->setAccessibleName(Tr("Show files"));
  btShowList->resize(kSquare, kButtonHeight);
  btStart = makeButton("btStart", giStart, mrStartBackup);
  btStart->setToolTip(Tr("Start immediate backup"));
  btStart->setAccessibleName(Tr("Start immediate backup"));
  btStart->resize(kSquare, kButtonHeight);
  btOpen = makeButton("btOpen", giOpen, mrYes);
  btOpen->resize(kOpenMinWidth, kButtonHeight);
  btClose = makeButton("btClose", giClose, mrCancel);
  btClose->setText(Tr("&Close"));
  btClose->SetCancel(true);
  btClose->setDefault(true);
  btClose->resize(kCloseWidth, kButtonHeight);
  connect(btShowList, &QAbstractButton::clicked, this, &TShowInfoDialog::ShowFileList);

  FileListDlg = new TListSelectDialog(this);
  FileListDlg->setObjectName(QStringLiteral("FileListDlg"));
  FileListDlg->SetTipColors(true);
  FileListDlg->SetSorted(false);

  LoadIcons({imlIcons, imlGlyphs});
  // Without artwork for it (the built-in set has none) the caption stands alone.
  if (imlGlyphs->Svg(giOpen).isEmpty()) {
    btOpen->SetImages(nullptr);
    btOpen->SetImageIndex(-1);
  }
}

// Works from the text outwards: text size, client size, labels, buttons, panels, and the position
// last. The bottom-right case subtracts width() and height(), so setFixedSize has to come before
// it.
void TShowInfoDialog::Prepare(const QString &Titel, const QString &InfoText, const QString &ButtonText,
                              const QPoint &APos, bool ABottomRight, bool AShowDesktopBtn, bool AShowStat,
                              TGetStrings GetFileList) {
  setWindowTitle(Titel);
  FGetFileList = std::move(GetFileList);
  const QFont font = laInfo->font();
  const int lines = GetLineCount(InfoText);
  const int wd = GetMaxTextWidthForFont(InfoText, font);
  const int h = lineHeight(font);

  laInfo->setText(SplitTextLines(InfoText).join(QLatin1Char('\n')));
  const int textHeight = kE + lines * h;
  laInfo->setGeometry(kTextLeft, kTextTop, std::max(wd, 1) + kE, textHeight);
  // The status room is reserved now, before any status exists, because the box has a fixed size
  // and ShowStatus does not enlarge it.
  const int statHeight = AShowStat ? 2 * h + kE : 0;
  // Example: three lines with h = 18 give textHeight 10 + 54 = 64 and statHeight 46, so the client
  // height is 15 + 46 + 10 + 64 + 46 = 181. With a text 200 wide, 200 + 52 + 20 = 272 stays below
  // DefaultWidth, and the box is 380 wide.
  const int clientHeight = 15 + kBottomHeight + kTextTop + textHeight + statHeight;
  const int clientWidth = std::max(DefaultWidth, wd + kTextLeft + 2 * kE);

  // Hidden again so that a further Prepare on the same box does not show the status of the
  // previous run.
  laStatus->hide();
  laFiles->hide();
  laStatus->setGeometry(kTextLeft, kTextTop + textHeight, clientWidth - kTextLeft - kE, h);
  laFiles->setGeometry(kTextLeft, kTextTop + textHeight + h, clientWidth - kTextLeft - kE, h);

  // Buttons: list and start on the left, open and close on the right.
  btOpen->setText(ButtonText);
  btOpen->setVisible(AShowDesktopBtn);
  // One callback decides about both left buttons: without a way to get the files, neither the list
  // nor the start button shows.
  const bool list = bool(FGetFileList);
  btShowList->setVisible(list);
  btStart->setVisible(list);
  const int top = (kBottomHeight - kButtonHeight) / 2;
  btShowList->move(kE, top);
  btStart->move(kE + kSquare + 6, top);
  // Placed before btOpen, whose width and position are both measured from the left edge of this
  // button.
  btClose->move(clientWidth - kE - btClose->width(), top);
  int openWidth = std::max(kOpenMinWidth, btOpen->sizeHint().width());
  // The open button never pushes the list buttons aside: it gets what is left.
  const int leftEdge = list ? kE + 2 * kSquare + 12 : kE;
  // In a box 380 wide btClose starts at 270, which leaves 270 - 6 - 82 = 182 beside the list
  // buttons; a caption that wants 200 is held to 182.
  openWidth = std::min(openWidth, btClose->x() - 6 - leftEdge);
  btOpen->setGeometry(btClose->x() - 6 - openWidth, top, openWidth, kButtonHeight);

  paTop->setGeometry(0, 0, clientWidth, clientHeight - kBottomHeight);
  paBottom->setGeometry(0, clientHeight - kBottomHeight, clientWidth, kBottomHeight);
  setFixedSize(clientWidth, clientHeight);

  FPos = APos;
  FBottomRight = ABottomRight;
  // Both coordinates must be negative to ask for centring. A point such as (-5, 300) is a real
  // position, as found on a screen left of the primary one.
  if (APos.x() < 0 && APos.y() < 0) {
    SetPosition(CenterOnMainForm);
  } else if (ABottomRight) {
    // The frame the window manager adds is known once the box is shown
    // (showEvent puts the corner right); until then the client size stands for it.
    SetPosition(QPoint(std::max(0, APos.x() - width() + 1), std::max(0, APos.y() - height() + 1)));
  } else {
    SetPosition(APos);
  }
}

int TShowInfoDialog::Execute(const QString &Titel, const QString &InfoText, const QString &ButtonText,
                             const QPoint &APos, bool ABottomRight, bool AShowDesktopBtn, bool AShowStat,
                             TGetStrings GetFileList) {
  Prepare(Titel, InfoText, ButtonText, APos, ABottomRight, AShowDesktopBtn, AShowStat, std::move(GetFileList));
  TMessageRequest req;
  req.Title = Titel;
  req.Message = InfoText;
  // The answer reported when nothing is queued and no box can appear, the same as pressing
  // "Close".
  req.DefaultAnswer = mrCancel;
  int answer = 0;
  // A ready answer ends the call here, after the layout but before any window is shown.
  if (TakeDialogAnswer(req, answer)) return answer;
  setResult(0);
  btClose->setFocus();
  return exec();
}

void TShowInfoDialog::showEvent(QShowEvent *event) {
  TBvDialog::showEvent(event);
  // Spontaneous show events come from the window system, for example on restoring a minimised
  // window; skipping them leaves the box where the user moved it.
  if (event->spontaneous() || !FBottomRight || (FPos.x() < 0 && FPos.y() < 0)) return;
  const QSize frame = frameGeometry().size();
  // APos is the last pixel the frame covers, hence the + 1: with APos.x() = 1000 and a frame 400
  // wide the left edge is 601, and 601 + 400 - 1 = 1000.
  move(FPos.x() - frame.width() + 1, FPos.y() - frame.height() + 1);
  AdjustFormPosition(this);
}

void TShowInfoDialog::ShowStatus(const QString &TimeStatus, const QString &FileStatus) {
  laStatus->setText(TimeStatus);
  laFiles->setText(FileStatus);
  laStatus->show();
  laFiles->show();
  // repaint draws at once instead of waiting for the event loop, so the new status appears even if
  // the caller carries on working.
  laStatus->repaint();
  laFiles->repaint();
}

void TShowInfoDialog::ShowFileList() {
  if (!FGetFileList) return;
  QStringList files;
  // The callback is asked on every click, so the list shows the files as they are now and not as
  // they were when the box opened.
  FGetFileList(files);
  FileListDlg->Clear();
  FileListDlg->AddList(files);
  FileListDlg->ShowList(GetControlTopRight(btShowList, QPoint(5, -15)));
}

int ShowInfoDialog(const QString &Titel, const QString &InfoText, const QString &ButtonText, const QPoint &APos,
                   bool ABottomRight, bool AShowDesktopBtn, bool AShowStat, TGetStrings GetFileList) {
  TShowInfoDialog box(MainForm());
  // Registered before Execute blocks, since the status calls arrive from within its event loop.
  activeBox() = &box;
  const int result =
      box.Execute(Titel, InfoText, ButtonText, APos, ABottomRight, AShowDesktopBtn, AShowStat, std::move(GetFileList));
  activeBox() = nullptr;
  return result;
}

void ShowInfoStatus(const QString &TimeStatus, const QString &FileStatus) {
  if (TShowInfoDialog *box = activeBox().data()) {
    // The pointer is already set while Execute is still laying out, and stays set when an answer
    // is taken without showing the box; the visibility test drops a status in those phases.
    if (box->isVisible()) box->ShowStatus(TimeStatus, FileStatus);
  }
}

TShowInfoDialog *ActiveInfoDialog() {
  TShowInfoDialog *box = activeBox().data();
  return box && box->isVisible() ? box : nullptr;
}
