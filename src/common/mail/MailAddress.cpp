/*
 * Takes typed mail addresses apart into name and address, writes them back as text, and produces
 * the strict ASCII form for SMTP commands and headers. Parsing refuses nothing: ParseAddressList
 * cuts the text at its separators and ParseMailAddress keeps whatever it cannot split as the
 * address. The check comes in WireAddress, which HeaderAddress calls too, so a mistyped address
 * raises EMailError only when it is put to use.
 */
#include "mail/MailAddress.h"

#include "GnuGetText.h"
#include "mail/MimeEncode.h"
#include "StringFormat.h"
#include "StringUtils.h"

#include <QRegularExpression>
#include <QUrl>

namespace {

// Characters that never belong into an address on the wire.
bool IsForbiddenInAddress(QChar c) {
  // This range includes CR and LF, which would end an SMTP command or header line early.
  if (c.unicode() <= 0x20 || c.unicode() == 0x7F) return true;
  return QStringLiteral("<>()[],;:\"\\").contains(c);
}

[[noreturn]] void RaiseInvalid(const QString &Address) {
  throw EMailError(SafeFormat(BvTr("Invalid mail address \"%s\"!"), mime::FlattenHeaderText(Address)));
}

QString Unquote(const QString &S) {
  QString t = S.trimmed();
  // The size test keeps a single quote character from counting as both the opening and the closing
  // one.
  if (t.size() >= 2 && t.startsWith(QLatin1Char('"')) && t.endsWith(QLatin1Char('"'))) {
    t = t.mid(1, t.size() - 2);
    QString out;
    for (int i = 0; i < t.size(); ++i) {
      // A backslash is dropped and the character after it taken as it stands; one at the very end
      // has nothing to escape and stays.
      if (t.at(i) == QLatin1Char('\\') && i + 1 < t.size()) ++i;
      out += t.at(i);
    }
    return out;
  }
  return t;
}

}  // namespace

TMailAddress ParseMailAddress(const QString &Text) {
  const QString t = Text.trimmed();
  const int open = int(t.lastIndexOf(QLatin1Char('<')));
  const int close = int(t.lastIndexOf(QLatin1Char('>')));
  // Only "name <address>" counts as that: anything else stays one text,
  // which WireAddress then refuses rather than guess at.
  const QString name = open >= 0 ? t.left(open) : QString();
  bool plainName = close == t.size() - 1;
  for (const QChar c : name)
    if (c == QLatin1Char('<') || c == QLatin1Char('>') || c.unicode() < 0x20) plainName = false;
  if (open >= 0 && close > open && plainName) return {Unquote(name), t.mid(open + 1, close - open - 1).trimmed()};
  return {QString(), t};
}

// Quotes and backslashes stay in the item, as ParseMailAddress removes them later. A quote or
// bracket that is never closed makes the rest of the text one item.
TMailAddressList ParseAddressList(const QString &Text) {
  TMailAddressList list;
  QString item;
  bool quoted = false;
  bool angle = false;
  auto flush = [&] {
    if (!item.trimmed().isEmpty()) list << ParseMailAddress(item);
    item.clear();
  };
  for (int i = 0; i < Text.size(); ++i) {
    const QChar c = Text.at(i);
    // An escaped quote must not switch the quoted state, so both characters are copied unseen.
    if (quoted && c == QLatin1Char('\\') && i + 1 < Text.size()) {
      item += c;
      item += Text.at(++i);
      continue;
    }
    if (c == QLatin1Char('"') && !angle) quoted = !quoted;
    else if (c == QLatin1Char('<') && !quoted) angle = true;
    else if (c == QLatin1Char('>') && !quoted) angle = false;
    else if ((c == QLatin1Char(',') || c == QLatin1Char(';')) && !quoted && !angle) {
      flush();
      continue;
    }
    item += c;
  }
  flush();
  return list;
}

QString FormatMailAddress(const TMailAddress &A) {
  if (A.Name.isEmpty()) return A.Address;
  QString name = A.Name;
  if (name.contains(QRegularExpression(QStringLiteral("[,;<>@\"()\\[\\]:\\\\]")))) {
    // Backslashes go first; otherwise those added before the quotes would be doubled as well.
    name.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
    name = QLatin1Char('"') + name + QLatin1Char('"');
  }
  return name + QLatin1String(" <") + A.Address + QLatin1Char('>');
}

QString FormatAddressList(const TMailAddressList &List) {
  QStringList items;
  for (const TMailAddress &a : List) items << FormatMailAddress(a);
  return items.join(QLatin1String(", "));
}

QByteArray WireAddress(const QString &Address) {
  const int at = int(Address.lastIndexOf(QLatin1Char('@')));
  // Refuses a missing "@" (-1), an empty local part (0) and an empty domain.
  if (at <= 0 || at == Address.size() - 1) RaiseInvalid(Address);
  for (const QChar c : Address)
    if (IsForbiddenInAddress(c)) RaiseInvalid(Address);
  const QString local = Address.left(at);
  for (const QChar c : local)
    if (c.unicode() >= 0x80) RaiseInvalid(Address);
  // toAce returns an empty array for a domain it cannot convert, which is refused like any other
  // bad address.
  const QByteArray domain = QUrl::toAce(Address.mid(at + 1));
  if (domain.isEmpty()) RaiseInvalid(Address);
  return local.toLatin1() + '@' + domain;
}

QByteArray HeaderAddress(const TMailAddress &A) {
  const QByteArray wire = WireAddress(A.Address);
  if (A.Name.trimmed().isEmpty()) return wire;
  return mime::EncodePhrase(A.Name) + " <" + wire + '>';
}
