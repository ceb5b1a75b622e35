#pragma once
// Asks for a new password, optionally twice, with a minimum length and a live
// quality bar (the rating of PasswordStrength).
//
// The password stays the text as typed (QString, UTF-16) up to the caller:
// there is no single-byte variant that would silently replace characters.
//
// Answerable without a person: a result queued with QueueMessageAnswer answers
// the next dialog without showing it (mrOk as OK pressed at once, with the
// fields as they start); in a run without a display it is cancelled at once.
#include "ui/forms/BvDialog.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>

class QLabel;
class QLineEdit;
class QPainter;
class QWidget;
class TKxButton;
class TKxSpeedButton;
class TSvgIconList;

// Colours of the quality bar: from red over yellow to green.
inline const QColor StrengthBarRed(255, 0, 0);
inline const QColor StrengthBarYellow(255, 255, 0);
inline const QColor StrengthBarGreen(0, 128, 0);

// Draws the quality bar for percent into rect: a gradient from red over yellow
// (at the middle) to green, covered with formColor from the percentage on,
// framed in black, the percentage written in the middle (black on the colours,
// in textColor on the form's colour).
void DrawStrengthBar(QPainter &painter, const QRect &rect, int percent, const QColor &formColor,
                     const QColor &textColor);
// The bar as an image of the given size.
QImage StrengthBarImage(const QSize &size, int percent, const QColor &formColor, const QColor &textColor);

// What keeps OK from closing a dialog that asks twice: nothing, a password
// shorter than the minimum, or two texts that differ.
enum TNewPwdProblem { npOk = 0, npTooShort, npMismatch };
TNewPwdProblem CheckNewPassword(const QString &Pwd, const QString &Repeated, int MinLen);

class TNewPwdDialog : public TBvDialog {
  Q_OBJECT
 public:
  explicit TNewPwdDialog(QWidget *parent = nullptr);

  // True on OK, with Pwd := the text typed. With Show both fields start with
  // Pwd and the show button is there; with Confirm the password is asked twice.
  bool Execute(const QPoint &APos, const QString &Title, QString &Pwd, bool Confirm, bool Show, int MinLen);
  bool Execute(const QString &Title, QString &Pwd, bool Confirm, bool Show, int MinLen);

  // The percentage the bar shows now.
  int Strength() const { return FStrength; }
  // Redraws the bar for the text of edtPwd (0 below the minimum length).
  void UpdateStrength();

  // Controls (also found by objectName).
  QWidget *paPwd;
  QLabel *lblPwd;
  QLineEdit *edtPwd;
  TKxSpeedButton *btnShow;
  QWidget *paConfirm;
  QLabel *lblRepPwd;
  QLineEdit *edtRepPwd;
  QWidget *paBottom;
  QLabel *lblQuality;
  QLabel *imgBar;
  TKxButton *OKBtn;
  TKxButton *CancelBtn;
  TSvgIconList *imlGlyphs;  // ok, cancel, bulb

  bool FConf = false;
  int hgt = 0;  // height of paConfirm
  int FMinLen = 0;

 protected:
  void changeEvent(QEvent *event) override;

 private:
  void OKClick();
  void ShowClick();
  void Arrange(bool show);
  int FStrength = 0;
};

// Creates the dialog for the call, runs it and frees it.
bool ShowNewPwdDialog(const QPoint &APos, const QString &Title, QString &Pwd, bool Confirm, bool Show, int MinLen);
// A new password asked once, at least 8 characters for the quality bar, no
// show button.
bool EnterPassword(const QPoint &APos, const QString &Title, QString &Pwd);
