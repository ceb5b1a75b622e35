/*
 * Moves a mail settings record to and from one section of an ini file, and takes its two comma
 * texts apart into lists and back. ReadMailData fills a complete record, putting defaults in place
 * of bad numbers, while WriteMailData empties the section and writes it anew. The attachments are
 * one comma text in the record but numbered keys in the section, so both directions go through
 * AttachmentList or AttachmentText. The recipients pass through as raw text; their prefixes matter
 * only to RecipientList and RecipientText.
 */
#include "mail/BuMailData.h"

#include "StringUtils.h"
#include "crypto/Crypt.h"

namespace BuMailDlg {

namespace {

// Both bounds are inclusive. A value outside gives Default and is not clamped: port 70000 becomes
// 25, not 65535.
int InRange(int Value, int Low, int High, int Default) { return Value >= Low && Value <= High ? Value : Default; }

constexpr int MaxPort = 65535;

}  // namespace

void InitMailData(TMailData &MailData) { MailData = TMailData(); }

QStringList AttachmentList(const QString &Attachments) {
  QStringList list;
  // Only commas separate: a path with blanks stays whole, quoted or not.
  for (const QString &item : CommaTextToList(Attachments, QLatin1Char(','), QLatin1Char('"'), true)) {
    const QString path = item.trimmed();
    if (!path.isEmpty()) list << path;
  }
  return list;
}

QString AttachmentText(const QStringList &List) { return ListToCommaText(List); }

QList<TRecipient> RecipientList(const QString &Recipients) {
  QList<TRecipient> list;
  for (const QString &item : Recipients.split(QLatin1Char(','))) {
    QString a = item.trimmed();
    if (a.isEmpty()) continue;
    TMailMode mode = mmAlways;
    if (a.startsWith(RecipientOnError)) mode = mmError;
    else if (a.startsWith(RecipientNever)) mode = mmNone;
    if (mode != mmAlways) a = a.mid(1).trimmed();
    // A prefix with nothing behind it, such as a lone "#", names nobody and is dropped.
    if (!a.isEmpty()) list << TRecipient{a, mode};
  }
  return list;
}

QString RecipientText(const QList<TRecipient> &List) {
  QStringList items;
  for (const TRecipient &r : List) {
    const QString prefix = r.Mode == mmError ? QString(RecipientOnError) : r.Mode == mmNone ? QString(RecipientNever) : QString();
    items << prefix + r.Address;
  }
  return items.join(QLatin1Char(','));
}

void ReadMailData(const TMemIniFile &IniFile, const QString &Section, TMailData &MailData) {
  // Filled apart from MailData, so an exception on the way leaves the caller's record as it was.
  TMailData d;
  d.SMTP = IniFile.ReadString(Section, MailKey::Smtp, QString());
  d.Port = InRange(IniFile.ReadInteger(Section, MailKey::Port, SmtpDefaultPort), 1, MaxPort, SmtpDefaultPort);
  d.Username = IniFile.ReadString(Section, MailKey::Username, QString());
  d.Password = DecodePassword(IniFile.ReadString(Section, MailKey::Password, QString()));
  d.Sender = IniFile.ReadString(Section, MailKey::Sender, QString());
  d.ReplyTo = IniFile.ReadString(Section, MailKey::ReplyTo, QString());
  d.Recipients = IniFile.ReadString(Section, MailKey::Recipients, QString());
  d.Subject = IniFile.ReadString(Section, MailKey::Subject, QString());
  // The range is checked on the integer before the cast, so the enum never holds a value without a
  // name.
  d.SecureMode = TSecTransfer(InRange(IniFile.ReadInteger(Section, MailKey::UseTls, stNone), stNone, stImplicit, stNone));
  d.LogMode = TMailMode(InRange(IniFile.ReadInteger(Section, MailKey::AttachLog, mmNone), mmNone, mmError, mmNone));
  // The older key counts only when AttachLog is missing, out of range or 0. WriteMailData erases
  // it, so a saved mmNone stays mmNone at the next read.
  if (d.LogMode == mmNone && IniFile.ReadBool(Section, MailKey::SendLog, false)) d.LogMode = mmAlways;
  d.ZipMode = TZipMode(InRange(IniFile.ReadInteger(Section, MailKey::AsZip, zmNo), zmNo, zmEncrypt, zmNo));
  d.CryptKey = DecodePassword(IniFile.ReadString(Section, MailKey::Encrypt, QString()));
  // Encryption needs a key; without one the mode drops to a plain zip. This must follow the
  // reading of both values.
  if (d.CryptKey.isEmpty() && d.ZipMode == zmEncrypt) d.ZipMode = zmYes;
  QStringList attachments;
  // Gaps are allowed: keys 0 and 3 alone give a list of two, which the next write numbers 0 and 1.
  for (int i = 0; i < MaxAttachments; ++i) {
    const QString a = IniFile.ReadString(Section, MailKey::Attachment + QString::number(i), QString());
    if (!a.isEmpty()) attachments << a;
  }
  d.Attachments = AttachmentText(attachments);
  d.CertFingerprint = IniFile.ReadString(Section, MailKey::CertFingerprint, QString());
  MailData = d;
}

void WriteMailData(TMemIniFile &IniFile, const QString &Section, const TMailData &MailData) {
  const TMailData &d = MailData;
  // Without this, keys that are not written again would survive: the higher numbers of a formerly
  // longer attachment list, SendLog, or a fingerprint that has since been cleared.
  IniFile.EraseSection(Section);
  IniFile.WriteString(Section, MailKey::Smtp, d.SMTP);
  IniFile.WriteInteger(Section, MailKey::Port, d.Port);
  IniFile.WriteString(Section, MailKey::Username, d.Username);
  IniFile.WriteString(Section, MailKey::Password, EncodePassword(d.Password));
  IniFile.WriteString(Section, MailKey::Sender, d.Sender);
  IniFile.WriteString(Section, MailKey::ReplyTo, d.ReplyTo);
  IniFile.WriteString(Section, MailKey::Recipients, d.Recipients);
  IniFile.WriteString(Section, MailKey::Subject, d.Subject);
  IniFile.WriteInteger(Section, MailKey::UseTls, d.SecureMode);
  IniFile.WriteInteger(Section, MailKey::AttachLog, d.LogMode);
  IniFile.WriteInteger(Section, MailKey::AsZip, d.ZipMode);
  IniFile.WriteString(Section, MailKey::Encrypt, EncodePassword(d.CryptKey));
  const QStringList attachments = AttachmentList(d.Attachments);
  for (int i = 0; i < attachments.size(); ++i)
    IniFile.WriteString(Section, MailKey::Attachment + QString::number(i), attachments.at(i));
  if (!d.CertFingerprint.isEmpty()) IniFile.WriteString(Section, MailKey::CertFingerprint, d.CertFingerprint);
}

}  // namespace BuMailDlg
