/*
 * Asks for a password, optionally with a second field to repeat it, and shows its strength as a
 * coloured bar. Execute sets the fields and the options FConf and FMinLen, on which the strength,
 * the layout and the check on OK depend, so these are set before UpdateStrength and Arrange run.
 * Typing in the first field repaints the bar through UpdateStrength. OKClick closes the form when
 * CheckNewPassword agrees or no repetition is asked for; Execute then copies the password out and
 * empties both fields.
 */
#include "NewPwdDlg.h"

#include "PasswordStrength.h"

#include "ui/controls/KxButtons.h"
#include "ui/forms/ShowMessageDlg.h"
#include "ui/look/SvgIconList.h"
#include "ui/forms/WinUtils.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace {

// Design layout (96-dpi pixels).
constexpr int kClientWidth = 486;
constexpr int kLeft = 10;
constexpr int kPwdHeight = 54;
constexpr int kConfirmHeight = 44;
constexpr int kBottomHeight = 43;
constexpr int kLabelTop = 2;
constexpr int kEditTop = 20;
// An edit ends at 20 + 26 = 46 within the password row of 54. In the confirm row it starts 2
// pixels higher and ends at 44, exactly the height of that row, so these values have to change
// together.
constexpr int kEditHeight = 26;
constexpr int kShowSize = 36;
constexpr int kBarWidth = 236;
constexpr int kBarHeight = 21;
constexpr int kButtonWidth = 76;
constexpr int kButtonHeight = 32;
constexpr int kGap = 6;

// Same order as the names given to AddNames in the constructor.
enum { giOk = 0, giCancel, giBulb };

int mix(int from, int to, int step, int steps) {
  // Linear step between two colour channels: from 255 to 0, step 1 of 4 gives 191.25, rounded to
  // 191. steps must not be zero; DrawStrengthBar sees to that by keeping h at 1 or more.
  const int v = int(std::lround(from + double(step) * (to - from) / steps));
  return std::clamp(v, 0, 255);
}

QColor mixColor(const QColor &from, const QColor &to, int step, int steps) {
  return QColor(mix(from.red(), to.red(), step, steps), mix(from.green(), to.green(), step, steps),
                mix(from.blue(), to.blue(), step, steps));
}

}  // namespace

// ---- the bar ------------------------------------------------------------------

void DrawStrengthBar(QPainter &painter, const QRect &rect, int percent, const QColor &formColor,
                     const QColor &textColor) {
  // Pen, brush and clip are changed below; save and restore give the caller its painter back as it
  // was.
  painter.save();
  const int w = rect.width();
  const int h = std::max(1, w / 2);
  painter.setPen(Qt::NoPen);
  for (int x = 0; x < w; ++x) {
    // Red runs to yellow over the first half and yellow to green over the second. With a width of
    // 236, h is 118: column 118 is pure yellow, and column 235 is step 117 of 118 towards green.
    const QColor c = x <= h ? mixColor(StrengthBarRed, StrengthBarYellow, x, h)
                            : mixColor(StrengthBarYellow, StrengthBarGreen, x - h, h);
    painter.fillRect(QRect(rect.left() + x, rect.top(), 1, rect.height()), c);
  }
  const int filled = MulDivRound(w, std::clamp(percent, 0, 100), 100);
  // The colours were painted over the full width and the unused part is now covered, so a colour
  // belongs to a position and is not stretched: at 50 percent the bar ends in yellow. A percent
  // outside 0 to 100 fills nothing or everything.
  painter.fillRect(QRect(rect.left() + filled, rect.top(), w - filled, rect.height()), formColor);
  painter.setPen(QPen(Qt::black, 1));
  painter.setBrush(Qt::NoBrush);
  // A one-pixel pen draws the right and bottom edges one pixel beyond the rectangle's size, hence
  // the -1.
  painter.drawRect(rect.adjusted(0, 0, -1, -1));
  // The text may reach over both parts: black where the colours show, the
  // look's text colour where the form does.
  const QString text = QString::number(percent) + QLatin1Char('%');
  const int tw = painter.fontMetrics().horizontalAdvance(text);
  const QRect textRect(rect.left() + h - tw / 2 - 1, rect.top(), tw + 2, rect.height());
  const QRect coloured(rect.left(), rect.top(), filled, rect.height());
  painter.setClipRect(coloured);
  painter.setPen(Qt::black);
  painter.drawText(textRect, Qt::AlignCenter, text);
  // The text is drawn a second time in the same textRect with the opposite clip, so a digit lying
  // across the border changes colour in the middle without shifting.
  painter.setClipRect(QRect(rect.left() + filled, rect.top(), w - filled, rect.height()));
  painter.setPen(textColor);
  painter.drawText(textRect, Qt::AlignCenter, text);
  painter.restore();
}

