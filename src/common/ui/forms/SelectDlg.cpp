#include "SelectDlg.h"

#include "BuConsts.h"

#include "ui/controls/KxButtons.h"
#include "ShowMessageDlg.h"
#include "ui/look/SvgIconList.h"
#include "WinUtils.h"

#include <QCheckBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QScreen>
#include <QShowEvent>

#include <algorithm>

QPointer<TSelectDialog> SelectDialog;

namespace {

// Design layout (96-dpi pixels).
constexpr int kTextLeft = 50;
constexpr int kMargin = 10;
constexpr int kButtonGap = 5;
constexpr int kDefaultButtonWidth = 105;
constexpr int kMinTextRight = 70;  // client width = this + 3 button widths at least
constexpr int kIconLeft = 2;
constexpr int kIconTop = 8;
constexpr int kIconBox = 48;
// What a window manager's title bar holds besides the title (the window's
// icon, its buttons, the gaps), in pixel sizes of the dialog's font.
constexpr int kTitleBarRoomEms = 8;

// The width in which a title bar shows Title whole: title bars write in a
// bold face. Never wider than the screen.
int TitleWidth(const QWidget *Dialog, const QString &Title) {
  QFont bold = Dialog->font();
  bold.setBold(true);
  const int width =
      QFontMetrics(bold).horizontalAdvance(Title) + kTitleBarRoomEms * QFontInfo(Dialog->font()).pixelSize();
  const QScreen *screen = Dialog->screen();
  return screen ? std::min(width, screen->availableGeometry().width() - 2 * kMargin) : width;
}

TMsgDialogType messageTypeFor(TMsgDlgType type) {
  switch (type) {
    case mtWarning:
      return mdtWarning;
    case mtError:
      return mdtError;
    case mtInformation:
      return mdtInformation;
    case mtConfirmation:
      return mdtConfirm;
    case mtCustom:
      break;
  }
  return mdtCustom;
}

bool optionTickedAtStart(int preSelection) {
  return preSelection > 0 && (preSelection & SelectOptionChecked) != 0;
}

}  // namespace

// ---- the answer without a dialog ---------------------------------------------

QString SelectDialogDefaultTitle(TMsgDlgType type) {
  switch (type) {
    case mtWarning:
      return BvTrD(DialogsDomain, "Warning");
    case mtError:
      return BvTrD(DialogsDomain, "Error");
    case mtInformation:
      return BvTrD(DialogsDomain, "Information");
    case mtConfirmation:
      return BvTrD(DialogsDomain, "Confirm");
    case mtCustom:
      break;
  }
  return QString();
}

int SelectDialogFocusIndex(int buttonCount, int preSelection) {
  if (preSelection < 0) return buttonCount;
  const int index = preSelection & 0xFF;
  return index > buttonCount ? buttonCount : index;
}

int SelectDialogDefaultAnswer(int buttonCount, int preSelection, bool hasOption) {
  const int index = SelectDialogFocusIndex(buttonCount, preSelection);
  // The closing button cancels, unless it is the only button.
  int answer = index < buttonCount ? index : (buttonCount == 0 ? 0 : -1);
  if (answer >= 0 && hasOption && optionTickedAtStart(preSelection)) answer += SelectOptionChecked;
  return answer;
}

// ---- the dialog ---------------------------------------------------------------

