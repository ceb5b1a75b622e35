#include "StarterMail.h"

#include "GnuGetText.h"
#include "StringUtils.h"
#include "mail/MailSetup.h"
#include "mail/mMailer10.h"
#include "suite/BvUtils.h"
#include "suite/TaskLogs.h"

namespace {

const QString kReportHelo = QStringLiteral("Borvane");
const QString kReportSender = QStringLiteral("BvStarter");
const QString kSmtpLogFile = QStringLiteral("BvSmtp.log");
const QString kMask = QStringLiteral("****");
// Shorter passwords cannot be told from ordinary words of the log.
constexpr int kMinMaskedLength = 3;

QString ReportTitle() { return BvTr("BvStarter error report"); }

}  // namespace

QString ErrorReportHeading(int ErrCount) {
  const QString count =
      ErrCount == 1 ? BvTr("1 error") : SafeFormat(BvTr("%u errors"), ErrCount);
  return ReportTitle() + QStringLiteral(" - ") + count + QLatin1Char(':');
}

QStringList ErrorReportBody(const QStringList &LogList, int ErrCount, const QStringList &Secrets) {
  QStringList masks;
  for (const QString &s : Secrets)
    if (s.size() >= kMinMaskedLength && !masks.contains(s)) masks << s;
  // The longest first: a password that holds a shorter one goes as a whole.
  std::sort(masks.begin(), masks.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
  QStringList body{ErrorReportHeading(ErrCount), QString()};
  for (QString line : LogList) {
    for (const QString &m : masks) line.replace(m, kMask);
    body << line;
  }
  return body;
}

void PrepareErrorMail(TmMailer &Mailer, const MailDlg::TMailData &MailData, const QStringList &Body) {
  TmMailer &m = Mailer;
  m.SetContentType(ctUtf8);
  m.SetSubject(MailData.Subject.isEmpty() ? ReportTitle() : MailData.Subject);
  m.SetRecipients(MailData.Recipients);
  m.SetHost(MailData.SMTP);
  m.SetPort(MailData.Port);
  m.SetUserId(MailData.Username);
  m.SetPassword(MailData.Password);
  m.SetSecureTransfer(TSecTransfer(qBound(0, MailData.SecureMode, SecTransferCount - 1)));
  m.SetAcceptedFingerprint(MailData.CertFingerprint);
  m.SetHeloName(kReportHelo);
  m.SetLogname(GetLogDir() + kSmtpLogFile);
  m.SetWriteLogFile(MailData.WriteLog);
  const QString reply = MailData.ReplyTo.trimmed();
  const TMailAddress from = MailFromAddress(MailData.Sender, reply, MailData.Username, kReportSender);
  m.SetFrom(from.Name, from.Address);
  m.Attachments().clear();
  m.ClearExtraHeaders();
  m.AddExtraHeader(QStringLiteral("User-Agent"), GetProgramTitle(4));
  m.AddExtraHeader(QStringLiteral("Sender"), m.From().Address);
  m.AddExtraHeader(QStringLiteral("Reply-To"), reply);
  m.ClearBody();
  for (const QString &line : Body) m.AddToBody(line);
}

QStringList MailErrorTexts(const TmMailer &Mailer) {
  QStringList texts;
  for (const TSendError &e : Mailer.ErrorList()) texts << e.ErrMsg;
  return texts;
}
