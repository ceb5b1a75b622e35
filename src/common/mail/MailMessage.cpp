/*
 * Turns a TMailMessage into the bytes of one MIME mail, the general headers first and then the
 * body part, wrapped as multipart/mixed when there are attachments. TextPart, AttachmentPart and
 * Multipart each return content headers, an empty line and the encoded content, so their results
 * can be nested or put straight behind the general headers. A bad address, a bad header name or an
 * unreadable file raises EMailError, so the caller gets a whole message or none. Bcc addresses
 * appear only in the result of EnvelopeRecipients, which is separate from the message text.
 */
#include "mail/MailMessage.h"

#include "GnuGetText.h"
#include "StringFormat.h"
#include "StringUtils.h"
#include "mail/MimeEncode.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>
#include <QRandomGenerator>
#include <QSet>
#include <QUrl>

namespace {

const QByteArray Crlf = QByteArrayLiteral("\r\n");
const QString AttachmentTypeSeparator = QStringLiteral("|");
constexpr int BoundaryRandomBytes = 12;
constexpr int MessageIdRandomBytes = 16;

// Headers the builder writes itself; a caller's header of one of these names is ignored.
const QSet<QString> &OwnHeaders() {
  // The names must be in lower case, because ExtraHeaderLines looks them up by the lower-cased
  // name.
  static const QSet<QString> names{QStringLiteral("from"),       QStringLiteral("to"),
                                   QStringLiteral("cc"),         QStringLiteral("bcc"),
                                   QStringLiteral("subject"),    QStringLiteral("date"),
                                   QStringLiteral("message-id"), QStringLiteral("mime-version"),
                                   QStringLiteral("x-priority"), QStringLiteral("content-type"),
                                   QStringLiteral("content-transfer-encoding"),
                                   QStringLiteral("content-disposition")};
  return names;
}
// Headers whose values are addresses.
const QSet<QString> &AddressHeaders() {
  // Values of these headers are parsed and checked as addresses; encoding them as free text could
  // garble the address itself.
  static const QSet<QString> names{QStringLiteral("reply-to"), QStringLiteral("sender")};
  return names;
}

QByteArray RandomHex(int Bytes) {
  QByteArray raw(Bytes, Qt::Uninitialized);
  for (char &c : raw) c = char(QRandomGenerator::global()->bounded(256));
  return raw.toHex();
}

// Allows 0x21 to 0x7E except the colon, which would end the name early. ExtraHeaderLines relies on
// this when it narrows the name to Latin-1 without loss.
void CheckHeaderName(const QString &Name) {
  bool ok = !Name.isEmpty();
  for (const QChar c : Name)
    if (c.unicode() <= 0x20 || c.unicode() >= 0x7F || c == QLatin1Char(':')) ok = false;
  if (!ok) throw EMailError(SafeFormat(BvTr("Invalid mail header name \"%s\"!"), mime::FlattenHeaderText(Name)));
}

QByteArray AddressHeader(const QByteArray &Name, const TMailAddressList &List) {
  QList<QByteArray> items;
  for (const TMailAddress &a : List) items << HeaderAddress(a);
  return mime::FoldList(Name, items) + Crlf;
}

// Every line break (CR LF, CR or LF) becomes CR LF.
QByteArray NormalizeLineBreaks(const QString &Text) {
  QString t = Text;
  // CR LF is reduced first, or it would become two line breaks. "a\r\nb\rc" turns into three
  // lines, each break a single LF until the last step widens it.
  t.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return t.toUtf8().replace('\n', Crlf);
}

bool FitsLatin1(const QString &Text) {
  // Characters beyond the 16-bit range are stored as surrogates, which are above 0xFF too, so they
  // also give false.
  for (const QChar c : Text)
    if (c.unicode() > 0xFF) return false;
  return true;
}

// A text part: its headers and its encoded body.
QByteArray TextPart(const QStringList &Lines, const QByteArray &SubType, bool Utf8) {
  QString text = Lines.join(QLatin1Char('\n'));
  // The last line gets its line break as well, while an empty list stays an empty body and not one
  // blank line.
  if (!Lines.isEmpty()) text += QLatin1Char('\n');
  // Utf8 false is only a preference: one character beyond Latin-1 switches the whole part to
  // UTF-8, so nothing is lost.
  const bool utf8 = Utf8 || !FitsLatin1(text);
  QByteArray bytes = NormalizeLineBreaks(text);
  if (!utf8) {
    // NormalizeLineBreaks returns UTF-8, so the bytes are decoded and narrowed again: "é" goes
    // from two bytes to one. FitsLatin1 has already made sure that each character fits.
    QString t = QString::fromUtf8(bytes);
    bytes = t.toLatin1();
  }
  const bool plain = mime::IsSafe7Bit(bytes);
  return "Content-Type: text/" + SubType + "; charset=" + (utf8 ? "utf-8" : "iso-8859-1") + Crlf +
         "Content-Transfer-Encoding: " + (plain ? "7bit" : "quoted-printable") + Crlf + Crlf +
         (plain ? bytes : mime::QuotedPrintable(bytes));
}

QByteArray Multipart(const QByteArray &SubType, const QList<QByteArray> &Parts) {
  QByteArray boundary;
  bool clash = true;
  // A boundary that occurs inside a part would cut that part short, so a new one is drawn until
  // none contains it. This covers the boundaries of nested multiparts too, as they are part of the
  // bytes searched.
  while (clash) {
    // 12 random bytes give 24 hex digits, 29 characters with the prefix, well below the 70 that
    // MIME allows.
    boundary = "=_bv_" + RandomHex(BoundaryRandomBytes);
    clash = false;
    for (const QByteArray &p : Parts)
      if (p.contains(boundary)) clash = true;
  }
  QByteArray out = "Content-Type: multipart/" + SubType + "; boundary=\"" + boundary + '"' + Crlf + Crlf;
  // The line break before a delimiter belongs to the delimiter: without one
  // of its own, a part would lose its last line break.
  for (const QByteArray &p : Parts) out += "--" + boundary + Crlf + p + Crlf;
  return out + "--" + boundary + "--" + Crlf;
}

QByteArray AttachmentPart(const QString &Entry) {
  const QString path = AttachmentPath(Entry);
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    throw EMailError(SafeFormat(BvTr("Error reading attachment \"%s\": %s"), path, f.errorString()));
  const QByteArray data = f.readAll();
  // readAll returns what it got before an error, so without this test a truncated file would be
  // sent as if complete.
  if (f.error() != QFileDevice::NoError)
    throw EMailError(SafeFormat(BvTr("Error reading attachment \"%s\": %s"), path, f.errorString()));
  // Only the file name goes into the mail, not the folder it came from.
  const QString name = QFileInfo(path).fileName();
  const bool plain = mime::IsSafe7Bit(data);
  return "Content-Type: " + AttachmentContentType(Entry).toLatin1() + "; " + mime::EncodeParameter("name", name) +
         Crlf + "Content-Transfer-Encoding: " + (plain ? "7bit" : "base64") + Crlf +
         "Content-Disposition: attachment; " + mime::EncodeParameter("filename", name) + Crlf + Crlf +
         (plain ? data : mime::Base64Lines(data));
}

QByteArray BodyPart(const TMailMessage &Msg) {
  const bool utf8 = Msg.ContentType == ctUtf8;
  // For the two plain formats HtmlBody is ignored, even when it is filled.
  if (Msg.ContentType != ctHtml) return TextPart(Msg.Body, "plain", utf8);
  if (Msg.Body.isEmpty()) return TextPart(Msg.HtmlBody, "html", false);
  // The order matters: in multipart/alternative the last part is the preferred one, so the HTML
  // must follow the plain text.
  return Multipart("alternative", {TextPart(Msg.Body, "plain", false), TextPart(Msg.HtmlBody, "html", false)});
}

QByteArray PriorityHeader(TMailPriority Priority) {
  switch (Priority) {
    case mpHighest: return "X-Priority: 1" + Crlf;
    case mpHigh: return "X-Priority: 2" + Crlf;
    case mpLow: return "X-Priority: 4" + Crlf;
    case mpLowest: return "X-Priority: 5" + Crlf;
    // Normal priority is what a mail without this header has, so nothing is written.
    default: return {};
  }
}

QByteArray ExtraHeaderLines(const TMailMessage &Msg) {
  QByteArray out;
  for (const auto &h : Msg.ExtraHeaders) {
    // Comes before any skipping, so an invalid name raises even when its value is empty.
    CheckHeaderName(h.first);
    const QString key = h.first.toLower();
    if (OwnHeaders().contains(key)) continue;
    if (AddressHeaders().contains(key)) {
      const TMailAddressList list = ParseAddressList(h.second);
      if (!list.isEmpty()) out += AddressHeader(h.first.toLatin1(), list);
      continue;
    }
    if (h.second.trimmed().isEmpty()) continue;
    // The second argument is the width already taken by the name, the colon and the blank: 12 for
    // "User-Agent".
    out += h.first.toLatin1() + ": " + mime::EncodeUnstructured(h.second, int(h.first.size()) + 2) + Crlf;
  }
  return out;
}

// "Mon, 02 Jan 2006 15:04:05 +0100": English names and the offset from UTC.
QByteArray MailDate(const QDateTime &Now) {
  // Offset in seconds, with the sign handled apart from the digits: -12600 gives 210 minutes and
  // so "-0330".
  const int offset = Now.offsetFromUtc();
  const int minutes = qAbs(offset) / 60;
  // The C locale keeps day and month names English whatever the user's language is.
  return QLocale::c().toString(Now, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss ")).toLatin1() +
         QString::asprintf("%c%02d%02d", offset < 0 ? '-' : '+', minutes / 60, minutes % 60).toLatin1();
}

QByteArray MessageId(const TMailMessage &Msg) {
  QString domain = Msg.From.Address.mid(Msg.From.Address.lastIndexOf(QLatin1Char('@')) + 1);
  // Without an "@" lastIndexOf gives -1 and the line above takes the whole address, hence the
  // separate test for it.
  if (!Msg.From.Address.contains(QLatin1Char('@')) || domain.isEmpty()) domain = Msg.HeloName;
  QByteArray ace = QUrl::toAce(domain);
  // Reached when the name is empty or cannot be converted; the ID still needs something behind its
  // "@".
  if (ace.isEmpty()) ace = "localhost";
  return '<' + RandomHex(MessageIdRandomBytes) + '@' + ace + '>';
}

}  // namespace

QString AttachmentPath(const QString &Entry) {
  const int bar = int(Entry.indexOf(AttachmentTypeSeparator));
  return bar < 0 ? Entry : Entry.left(bar);
}

// "a.bin|text/csv" gives "text/csv" and "a.bin|pdf" gives "application/pdf"; with nothing behind
// the bar the file name decides. The given type is flattened because it ends up in a header line.
QString AttachmentContentType(const QString &Entry) {
  const int bar = int(Entry.indexOf(AttachmentTypeSeparator));
  const QString type = bar < 0 ? QString() : mime::FlattenHeaderText(Entry.mid(bar + 1)).trimmed();
  if (type.contains(QLatin1Char('/'))) return type;
  if (!type.isEmpty()) return QStringLiteral("application/") + type;
  // Goes by the extension alone, so the file is not opened and need not exist.
  return QMimeDatabase().mimeTypeForFile(AttachmentPath(Entry), QMimeDatabase::MatchExtension).name();
}

// Keeps the order To, Cc, Bcc and does not remove duplicates. One bad address raises EMailError
// for the whole list.
QList<QByteArray> EnvelopeRecipients(const TMailMessage &Msg) {
  QList<QByteArray> list;
  for (const TMailAddressList *l : {&Msg.To, &Msg.Cc, &Msg.Bcc})
    for (const TMailAddress &a : *l) list << WireAddress(a.Address);
  return list;
}

QByteArray BuildMimeMessage(const TMailMessage &Msg, const QDateTime &Now) {
  QByteArray head = "Date: " + MailDate(Now) + Crlf;
  head += "From: " + HeaderAddress(Msg.From) + Crlf;
  head += "Subject: " + mime::EncodeUnstructured(Msg.Subject, int(qstrlen("Subject: "))) + Crlf;
  // A mail may go to Bcc recipients alone; an empty To or Cc gets no header line at all.
  if (!Msg.To.isEmpty()) head += AddressHeader("To", Msg.To);
  if (!Msg.Cc.isEmpty()) head += AddressHeader("Cc", Msg.Cc);
  head += "Message-ID: " + MessageId(Msg) + Crlf;
  head += PriorityHeader(Msg.Priority);
  head += ExtraHeaderLines(Msg);
  // No empty line follows here, because the body part begins with its own content headers and
  // brings the line that ends them.
  head += "MIME-Version: 1.0" + Crlf;

  QByteArray body = BodyPart(Msg);
  if (!Msg.Attachments.isEmpty()) {
    QList<QByteArray> parts{body};
    for (const QString &entry : Msg.Attachments)
      if (!AttachmentPath(entry).trimmed().isEmpty()) parts << AttachmentPart(entry);
    body = Multipart("mixed", parts);
  }
  return head + body;
}
