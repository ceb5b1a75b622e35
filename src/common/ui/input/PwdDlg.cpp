/*
 * Asks for a password in a dialog laid out by hand in stacked panels: prompt, input, key depth and
 * buttons. The constructor creates the controls once. The full Execute adapts them to the call,
 * lets ArrangePanels compute the positions, then takes a queued answer or shows the dialog, and
 * writes the caller's variables back on mrOk. The shorter overloads and the free functions end in
 * that same Execute. Width, prompt height and button visibility have to be set before
 * ArrangePanels, which reads them.
 */
#include "PwdDlg.h"

#include "ui/controls/KxButtons.h"
#include "ui/forms/ShowMessageDlg.h"
#include "ui/look/SvgIconList.h"
#include "ui/forms/WinUtils.h"

#include <QClipboard>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>

#include <algorithm>

namespace {

// Design layout (96-dpi pixels).
constexpr int kClientWidth = 526;
constexpr int kLeft = 10;
constexpr int kTopHeight = 41;
constexpr int kInputHeight = 46;
constexpr int kEncryptHeight = 48;
constexpr int kBottomHeight = 46;
constexpr int kButtonWidth = 100;
constexpr int kButtonHeight = 32;
constexpr int kButtonGap = 6;
constexpr int kPasteSize = 32;
constexpr int kPromptGap = 2;  // between the prompt's lines and around them

// Positions in imlGlyphs, in the order of the names given to AddNames.
enum { giOk = 0, giCancel, giSkip, giPaste };

// Maps a value that is neither of the two fixed depths to automatic: 2 gives 0, while 1 and 3
// stay. One of the radio buttons therefore always matches.
int shownEncMode(int mode) { return mode == PwdEnc128 || mode == PwdEnc256 ? mode : PwdEncAuto; }

}  // namespace

TPasswordDialog::TPasswordDialog(QWidget *parent) : TBvDialog(parent, DialogsDomain) {
  setObjectName(QStringLiteral("PasswordDialog"));
  // No close box: the buttons (and Esc) answer.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint);

  imlGlyphs = new TSvgIconList(this, 24);
  imlGlyphs->setObjectName(QStringLiteral("imlGlyphs"));
  imlGlyphs->AddNames({QStringLiteral("ok"), QStringLiteral("cancel"), QStringLiteral("arrow-rev-green"),
                       QStringLiteral("clip-paste-l")});

  pnTop = new QWidget(this);
  pnTop->setObjectName(QStringLiteral("pnTop"));
  lblPrompt = new QLabel(pnTop);
  lblPrompt->setObjectName(QStringLiteral("lblPrompt"));
  // The prompt comes from the caller; as plain text, characters such as "<" in it are shown and
  // not read as markup.
  lblPrompt->setTextFormat(Qt::PlainText);
  lblPrompt->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  QFont bold = lblPrompt->font();
  bold.setBold(true);
  lblPrompt->setFont(bold);

  pnInput = new QWidget(this);
  pnInput->setObjectName(QStringLiteral("pnInput"));
  lblPwd = new QLabel(Tr("Password:"), pnInput);
  lblPwd->setObjectName(QStringLiteral("lblPwd"));
  lblPwd->setFont(bold);
  edtPwd = new QLineEdit(pnInput);
  edtPwd->setObjectName(QStringLiteral("edtPwd"));
  edtPwd->setEchoMode(QLineEdit::Password);
  edtPwd->setPlaceholderText(Tr("Password"));
  edtPwd->setToolTip(Tr("Password"));
  lblPwd->setBuddy(edtPwd);
  bbPaste = new TKxButton(pnInput);
  bbPaste->setObjectName(QStringLiteral("bbPaste"));
  bbPaste->SetImages(imlGlyphs);
  bbPaste->SetImageIndex(giPaste);
  bbPaste->setToolTip(Tr("Paste from clipboard"));
  bbPaste->setAccessibleName(bbPaste->toolTip());
  // Otherwise Enter in the password field could press this button instead of OK, as push buttons
  // in a dialog are auto-default unless told otherwise.
  bbPaste->setAutoDefault(false);
  connect(bbPaste, &QPushButton::clicked, this, &TPasswordDialog::PasteClick);

  gbEncrypt = new QGroupBox(Tr("AES encryption depth:"), this);
  gbEncrypt->setObjectName(QStringLiteral("gbEncrypt"));
  rbEncAuto = new QRadioButton(Tr("Automatic"), gbEncrypt);
  rbEncAuto->setObjectName(QStringLiteral("rbEncAuto"));
  rbEnc128 = new QRadioButton(Tr("128 bit"), gbEncrypt);
  rbEnc128->setObjectName(QStringLiteral("rbEnc128"));
  rbEnc256 = new QRadioButton(Tr("256 bit"), gbEncrypt);
  rbEnc256->setObjectName(QStringLiteral("rbEnc256"));
  rbEncAuto->setChecked(true);
  // The height the key depth panel takes up in the form; ArrangePanels gives the box itself 4 less
  // as a gap to the buttons.
  Hgt = kEncryptHeight;

  pnBottom = new QWidget(this);
  pnBottom->setObjectName(QStringLiteral("pnBottom"));
  NewOkCancelButtons(pnBottom, imlGlyphs, giOk, giCancel, OKBtn, CancelBtn, Tr("OK"), Tr("Cancel"));
  // Between them, "Skip" goes on without a password.
  btnSkip = NewGlyphButton(pnBottom, "btnSkip", Tr("Skip"), imlGlyphs, giSkip);
  btnSkip->SetLayout(blGlyphLeft);
  // Skip ends the dialog with mrYes, so Execute returns without touching Pwd or EncMode.
  btnSkip->SetModalResult(mrYes);
  btnSkip->setAutoDefault(true);
  for (TKxButton *b : {OKBtn, btnSkip, CancelBtn}) b->resize(kButtonWidth, kButtonHeight);

  // Follows the layout from left to right and top to bottom. The pairs form a chain, so a new
  // control has to be linked in between two neighbours.
  setTabOrder(edtPwd, bbPaste);
  setTabOrder(bbPaste, rbEncAuto);
  setTabOrder(rbEncAuto, rbEnc128);
  setTabOrder(rbEnc128, rbEnc256);
  setTabOrder(rbEnc256, OKBtn);
  setTabOrder(OKBtn, btnSkip);
  setTabOrder(btnSkip, CancelBtn);

  LoadIcons({imlGlyphs});
  // ArrangePanels reads the height of pnTop and the width of the form, so both are set before the
  // call. The starting height is 41 + 46 + 48 + 46 = 181.
  pnTop->setFixedHeight(kTopHeight);
  setFixedSize(kClientWidth, kTopHeight + kInputHeight + kEncryptHeight + kBottomHeight);
  ArrangePanels(true);
}

