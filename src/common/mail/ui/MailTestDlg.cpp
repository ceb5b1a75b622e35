/*
 * Shows how a test mail ended and lets the user view or delete the protocol log. One dialog object
 * is kept behind Shared() and reused: ShowMailTestDialog creates it when needed, and Execute then
 * fills in icon, text and log file name before the modal run. ShowLog and DeleteLog work on the
 * file name that Execute stored last. The two functions at the end only read a TmMailer after its
 * Send: one builds the result text, the other asks about a refused server certificate.
 */
#include "mail/ui/MailTestDlg.h"

#include "BuConsts.h"
#include "StringFormat.h"
#include "StringUtils.h"
#include "mail/mMailer10.h"
#include "ui/forms/WinUtils.h"
#include "ui/controls/KxButtons.h"
#include "ui/look/SvgIconList.h"
#include "ui/viewer/ShowTextDlg.h"

#include <QApplication>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>

namespace MailTestDlg {

namespace {

constexpr int IconSize = 48;
constexpr int TextGap = 10;
constexpr int ButtonWidth = 101;
constexpr int ButtonHeight = 34;
// The text gets a tenth more than its widest line, as the box always had.
constexpr int WidthPercent = 110;

// Images of imlIcons, in the order of the message kinds.
enum { iiWarning = 0, iiError, iiInformation, iiQuestion };
// Images of imlGlyphs.
enum { giOk = 0, giView, giDelete };

// The result is an index into imlIcons, so it depends on the order in which the constructor adds
// the names. Execute takes -1 as "no icon" and hides the image; a kind not listed here gets the
// question mark.
int IconOf(TMsgDialogType Type) {
  switch (Type) {
    case mdtWarning: return iiWarning;
    case mdtError: return iiError;
    case mdtInformation: return iiInformation;
    case mdtCustom: return -1;
    default: return iiQuestion;
  }
}

// The QPointer turns null by itself when the dialog is deleted, so callers see either a live
// dialog or null, and the next ShowMailTestDialog creates a new one.
QPointer<TMailTestDialog> &Shared() {
  static QPointer<TMailTestDialog> dialog;
  return dialog;
}

}  // namespace

TMailTestDialog::TMailTestDialog(QWidget *parent) : TBvDialog(parent) {
  setObjectName(QStringLiteral("MailTestDialog"));
  setWindowTitle(Tr("Mail delivery status"));
  imlIcons = new TSvgIconList(this, IconSize);
  imlIcons->setObjectName(QStringLiteral("imlIcons"));
  imlIcons->AddNames({QStringLiteral("warning"), QStringLiteral("error"), QStringLiteral("info-blue"),
                      QStringLiteral("query-green")});
  imlGlyphs = new TSvgIconList(this, 24);
  imlGlyphs->setObjectName(QStringLiteral("imlGlyphs"));
  imlGlyphs->AddNames({QStringLiteral("ok"), QStringLiteral("doc-view"), QStringLiteral("doc-delete")});

  imIcon = new TSvgIconImage(this);
  imIcon->setObjectName(QStringLiteral("imIcon"));
  imIcon->SetImages(imlIcons);
  imIcon->setFixedSize(IconSize, IconSize);
  laText = new QLabel(this);
  laText->setObjectName(QStringLiteral("laText"));
  laText->setTextFormat(Qt::PlainText);
  laText->setTextInteractionFlags(Qt::TextSelectableByMouse);
  laText->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  gbLog = new QGroupBox(Tr("SMTP communication log"), this);
  gbLog->setObjectName(QStringLiteral("gbLog"));
  // Serves all three buttons; imlGlyphs must be filled before the first call, since the glyph is
  // an index into it.
  auto makeButton = [this](const char *name, const QString &caption, int glyph) {
    auto *b = new TKxButton(caption, this);
    b->setObjectName(QLatin1String(name));
    b->SetImages(imlGlyphs);
    b->SetImageIndex(glyph);
    b->setMinimumSize(ButtonWidth, ButtonHeight);
    return b;
  };
  btnShow = makeButton("btnShow", Tr("Show"), giView);
  btnDelete = makeButton("btnDelete", Tr("Delete"), giDelete);
  auto *logRow = new QHBoxLayout(gbLog);
  logRow->addWidget(btnShow);
  logRow->addWidget(btnDelete);
  logRow->addStretch();
  OKBtn = makeButton("OKBtn", Tr("OK"), giOk);
  OKBtn->SetModalResult(mrOk);
  OKBtn->setDefault(true);
  connect(btnShow, &QAbstractButton::clicked, this, &TMailTestDialog::ShowLog);
  connect(btnDelete, &QAbstractButton::clicked, this, &TMailTestDialog::DeleteLog);

  auto *grid = new QGridLayout(this);
  grid->setHorizontalSpacing(TextGap);
  grid->addWidget(imIcon, 0, 0, Qt::AlignTop);
  grid->addWidget(laText, 0, 1);
  grid->addWidget(gbLog, 1, 0, 1, 2);
  auto *bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(OKBtn);
  grid->addLayout(bottom, 2, 0, 1, 2);
  // The window follows the layout's size hint, so the kept dialog grows or shrinks with the text
  // of each Execute and cannot be resized by hand.
  grid->setSizeConstraint(QLayout::SetFixedSize);
  LoadIcons({imlIcons, imlGlyphs});
}

bool TMailTestDialog::Execute(const QString &ACaption, const QString &ALogFile, TMsgDialogType DlgType) {
  lfn = ALogFile;
  const int icon = IconOf(DlgType);
  imIcon->SetImageIndex(icon);
  imIcon->setVisible(icon >= 0);
  laText->setText(ACaption);
  // Multiplying before dividing keeps the integer arithmetic exact enough: a widest line of 205
  // pixels gives 22550 / 100 = 225, while dividing first would give 220.
  laText->setMinimumWidth(GetMaxTextWidthForFont(ACaption, laText->font()) * WidthPercent / 100);
  // The dialog is reused, so both buttons are set anew for each log file; without a file there is
  // nothing to show or delete.
  btnDelete->setEnabled(QFile::exists(lfn));
  btnShow->setEnabled(QFile::exists(lfn));
  ShowModalAt(CenterOnMainForm);
  return true;
}

void TMailTestDialog::ShowLog() {
  ShowTextFile(windowTitle(), lfn, CenterOnMainForm, stModal, TShowDlgButtons(), BvSettings.PrinterSettings, true);
}

void TMailTestDialog::DeleteLog() {
  // The file can vanish while the dialog is open; then no question is asked.
  if (!QFile::exists(lfn)) return;
  const QString question = Tr("Delete log file ") + QLatin1Char('"') + lfn + QStringLiteral("\"?");
  if (!ConfirmDialogAt(btnDelete->mapToGlobal(QPoint(0, btnDelete->height())), question)) return;
  QFile::remove(lfn);
  // The file is looked up again instead of relying on the removal: if it could not be deleted,
  // both buttons stay usable.
  btnDelete->setEnabled(QFile::exists(lfn));
  btnShow->setEnabled(QFile::exists(lfn));
}

bool ShowMailTestDialog(const QString &ACaption, const QString &ALogFile, TMsgDialogType DlgType) {
  if (!Shared()) {
    // Without a parent no other widget deletes the dialog, hence the connection to the end of the
    // program. The dialog is also its context object, so the connection goes with it.
    Shared() = new TMailTestDialog(nullptr);
    // The application owns it: it goes when the program ends.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, Shared().data(), [] { delete Shared().data(); });
  }
  return Shared()->Execute(ACaption, ALogFile, DlgType);
}

TMailTestDialog *SharedMailTestDialog() { return Shared(); }

QString TestMailResultText(const TmMailer &Mailer, bool Ok) {
  if (Ok) {
    const QString to = FormatAddressList(Mailer.Recipients());
    // The line break after the colon puts the recipients on a line of their own, below the
    // sentence.
    return SafeFormat(BvTr("Mail notifications were sent to: %s"), to).replace(QLatin1String(": "), QLatin1String(":\r\n"));
  }
  // A failed mail without any entry in the error list still gets this first line with server and
  // port.
  QString text = SafeFormat(BvTr("Error during mail delivery (SMTP: %s:%u)"), Mailer.Host(), Mailer.Port());
  for (const TSendError &e : Mailer.ErrorList()) {
    // For a failed recipient ErrMsg is what the sentence names as the addressee; for other errors
    // it is the message itself.
    const QString msg =
        e.ErrType == seFailedRecipient ? SafeFormat(BvTr("Could not deliver mail to %s!"), e.ErrMsg) : e.ErrMsg;
    text += QStringLiteral("\r\n - ") + msg;
  }
  return text;
}

// Fingerprint is written only after a yes; on both false returns the caller's value stays as it
// was.
bool OfferServerCertificate(const TmMailer &Mailer, QString &Fingerprint) {
  const TServerCertificate &cert = Mailer.RefusedCertificate();
  if (cert.IsEmpty()) return false;
  const QString question =
      SafeFormat(BvTr("The certificate of the server \"%s\" could not be verified:\r\n%s"), Mailer.Host(),
                 cert.Errors.join(QLatin1String("\r\n"))) +
      QStringLiteral("\r\n\r\n") + SafeFormat(BvTr("Issued to: %s"), cert.Subject) + QStringLiteral("\r\n") +
      SafeFormat(BvTr("Issued by: %s"), cert.Issuer) + QStringLiteral("\r\n") +
      SafeFormat(BvTr("Valid until: %s"), cert.Expires) + QStringLiteral("\r\n") +
      SafeFormat(BvTr("Fingerprint (SHA-256): %s"), cert.Fingerprint) + QStringLiteral("\r\n\r\n") +
      BvTr("Do you trust this certificate? Answer yes only when you know that your mail server uses it.");
  if (!ConfirmDialogAt(CenterOnMainForm, question, mbNo)) return false;
  Fingerprint = cert.Fingerprint;
  return true;
}

}  // namespace MailTestDlg