QImage StrengthBarImage(const QSize &size, int percent, const QColor &formColor, const QColor &textColor) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(formColor);
  QPainter p(&image);
  DrawStrengthBar(p, image.rect(), percent, formColor, textColor);
  return image;
}

TNewPwdProblem CheckNewPassword(const QString &Pwd, const QString &Repeated, int MinLen) {
  // Two empty fields pass whatever MinLen is: that stands for no password. Otherwise the length is
  // judged before the match. With MinLen 8, "abc" twice is too short, and so is an empty password
  // against "abc"; two different texts are a mismatch once the first has 8 characters.
  if (Pwd == Repeated && (Pwd.isEmpty() || Pwd.size() >= MinLen)) return npOk;
  return Pwd.size() < MinLen ? npTooShort : npMismatch;
}

// ---- the dialog ---------------------------------------------------------------

TNewPwdDialog::TNewPwdDialog(QWidget *parent) : TBvDialog(parent, DialogsDomain) {
  setObjectName(QStringLiteral("NewPwdDialog"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

  imlGlyphs = new TSvgIconList(this, 24);
  imlGlyphs->setObjectName(QStringLiteral("imlGlyphs"));
  imlGlyphs->AddNames({QStringLiteral("ok"), QStringLiteral("cancel"), QStringLiteral("bulb")});

  paPwd = new QWidget(this);
  paPwd->setObjectName(QStringLiteral("paPwd"));
  lblPwd = new QLabel(Tr("Enter password:"), paPwd);
  lblPwd->setObjectName(QStringLiteral("lblPwd"));
  edtPwd = new QLineEdit(paPwd);
  edtPwd->setObjectName(QStringLiteral("edtPwd"));
  edtPwd->setEchoMode(QLineEdit::Password);
  edtPwd->setPlaceholderText(Tr("Password"));
  lblPwd->setBuddy(edtPwd);
  btnShow = new TKxSpeedButton(paPwd);
  btnShow->setObjectName(QStringLiteral("btnShow"));
  btnShow->SetImages(imlGlyphs);
  btnShow->SetImageIndex(giBulb);
  btnShow->SetGroupIndex(1);
  // Being allowed up although it has a group, the button works as a switch; ShowClick reads its
  // state with Down().
  btnShow->SetAllowAllUp(true);
  btnShow->setToolTip(Tr("Show password"));
  btnShow->setAccessibleName(btnShow->toolTip());
  connect(btnShow, &TKxSpeedButton::clicked, this, &TNewPwdDialog::ShowClick);

  paConfirm = new QWidget(this);
  paConfirm->setObjectName(QStringLiteral("paConfirm"));
  lblRepPwd = new QLabel(Tr("Repeat password:"), paConfirm);
  lblRepPwd->setObjectName(QStringLiteral("lblRepPwd"));
  edtRepPwd = new QLineEdit(paConfirm);
  edtRepPwd->setObjectName(QStringLiteral("edtRepPwd"));
  edtRepPwd->setEchoMode(QLineEdit::Password);
  edtRepPwd->setPlaceholderText(Tr("Confirm password"));
  lblRepPwd->setBuddy(edtRepPwd);

  paBottom = new QWidget(this);
  paBottom->setObjectName(QStringLiteral("paBottom"));
  lblQuality = new QLabel(Tr("Quality:"), paBottom);
  lblQuality->setObjectName(QStringLiteral("lblQuality"));
  imgBar = new QLabel(paBottom);
  imgBar->setObjectName(QStringLiteral("imgBar"));
  // The same size in which UpdateStrength draws the bar, so the picture fills the label exactly.
  imgBar->setFixedSize(kBarWidth, kBarHeight);
  NewOkCancelButtons(paBottom, imlGlyphs, giOk, giCancel, OKBtn, CancelBtn, Tr("OK"), Tr("Cancel"));
  // OK closes only when the fields pass the check (OKClick).
  OKBtn->SetModalResult(mrNone);
  connect(OKBtn, &QPushButton::clicked, this, &TNewPwdDialog::OKClick);

  connect(edtPwd, &QLineEdit::textChanged, this, &TNewPwdDialog::UpdateStrength);
  connect(edtPwd, &QLineEdit::editingFinished, this, &TNewPwdDialog::UpdateStrength);
  setTabOrder(edtPwd, edtRepPwd);
  setTabOrder(edtRepPwd, OKBtn);
  setTabOrder(OKBtn, CancelBtn);

  LoadIcons({imlGlyphs});
  hgt = kConfirmHeight;
  resize(kClientWidth, kPwdHeight + kConfirmHeight + kBottomHeight);
  Arrange(false);
  UpdateStrength();
}

void TNewPwdDialog::Arrange(bool show) {
  // The bottom row needs room for the label, the bar and both buttons.
  const int labelWidth = lblQuality->sizeHint().width();
  const int okWidth = std::max(kButtonWidth, OKBtn->sizeHint().width());
  const int cancelWidth = std::max(kButtonWidth, CancelBtn->sizeHint().width());
  // With a label of 50 and both buttons at 76 this is 482, so the design width of 486 holds. A
  // label of 60 gives 492, and the form widens instead of letting the bar run into OK.
  const int needed = kLeft + labelWidth + kGap + kBarWidth + 2 * kGap + okWidth + kGap + cancelWidth + kLeft;
  const int w = std::max(kClientWidth, needed);
  const int editWidth = w - 2 * kLeft;

  int y = 0;
  paPwd->setGeometry(0, y, w, kPwdHeight);
  lblPwd->setGeometry(kLeft, kLabelTop, editWidth, kEditTop - kLabelTop);
  // The shortened edit leaves 36 * 12 / 10 = 43 pixels for the button. At a width of 486 the edit
  // ends at 433 and the button starts at 440.
  edtPwd->setGeometry(kLeft, kEditTop, show ? editWidth - kShowSize * 12 / 10 : editWidth, kEditHeight);
  // Centred on the edit: 20 + 13 - 18 = 15, so the button ends at 51, inside the row.
  btnShow->setGeometry(w - kLeft - kShowSize, kEditTop + kEditHeight / 2 - kShowSize / 2, kShowSize, kShowSize);
  btnShow->setVisible(show);
  y += kPwdHeight;

  // Without the confirm row y does not advance, so the bottom row moves up: the form is 54 + 43 =
  // 97 high instead of 141.
  paConfirm->setVisible(FConf);
  if (FConf) {
    paConfirm->setGeometry(0, y, w, hgt);
    lblRepPwd->setGeometry(kLeft, 0, editWidth, kEditTop - 2);
    edtRepPwd->setGeometry(kLeft, kEditTop - 2, editWidth, kEditHeight);
    y += hgt;
  }

  paBottom->setGeometry(0, y, w, kBottomHeight);
  lblQuality->setGeometry(kLeft, 0, labelWidth, kBottomHeight);
  lblQuality->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  imgBar->move(kLeft + labelWidth + kGap, (kBottomHeight - kBarHeight) / 2);
  CancelBtn->setGeometry(w - kLeft - cancelWidth, (kBottomHeight - kButtonHeight) / 2, cancelWidth, kButtonHeight);
  OKBtn->setGeometry(CancelBtn->x() - kGap - okWidth, CancelBtn->y(), okWidth, kButtonHeight);
  y += kBottomHeight;
  setFixedSize(w, y);
}

void TNewPwdDialog::UpdateStrength() {
  const QString text = edtPwd->text();
  // A text below the minimum length counts as 0 however varied it is: with FMinLen 8, seven
  // characters show 0%.
  FStrength = text.size() < FMinLen ? 0 : GetPasswordStrength(text);
  const QColor form = palette().color(QPalette::Window);
  const QColor text_ = palette().color(QPalette::WindowText);
  const qreal ratio = devicePixelRatioF();
  // The image has device pixels, 354 across at a ratio of 1.5. Setting the ratio on it lets the
  // drawing below use the unscaled 236 by 21 and still come out sharp.
  QImage image(QSize(kBarWidth, kBarHeight) * ratio, QImage::Format_RGB32);
  image.setDevicePixelRatio(ratio);
  image.fill(form);
  {
    // The inner block ends the painter before the image is turned into a pixmap.
    QPainter p(&image);
    p.setFont(font());
    DrawStrengthBar(p, QRect(0, 0, kBarWidth, kBarHeight), FStrength, form, text_);
  }
  imgBar->setPixmap(QPixmap::fromImage(image));
  imgBar->setAccessibleName(Tr("Quality:") + QLatin1Char(' ') + QString::number(FStrength) + QLatin1Char('%'));
}

void TNewPwdDialog::changeEvent(QEvent *event) {
  TBvDialog::changeEvent(event);
  // The form's colours and font are painted into the pixmap, so it does not follow such a change
  // until it is drawn again.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) UpdateStrength();
}

void TNewPwdDialog::ShowClick() {
  // Takes the button's state instead of toggling, so Execute can call it after SetDown(false) to
  // hide both fields again.
  const QLineEdit::EchoMode mode = btnShow->Down() ? QLineEdit::Normal : QLineEdit::Password;
  edtPwd->setEchoMode(mode);
  edtRepPwd->setEchoMode(mode);
}

void TNewPwdDialog::OKClick() {
  // Without a repetition the check is skipped and a password of any length is accepted; FMinLen
  // then affects just the bar.
  if (FConf) {
    switch (CheckNewPassword(edtPwd->text(), edtRepPwd->text(), FMinLen)) {
      case npOk:
        break;
      case npTooShort:
        // The placeholder is filled in after translation, so a translated text has to keep "%u".
        ErrorDialog(Tr("Minimum length of password is %u characters").replace(QLatin1String("%u"),
                                                                               QString::number(FMinLen)));
        edtPwd->setFocus(Qt::OtherFocusReason);
        return;
      case npMismatch:
        ErrorDialog(Tr("Passwords do not match!"));
        edtRepPwd->setFocus(Qt::OtherFocusReason);
        return;
    }
  }
  done(mrOk);
}

bool TNewPwdDialog::Execute(const QPoint &APos, const QString &Title, QString &Pwd, bool Confirm, bool Show,
                            int MinLen) {
  setWindowTitle(Title);
  edtPwd->setText(Show ? Pwd : QString());
  edtRepPwd->setText(Show ? Pwd : QString());
  btnShow->SetDown(false);
  ShowClick();
  FConf = Confirm;
  FMinLen = MinLen;
  // setText may have drawn the bar with the previous FMinLen, or emitted nothing if the text did
  // not change, so the strength is worked out again.
  UpdateStrength();
  Arrange(Show);
  edtPwd->setFocus(Qt::OtherFocusReason);

  TMessageRequest req;
  req.Title = Title;
  req.Type = mdtConfirm;
  req.DefaultAnswer = mrCancel;
  int result = mrNone;
  // With Show false both fields are empty here. They match and pass the check, so a ready OK
  // returns an empty Pwd.
  if (TakeDialogAnswer(req, result)) {
    // OK pressed at once: it closes only as the real button would.
    if (result == mrOk && FConf && CheckNewPassword(edtPwd->text(), edtRepPwd->text(), FMinLen) != npOk)
      result = mrCancel;
  } else {
    setResult(0);
    result = ShowModalAt(APos);
  }
  const bool ok = result == mrOk;
  // Has to happen before the fields are cleared; after Cancel the caller's Pwd stays as it was.
  if (ok) Pwd = edtPwd->text();
  // The typed texts leave no copy behind in the form.
  edtPwd->clear();
  edtRepPwd->clear();
  return ok;
}

bool TNewPwdDialog::Execute(const QString &Title, QString &Pwd, bool Confirm, bool Show, int MinLen) {
  return Execute(CenterOnMainForm, Title, Pwd, Confirm, Show, MinLen);
}

bool ShowNewPwdDialog(const QPoint &APos, const QString &Title, QString &Pwd, bool Confirm, bool Show, int MinLen) {
  TNewPwdDialog dlg;
  return dlg.Execute(APos, Title, Pwd, Confirm, Show, MinLen);
}

bool EnterPassword(const QPoint &APos, const QString &Title, QString &Pwd) {
  // No repetition and no old password shown. The 8 therefore rejects nothing: shorter passwords
  // are accepted but show 0%.
  return ShowNewPwdDialog(APos, Title, Pwd, false, false, 8);
}
