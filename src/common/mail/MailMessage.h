#pragma once
// One mail as the mailer holds it, and its MIME form: the bytes that go after
// DATA (CR LF line ends throughout, before dot-stuffing).
#include "mail/MailAddress.h"
#include "mail/MailTypes.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

struct TMailMessage {
  TMailAddress From;
  TMailAddressList To, Cc, Bcc;
  QString Subject;
  QStringList Body;      // plain lines
  QStringList HtmlBody;  // HTML lines
  TContentType ContentType = ctAscii;
  TMailPriority Priority = mpNormal;
  // Further headers, name and value, in the order given.
  QList<QPair<QString, QString>> ExtraHeaders;
  // Files: the path, optionally "|" and a MIME type or a bare subtype of
  // "application/".
  QStringList Attachments;
  // Name for the Message-ID when the sender's address has no domain.
  QString HeloName;
};

// The message in MIME form. Bcc never appears in it. Header values are
// flattened to one logical line and encoded (no header injection); an empty
// Reply-To or Sender is left out; extra headers that the builder writes itself
// (From, To, Subject, Date, MIME and content headers ...) are ignored. Text
// goes as 7bit where it is safe, else quoted-printable (bodies) or base64
// (attachments), so that NUL bytes, bare line feeds and long lines arrive as
// they were. Raises EMailError for an invalid address or header name and for
// an attachment that cannot be read.
QByteArray BuildMimeMessage(const TMailMessage &Msg, const QDateTime &Now);

// The MIME type of an attachment entry ("path|type"): the given type, or
// "application/" + a bare subtype, or the type the file name suggests.
QString AttachmentContentType(const QString &Entry);
// The path of an attachment entry (before the first "|").
QString AttachmentPath(const QString &Entry);

// The address of every recipient (To, Cc, Bcc) in wire form.
QList<QByteArray> EnvelopeRecipients(const TMailMessage &Msg);