// Stacks the panels from the top, with y as the running offset, and fits the form to the sum.
// Without the key depth the buttons move up by Hgt: with the starting prompt height the form is
// 133 high instead of 181.
void TPasswordDialog::ArrangePanels(bool enc) {
  const int w = width();
  int y = 0;
  pnTop->setGeometry(0, y, w, pnTop->height());
  y += pnTop->height();

  pnInput->setGeometry(0, y, w, kInputHeight);
  const int labelWidth = lblPwd->sizeHint().width();
  lblPwd->setGeometry(kLeft, 0, labelWidth, kInputHeight);
  lblPwd->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // At a width of 526 the button stands at x = 484, y = 7.
  bbPaste->setGeometry(w - kLeft - kPasteSize, (kInputHeight - kPasteSize) / 2, kPasteSize, kPasteSize);
  const int editLeft = kLeft + labelWidth + 8;
  const int editHeight = std::max(26, edtPwd->sizeHint().height());
  // The edit fills the space between label and paste button, ending 6 before the button. With a
  // label 60 wide it runs from 78 to 478.
  edtPwd->setGeometry(editLeft, (kInputHeight - editHeight) / 2, bbPaste->x() - 6 - editLeft, editHeight);
  y += kInputHeight;

  gbEncrypt->setVisible(enc);
  if (enc) {
    gbEncrypt->setGeometry(kLeft, y, w - 2 * kLeft, Hgt - 4);
    // Keeps the buttons below the title of the box, also with a large font; the height taken below
    // is cut to what is left in the box.
    const int top = std::max(18, QFontMetrics(gbEncrypt->font()).height() + 4);
    int x = 12;
    for (QRadioButton *r : {rbEncAuto, rbEnc128, rbEnc256}) {
      const int rw = r->sizeHint().width();
      r->setGeometry(x, top, rw, std::min(r->sizeHint().height(), Hgt - 4 - top));
      // Columns are at least 130 apart. A button 120 wide, as a long translation may need, moves
      // the next one by 144.
      x += std::max(rw + 24, 130);
    }
    y += Hgt;
  }

  pnBottom->setGeometry(0, y, w, kBottomHeight);
  int x = w - kLeft;
  // Placed from the right edge inwards: at a width of 526, Cancel at 416, Skip at 310, OK at 204.
  // Without Skip, OK moves up to 310.
  for (TKxButton *b : {CancelBtn, btnSkip, OKBtn}) {
    // isHidden and not !isVisible: before the dialog is shown no child is visible yet, but only
    // one hidden on purpose is hidden.
    if (b->isHidden()) continue;
    x -= b->width();
    b->move(x, (kBottomHeight - kButtonHeight) / 2);
    x -= kButtonGap;
  }
  y += kBottomHeight;
  setFixedSize(w, y);
}

