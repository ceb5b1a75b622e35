#pragma once
// The notification-mail settings of a backup task and their section in a
// settings or task file (the section "Mail" of Mailkeep's backup tasks, from
// which the main backup program sends its mail after the backup). BvStarter's
// error-mail settings are a record of the same name in namespace MailDlg.
#include "IniFileUtils.h"
#include "mail/MailTypes.h"

#include <QString>
#include <QStringList>

namespace BuMailDlg {

// When a mail is sent, and in LogMode, when the log is attached.
enum TMailMode : int { mmNone = 0, mmAlways = 1, mmError = 2 };
// The attached log: unchanged, packed as zip, packed as encrypted zip.
enum TZipMode : int { zmNo = 0, zmYes = 1, zmEncrypt = 2 };

// Recipient prefixes in the comma list: mail only on errors, never.
inline constexpr QChar RecipientOnError = QLatin1Char('#');
inline constexpr QChar RecipientNever = QLatin1Char('*');
// Attachment keys "Attachment0" .. "Attachment9".
inline constexpr int MaxAttachments = 10;

struct TMailData {
  QString SMTP;        // server
  QString Username;    // user name for authentication
  QString Password;    // plain in memory, encoded in the file; kept as typed
  QString Sender;      // an address, or a display name when it holds no "@"
  QString ReplyTo;     // reply address
  QString Recipients;  // comma list, items optionally prefixed "#" or "*"
  QString Subject;     // may hold placeholders
  // Further attachments as comma text: items with blanks or commas in double
  // quotes (an unquoted item with blanks is still one item).
  QString Attachments;
  QString CryptKey;  // password of the encrypted zip attachment, as typed
  int Port = SmtpDefaultPort;
  TSecTransfer SecureMode = stNone;
  TMailMode LogMode = mmNone;
  TZipMode ZipMode = zmNo;
  // SHA-256 fingerprint of a server certificate the user accepted explicitly
  // (a server whose certificate the trust store cannot vouch for); empty: none.
  QString CertFingerprint;
};

// Keys of the section.
namespace MailKey {
inline const QString Smtp = QStringLiteral("SMTP");
inline const QString Port = QStringLiteral("Port");
inline const QString Username = QStringLiteral("Username");
inline const QString Password = QStringLiteral("Password");
inline const QString Sender = QStringLiteral("Sender");
inline const QString ReplyTo = QStringLiteral("ReplyTo");
inline const QString Recipients = QStringLiteral("Recipients");
inline const QString Subject = QStringLiteral("Subject");
inline const QString UseTls = QStringLiteral("UseTLS");
inline const QString AttachLog = QStringLiteral("AttachLog");
inline const QString SendLog = QStringLiteral("SendLog");  // older Boolean form of AttachLog
inline const QString AsZip = QStringLiteral("AsZip");
inline const QString Encrypt = QStringLiteral("Encrypt");
inline const QString Attachment = QStringLiteral("Attachment");  // + number
inline const QString CertFingerprint = QStringLiteral("CertFingerprint");
}  // namespace MailKey

// All strings empty, port 25, no TLS, no log, no zip.
void InitMailData(TMailData &MailData);
// Reads the section; missing or out-of-range values give the defaults.
void ReadMailData(const TMemIniFile &IniFile, const QString &Section, TMailData &MailData);
// Erases the section and writes every key anew (the password and the key
// encoded, the attachments numbered from 0 without gaps). CertFingerprint is
// written only when set, so a section without one holds exactly the keys the
// main backup program knows.
void WriteMailData(TMemIniFile &IniFile, const QString &Section, const TMailData &MailData);

// The attachment comma text as a list (empty items dropped), and back.
QStringList AttachmentList(const QString &Attachments);
QString AttachmentText(const QStringList &List);

// One recipient of the comma list, its prefix taken apart.
struct TRecipient {
  QString Address;
  TMailMode Mode = mmAlways;  // mmAlways: always; mmError: only on errors; mmNone: never
};
QList<TRecipient> RecipientList(const QString &Recipients);
QString RecipientText(const QList<TRecipient> &List);

}  // namespace BuMailDlg
