#pragma once
// Asks for an existing password (of an account, of an encrypted archive),
// optionally with the choice of the AES key depth and a "Skip" button.
//
// The password stays the text as typed (QString, UTF-16) up to the caller:
// there is no single-byte variant, which would silently replace every
// character its code page lacks and so use another password than the one typed.
// A caller that needs bytes converts once, as UTF-8, where it uses them.
//
// Answerable without a person: a result queued with QueueMessageAnswer answers
// the next password dialog without showing it (mrOk as if OK were pressed at
// once: an empty password); in a run without a display it answers mrCancel at
// once. Pwd and EncMode then stay as they are unless the answer is mrOk.
#include "ui/forms/BvDialog.h"

#include <QPoint>
#include <QString>

class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QWidget;
class TKxButton;
class TSvgIconList;

// Key depths of the encryption container as EncMode carries them.
inline constexpr int PwdEncAuto = 0;
inline constexpr int PwdEnc128 = 1;
inline constexpr int PwdEnc256 = 3;

class TPasswordDialog : public TBvDialog {
  Q_OBJECT
 public:
  explicit TPasswordDialog(QWidget *parent = nullptr);

  // Returns the modal result: mrOk (Pwd := the text typed; with Enc, EncMode :=
  // the chosen depth), mrYes for "Skip", mrCancel; Pwd and EncMode change only
  // on mrOk.
  int Execute(const QPoint &APos, const QString &Title, const QString &Prompt, bool Skip, bool Enc, QString &Pwd,
              int &EncMode);
  // Without "Skip" and without the key depth.
  int Execute(const QPoint &APos, const QString &Title, const QString &Prompt, QString &Pwd);
  // The same at the default position.
  int Execute(const QString &Title, const QString &Prompt, QString &Pwd);

  // "Paste from clipboard": the edit gets the clipboard's text in place of its own.
  void PasteClick();

  // Controls (also found by objectName).
  QWidget *pnTop;
  QLabel *lblPrompt;
  QWidget *pnInput;
  QLabel *lblPwd;
  QLineEdit *edtPwd;
  TKxButton *bbPaste;
  QGroupBox *gbEncrypt;
  QRadioButton *rbEncAuto;
  QRadioButton *rbEnc128;
  QRadioButton *rbEnc256;
  QWidget *pnBottom;
  TKxButton *OKBtn;
  TKxButton *btnSkip;
  TKxButton *CancelBtn;
  TSvgIconList *imlGlyphs;  // ok, cancel, arrow-rev-green, clip-paste-l

  int Hgt;  // height of gbEncrypt

 private:
  void ArrangePanels(bool enc);
};

// Creates a password dialog for the call, runs it and frees it.
int ShowPasswordDialog(const QPoint &APos, const QString &Title, const QString &Prompt, bool Skip, bool Enc,
                       QString &Pwd, int &EncMode);
// At the default position, without the key depth.
int QueryPassword(const QString &Title, const QString &Prompt, bool Skip, QString &Pwd);
