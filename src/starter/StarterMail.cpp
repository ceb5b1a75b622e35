/*
 * Turns a finished run's log into an error mail: ErrorReportBody builds the masked text,
 * PrepareErrorMail loads it with the account into the mailer, and after the caller has sent it,
 * MailErrorTexts collects the failures.
 */
#include "StarterMail.h"

#include "GnuGetText.h"
#include "StringFormat.h"
#include "StringUtils.h"
#include "mail/MailSetup.h"
#include "mail/mMailer10.h"

namespace {

const QString kMask = QStringLiteral("****");
// Shorter passwords cannot be told from ordinary words of the log.
constexpr int kMinMaskedLength = 3;

// Translated at each call; a constant would be translated before main runs.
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
  // A copy of each line, so the caller's log stays unmasked.
  for (QString line : LogList) {
    // With "abc12" and "abc", the text "abc12" becomes "****"; the shorter first would leave
    // "****12".
    for (const QString &m : masks) line.replace(m, kMask);
    body << line;
  }
  return body;
}

// Body is taken as it is: masking must already be done.
void PrepareErrorMail(TmMailer &Mailer, const MailDlg::TMailData &MailData, const QStringList &Body) {
  TMailContent content;
  content.SenderName = StarterSenderName;
  content.Recipients = MailData.Recipients;
  content.Subject = MailData.Subject.isEmpty() ? ReportTitle() : MailData.Subject;
  content.Body = Body;
  content.WriteLog = MailData.WriteLog;
  PrepareMailer(Mailer, MailAccountOf(MailData), content);
}

QStringList MailErrorTexts(const TmMailer &Mailer) {
  QStringList texts;
  for (const TSendError &e : Mailer.ErrorList()) texts << e.ErrMsg;
  return texts;
}
