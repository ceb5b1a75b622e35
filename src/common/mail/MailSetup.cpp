#include "mail/MailSetup.h"

#include "GnuGetText.h"
#include "ProgramIdentity.h"
#include "VersionInfo.h"
#include "platform/WinApiUtils.h"

#include <QDateTime>
#include <QLocale>
#include <QSysInfo>

namespace {

const QChar At = QLatin1Char('@');

// An address the SMTP commands take as it stands.
bool IsWireAddress(const QString &Text) {
  try {
    WireAddress(Text);
    return true;
  } catch (const EMailError &) {
    return false;
  }
}

}  // namespace

bool NeedsFallbackSender(const QString &Sender, const QString &ReplyTo) {
  return !Sender.trimmed().contains(At) && ReplyTo.trimmed().isEmpty();
}

QString FallbackSenderAddress(const QString &UserId) {
  const QString user = UserId.trimmed();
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
