/*
 * Lets the user edit several lines of text in a memo, with the text converted on the way in and
 * out when it is comma text. Execute fills the memo, widens the form to the longest line within
 * limits, then takes a ready answer or shows the form. The result is read from the memo in both
 * cases, and AText is written after OK alone.
 */
#include "MemoDlg.h"

#include "InputString.h"
#include "ui/controls/KxButtons.h"
#include "ui/forms/ShowMessageDlg.h"
#include "StringUtils.h"
#include "ui/look/SvgIconList.h"
#include "ui/forms/WinUtils.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The order has to follow the AddNames call in the constructor.
enum { giOk = 0, giCancel = 1 };

}  // namespace

TMemoDialog::TMemoDialog(QWidget *parent) : TBvDialog(parent, DialogsDomain) {
  // No close box: the dialog ends with its buttons (or Esc).
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setObjectName(QStringLiteral("MemoDialog"));
  setWindowTitle(Tr("Dialog"));
  imlGlyphs = new TSvgIconList(this, 24);
  imlGlyphs->setObjectName(QStringLiteral("imlGlyphs"));
  imlGlyphs->AddNames({QStringLiteral("ok"), QStringLiteral("cancel")});

  auto *layout = new QVBoxLayout(this);
  TopPanel = new QWidget(this);
  TopPanel->setObjectName(QStringLiteral("TopPanel"));
  auto *top = new QVBoxLayout(TopPanel);
  top->setContentsMargins(0, 0, 0, 0);
  Descriptor = new QLabel(TopPanel);
  Descriptor->setObjectName(QStringLiteral("Descriptor"));
  Descriptor->setWordWrap(true);
  top->addWidget(Descriptor);
  layout->addWidget(TopPanel);

  Memo = new QPlainTextEdit(this);
  Memo->setObjectName(QStringLiteral("Memo"));
  Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Tab moves on to the buttons; Enter starts a new line.
  Memo->setTabChangesFocus(true);
  Memo->setMinimumSize(200, 120);
  Descriptor->setBuddy(Memo);
  layout->addWidget(Memo, 1);

  BottomPanel = new QWidget(this);
  BottomPanel->setObjectName(QStringLiteral("BottomPanel"));
  // Enter belongs to the memo: no default button.
  QHBoxLayout *buttons =
      NewOkCancelRow(BottomPanel, imlGlyphs, giOk, OKBtn, CancelBtn, Tr("OK"), Tr("Cancel"), false);
  buttons->setContentsMargins(0, 0, 0, 0);
  BottomPanel->setLayout(buttons);
  OKBtn->setAutoDefault(false);
  CancelBtn->setAutoDefault(false);
  layout->addWidget(BottomPanel);
  LoadIcons({imlGlyphs});
  resize(360, 260);
}

bool TMemoDialog::Execute(const QPoint &APos, const QString &Titel, const QString &Desc, QString &AText,
                          bool UseCommaText) {
  if (!Titel.isEmpty()) setWindowTitle(Titel);
  Descriptor->setText(Desc);
  // Hiding the whole panel, not just the label, makes the layout give its room to the memo.
  TopPanel->setVisible(!Desc.isEmpty());
  Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo->setPlainText(UseCommaText ? CommaTextToList(AText).join(QLatin1Char('\n')) : AText);
  // 110 % of the widest line, plus what the memo needs around its text.
  const int textWidth = GetMaxTextWidthForFont(Memo->toPlainText(), Memo->font()) * 11 / 10;
  // Around the text: the memo's frame, scroll bar and margins, the form's margins.
  const int memoExtra = 2 * Memo->frameWidth() + Memo->style()->pixelMetric(QStyle::PM_ScrollBarExtent) +
                        2 * int(Memo->document()->documentMargin()) + 2;
  const QMargins margins = layout()->contentsMargins();
  // A widest line of 400 counts as 440; with a memoExtra of 29 and margins of 9 each, the form
  // wants 487 pixels.
  const int wanted = margins.left() + margins.right() + memoExtra + textWidth;
  Memo->setToolTip(Desc);
  Memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  Memo->moveCursor(QTextCursor::End);
  // The form grows but does not shrink. A wish of 487 is met on a screen 1920 wide (limit 960) and
  // cut to 400 on one 800 wide; at 600 the limit of 300 is below the initial 360, so the width
  // stays. Lines that do not fit are wrapped.
  if (width() < wanted) {
    int w = wanted;
    if (QScreen *screen = FormTargetScreen(this, APos)) w = std::min(w, screen->availableGeometry().width() / 2);
    resize(std::max(w, width()), height());
  }
  int answer = mrCancel;
  if (TakeDialogAnswer(InputRequest(windowTitle(), Desc), answer)) {
    if (answer != mrOk) return false;
  } else {
    Memo->setFocus();
    if (ShowModalAt(APos) != mrOk) return false;
  }
  const QString text = Memo->toPlainText();
  if (UseCommaText) {
    // The lines as a list: a break after the last line starts no item.
    QStringList lines = text.split(QLatin1Char('\n'));
    // split returns at least one element, so last() is valid even for an empty memo, which gives
    // an empty list. "a\nb\n" gives two items, while "a\n\n" keeps one empty item after "a".
    if (lines.last().isEmpty()) lines.removeLast();
    AText = ListToCommaText(lines);
  } else {
    AText = text;
  }
  return true;
}

bool ShowMemoDialog(const QPoint &APos, const QString &Titel, const QString &Desc, QString &AText) {
  TMemoDialog dialog;
  // false hands the text over unconverted, so commas and quotes in it have no special meaning.
  return dialog.Execute(APos, Titel, Desc, AText, false);
}