TSelectDialog::TSelectDialog(QWidget *parent) : TBvDialog(parent, DialogsDomain) {
  setObjectName(QStringLiteral("SelectDialog"));
  setWindowTitle(Tr("Dialog"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  // The text's tab stop follows this dialog's own screen-reader state.
  FAutoReadOnlyTabStops = false;

  imlIcons = new TSvgIconList(this, 32);
  imlIcons->setObjectName(QStringLiteral("imlIcons"));
  imlIcons->AddNames({QStringLiteral("warning"), QStringLiteral("error"), QStringLiteral("info-blue"),
                      QStringLiteral("query-green")});

  imgIcon = new TSvgIconImage(this);
  imgIcon->setObjectName(QStringLiteral("imgIcon"));
  imgIcon->setGeometry(kIconLeft, kIconTop, kIconBox, kIconBox);
  imgIcon->SetImages(imlIcons);

  stCaption = new QLabel(this);
  stCaption->setObjectName(QStringLiteral("stCaption"));
  stCaption->setTextFormat(Qt::PlainText);
  stCaption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  stCaption->setTextInteractionFlags(Qt::TextSelectableByMouse);
  stCaption->setFocusPolicy(Qt::NoFocus);

  cbOption = new QCheckBox(this);
  cbOption->setObjectName(QStringLiteral("cbOption"));
  cbOption->hide();

  LoadIcons({imlIcons});
  ActiveScreenReader = ScreenReaderActive;
}

void TSelectDialog::ClearButtons() {
  for (TKxButton *b : Buttons) delete b;
  Buttons.clear();
}

int TSelectDialog::Execute(const QPoint &APos, const QString &ATitle, const QString &ACaption, TMsgDlgType DlgType,
                           TFontStyles ACaptionFormat, const TButtonArray &AButtons, const QString &AOption,
                           int ButtonWidth, int PreSelection, const QString &DefaultButton) {
  setWindowTitle(ATitle.isEmpty() ? SelectDialogDefaultTitle(DlgType) : ATitle);
  FCaption = ACaption;
  FOption = AOption;
  FDefault = DefaultButton;
  FButtons = AButtons;
  FBw = ButtonWidth;
  FPreSel = PreSelection;
  FCaptionFormat = ACaptionFormat;
  QFont f = font();
  f.setBold(ACaptionFormat & fsfBold);
  f.setItalic(ACaptionFormat & fsfItalic);
  f.setUnderline(ACaptionFormat & fsfUnderline);
  f.setStrikeOut(ACaptionFormat & fsfStrikeOut);
  stCaption->setFont(f);

  const bool custom = DlgType == mtCustom;
  imgIcon->setVisible(!custom);
  imgIcon->SetImageIndex(custom ? -1 : int(DlgType));

  Selection = -1;
  TMessageRequest req;
  req.Title = windowTitle();
  req.Message = ACaption;
  req.Type = messageTypeFor(DlgType);
  req.DefaultAnswer = SelectDialogDefaultAnswer(int(AButtons.size()), PreSelection, !AOption.isEmpty());
  int answer = 0;
  if (TakeDialogAnswer(req, answer)) return answer;

  LayoutForm();
  setResult(0);
  ShowModalAt(APos);
  int result = Selection;
  if (result >= 0 && !FOption.isEmpty() && cbOption->isChecked()) result += SelectOptionChecked;
  ClearButtons();
  return result;
}

void TSelectDialog::LayoutForm() {
  ClearButtons();
  const int bw = FBw > 0 ? FBw : kDefaultButtonWidth;
  const int fontHeight = QFontInfo(font()).pixelSize();
  const QStringList lines = SplitTextLines(FCaption);
  int textWidth = GetMaxTextWidthForFont(FCaption, font());
  if (FCaptionFormat & fsfBold) textWidth = textWidth * 5 / 4;
  const int lineCount = int(lines.size());

  const int minText = kMinTextRight + 3 * bw - kTextLeft - kMargin;
  const int textHeight = kMargin + lineCount * (fontHeight * 12 / 10);
  stCaption->setText(lines.join(QLatin1Char('\n')));
  stCaption->setGeometry(kTextLeft, kMargin, std::max(textWidth, minText), textHeight);
  // The title names what the question is about (a profile, a folder): cut
  // short by the title bar it would hide just that.
  const int clientWidth = std::max(textWidth < minText ? kMinTextRight + 3 * bw : kTextLeft + textWidth + kMargin,
                                   TitleWidth(this, windowTitle()));

  int y = stCaption->geometry().bottom() + 1 + 2 * kMargin;
  const bool hasOption = !FOption.isEmpty();
  if (hasOption) {
    const int width = clientWidth - kTextLeft - kMargin;
    // The box wraps its caption in the room beside the box; what the style
    // draws around the text is known once the box measures itself.
    int room = width;
    for (int i = 0; i < 4; ++i) {
      cbOption->setText(WrapTextLines(FOption, cbOption->font(), std::max(40, room)).join(QLatin1Char('\n')));
      const int over = cbOption->sizeHint().width() - width;
      if (over <= 0) break;
      room -= over;
    }
    cbOption->setChecked(optionTickedAtStart(FPreSel));
    cbOption->setGeometry(kTextLeft, y - kMargin / 2, width, cbOption->sizeHint().height());
    cbOption->show();
    y += cbOption->height();
  } else {
    cbOption->setChecked(false);
    cbOption->hide();
  }

  const int count = int(FButtons.size());
  const int n = count + 1;
  const int buttonHeight = fontHeight * 24 / 10;
  const int step = buttonHeight * 30 / 26;
  const int x0 = clientWidth - 3 * bw - 4 * kButtonGap;
  const int lastRow = (n - 1) / 3;
  const int inLastRow = n - 3 * lastRow;
  int rowTop = y;
  for (int k = 0; k < n; ++k) {
    const int row = k / 3;
    const int column = row < lastRow ? k % 3 : 3 - inLastRow + k % 3;
    rowTop = y + row * step;
    auto *b = new TKxButton(this);
    const bool closing = k == count;
    b->setObjectName(closing ? QStringLiteral("btnClose") : QStringLiteral("btnSelect%1").arg(k));
    b->setText(closing ? (FDefault.isEmpty() ? Tr("Cancel") : FDefault) : FButtons[k]);
    b->setAutoDefault(true);
    b->setGeometry(x0 + column * (bw + 5), rowTop, bw, buttonHeight);
    const int tag = closing ? (count == 0 ? 0 : -1) : k;
    if (closing) b->SetCancel(true);
    connect(b, &QPushButton::clicked, this, [this, tag]() {
      Selection = tag;
      done(mrOk);
    });
    b->show();
    Buttons.append(b);
  }
  setFixedSize(clientWidth, rowTop + step + kButtonGap);

  // Tab order: with a screen reader the text first, then the check box, so that
  // the reader reads the question before the answers.
  FPreSel = SelectDialogFocusIndex(count, FPreSel);
  stCaption->setTextInteractionFlags(ActiveScreenReader ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                                        : Qt::TextSelectableByMouse);
  // After the flags, which set a focus policy of their own.
  stCaption->setFocusPolicy(ActiveScreenReader ? Qt::StrongFocus : Qt::NoFocus);
  // The buttons of this showing are new and so come last in the Tab order;
  // without a screen reader the box goes behind them (a widget given a parent
  // anew joins the order at its end).
  if (!ActiveScreenReader && hasOption) {
    const QRect g = cbOption->geometry();
    cbOption->setParent(nullptr);
    cbOption->setParent(this);
    cbOption->setGeometry(g);
    cbOption->show();
  }
}

void TSelectDialog::showEvent(QShowEvent *event) {
  TBvDialog::showEvent(event);
  if (event->spontaneous()) return;
  if (ActiveScreenReader) {
    // No control has the focus: the reader starts with the window's text.
    if (QWidget *f = focusWidget()) f->clearFocus();
    setFocus(Qt::OtherFocusReason);
  } else if (FPreSel >= 0 && FPreSel < Buttons.size()) {
    Buttons[FPreSel]->setFocus(Qt::OtherFocusReason);
  }
}

// ---- function -----------------------------------------------------------------

int ShowSelectDialog(const QString &ATitle, const QString &ACaption, TMsgDlgType DlgType, TFontStyles ACaptionFormat,
                     const TButtonArray &AButtons, const QString &AOption, int ButtonWidth, int PreSelection,
                     const QString &DefaultButton) {
  if (SelectDialog)
    return SelectDialog->Execute(CenterOnMainForm, ATitle, ACaption, DlgType, ACaptionFormat, AButtons, AOption,
                                 ButtonWidth, PreSelection, DefaultButton);
  TSelectDialog dlg;
  return dlg.Execute(CenterOnMainForm, ATitle, ACaption, DlgType, ACaptionFormat, AButtons, AOption, ButtonWidth,
                     PreSelection, DefaultButton);
}
