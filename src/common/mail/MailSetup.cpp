/*
 * Works out the sender of a mail and loads a mailer with the account and content of that mail;
 * sending is left to the caller. PrepareMailer gets the From through MailFromAddress, which turns
 * to FallbackSenderAddress when NeedsFallbackSender says so. The address is looked for in the
 * sender, then the reply address, then the SMTP user name, and is last made up from the login and
 * computer names.
 */
#include "mail/MailSetup.h"

#include "GnuGetText.h"
#include "ProgramIdentity.h"
#include "VersionInfo.h"
#include "mail/mMailer10.h"
#include "platform/WinApiUtils.h"
#include "suite/BvUtils.h"
#include "suite/TaskLogs.h"

#include <QDateTime>
#include <QLocale>
#include <QSysInfo>

namespace {

const QChar At = QLatin1Char('@');
// The name the mails of the suite greet the server with, and their conversation log.
const QString HeloName = QStringLiteral(BV_PRODUCT_NAME);
const QString SmtpLogFile = QStringLiteral("BvSmtp.log");
// The User-Agent names the program with its whole version.
constexpr int UserAgentVersionParts = 4;

// An address the SMTP commands take as it stands.
bool IsWireAddress(const QString &Text) {
  // WireAddress reports a bad address only by raising, so the exception is turned into a result
  // here and its message dropped.
  try {
    WireAddress(Text);
    return true;
  } catch (const EMailError &) {
    return false;
  }
}

}  // namespace

// Any "@" counts as an address here, valid or not; a reply address of blanks counts as none.
bool NeedsFallbackSender(const QString &Sender, const QString &ReplyTo) {
  return !Sender.trimmed().contains(At) && ReplyTo.trimmed().isEmpty();
}

QString FallbackSenderAddress(const QString &UserId) {
  const QString user = UserId.trimmed();
  // The "@" alone is not enough: "user@" has no domain, is refused by the check and leads to the
  // login name instead.
  if (user.contains(At) && IsWireAddress(user)) return user;
  return GetLoginName() + At + QSysInfo::machineHostName();
}

TMailAddress MailFromAddress(const QString &Sender, const QString &ReplyTo, const QString &UserId,
                             const QString &Name) {
  const QString sender = Sender.trimmed();
  if (sender.contains(At)) return {Name, sender};
  if (NeedsFallbackSender(sender, ReplyTo)) return {sender, FallbackSenderAddress(UserId)};
  return {sender, ReplyTo.trimmed()};
}

QString TestMailSubject() {
  return QStringLiteral(BV_PRODUCT_NAME ": ") + BvTr("Mail delivery test on ") +
         QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
}

QString TestMailBody() {
  return BvTr("This is a test mail from ") + PrgVersionInfo.InternalName + QStringLiteral(" (") +
         PrgVersionInfo.Version + QLatin1Char(')');
}

void PrepareMailer(TmMailer &Mailer, const TMailAccount &Account, const TMailContent &Content) {
  TmMailer &m = Mailer;
  m.SetContentType(ctUtf8);
  m.SetSubject(Content.Subject);
  m.SetRecipients(Content.Recipients);
  m.SetHost(Account.Host);
  m.SetPort(Account.Port);
  m.SetUserId(Account.UserId);
  m.SetPassword(Account.Password);
  m.SetSecureTransfer(Account.Secure);
  m.SetAcceptedFingerprint(Account.CertFingerprint);
  m.SetHeloName(HeloName);
  // The two are joined without a separator, so GetLogDir has to end with one.
  m.SetLogname(GetLogDir() + SmtpLogFile);
  m.SetWriteLogFile(Content.WriteLog);
  const QString reply = Account.ReplyTo.trimmed();
  const TMailAddress from = MailFromAddress(Account.Sender, reply, Account.UserId, Content.SenderName);
  m.SetFrom(from.Name, from.Address);
  // A mailer used before would otherwise send its earlier attachments again; the headers and the
  // body are cleared for the same reason before they are filled.
  m.Attachments().clear();
  m.ClearExtraHeaders();
  m.AddExtraHeader(QStringLiteral("User-Agent"), GetProgramTitle(UserAgentVersionParts));
  // Reads the address back from the mailer, so it must come after SetFrom.
  m.AddExtraHeader(QStringLiteral("Sender"), m.From().Address);
  // May be empty; BuildMimeMessage then leaves the header out, so no test is needed here.
  m.AddExtraHeader(QStringLiteral("Reply-To"), reply);
  m.ClearBody();
  for (const QString &line : Content.Body) m.AddToBody(line);
}