void TPasswordDialog::PasteClick() {
  edtPwd->clear();
  // A single-line field: a line break copied with the password is no part of it.
  QString text = QGuiApplication::clipboard()->text();
  // Cuts at the first line break of either kind: "abc\r\ndef" gives "abc". A text that begins with
  // a break leaves the field empty.
  const qsizetype lineEnd = text.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
  if (lineEnd >= 0) text.truncate(lineEnd);
  edtPwd->insert(text);
  edtPwd->setFocus(Qt::OtherFocusReason);
}

int TPasswordDialog::Execute(const QPoint &APos, const QString &Title, const QString &Prompt, bool Skip, bool Enc,
                             QString &Pwd, int &EncMode) {
  setWindowTitle(Title);

  // The prompt sets the height of the top panel and, when it is wider, the width.
  const QFont font = lblPrompt->font();
  const int promptWidth = GetMaxTextWidthForFont(Prompt, font);
  const QStringList lines = SplitTextLines(Prompt);
  // Two lines in a font 15 high need 2 * (15 + 2) + 4 = 38; the top panel adds 4 more for the gap
  // above the label.
  const int promptHeight = int(lines.size()) * (QFontMetrics(font).height() + kPromptGap) + 2 * kPromptGap;
  lblPrompt->setText(lines.join(QLatin1Char('\n')));
  lblPrompt->setGeometry(kLeft, 2 * kPromptGap, promptWidth + 2, promptHeight);
  pnTop->setFixedHeight(2 * kPromptGap + promptHeight);

  // The same dialog can be run again, so it starts without old text. A queued mrOk therefore
  // returns an empty password.
  edtPwd->clear();
  btnSkip->setVisible(Skip);
  int clientWidth = kClientWidth;
  // A prompt 600 wide makes the form 620 wide; a narrower one keeps the design width.
  if (clientWidth < promptWidth + 2 * kLeft) clientWidth = promptWidth + 2 * kLeft;
  setFixedWidth(clientWidth);

  // Set even when the box stays hidden. With Enc and a queued mrOk, EncMode comes back as the
  // depth checked here.
  switch (shownEncMode(EncMode)) {
    case PwdEnc128:
      rbEnc128->setChecked(true);
      break;
    case PwdEnc256:
      rbEnc256->setChecked(true);
      break;
    default:
      rbEncAuto->setChecked(true);
      break;
  }
  ArrangePanels(Enc);
  edtPwd->setFocus(Qt::OtherFocusReason);

  TMessageRequest req;
  req.Title = Title;
  req.Message = Prompt;
  req.Type = mdtConfirm;
  req.DefaultAnswer = mrCancel;
  int result = mrNone;
  if (!TakeDialogAnswer(req, result)) {
    // Drops the result of an earlier run of the same dialog object before it is shown again.
    setResult(0);
    result = ShowModalAt(APos);
  }
  if (result == mrOk) {
    Pwd = edtPwd->text();
    // Without Enc the user was not offered a choice, so the caller's value stays.
    if (Enc) EncMode = rbEnc128->isChecked() ? PwdEnc128 : rbEnc256->isChecked() ? PwdEnc256 : PwdEncAuto;
  }
  // The typed text leaves no copy behind in the form.
  edtPwd->clear();
  return result;
}

int TPasswordDialog::Execute(const QPoint &APos, const QString &Title, const QString &Prompt, QString &Pwd) {
  // A throwaway variable: with Enc false the full Execute does not write to it.
  int encMode = PwdEncAuto;
  return Execute(APos, Title, Prompt, false, false, Pwd, encMode);
}

int TPasswordDialog::Execute(const QString &Title, const QString &Prompt, QString &Pwd) {
  return Execute(CenterOnMainForm, Title, Prompt, Pwd);
}

int ShowPasswordDialog(const QPoint &APos, const QString &Title, const QString &Prompt, bool Skip, bool Enc,
                       QString &Pwd, int &EncMode) {
  TPasswordDialog dlg;
  return dlg.Execute(APos, Title, Prompt, Skip, Enc, Pwd, EncMode);
}

// Unlike the short Execute, this one can offer Skip, so callers have to tell mrYes from mrOk:
// after mrYes, Pwd is unchanged.
int QueryPassword(const QString &Title, const QString &Prompt, bool Skip, QString &Pwd) {
  int encMode = PwdEncAuto;
  return ShowPasswordDialog(CenterOnMainForm, Title, Prompt, Skip, false, Pwd, encMode);
}
