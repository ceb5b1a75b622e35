#pragma once
// Mail addresses as users type them: "a@example.org", "Name <a@example.org>",
// "\"Doe, Jane\" <jane@example.org>", and comma lists of them.
#include "Exceptions.h"

#include <QByteArray>
#include <QList>
#include <QString>

// A message could not be built: a bad address or header, an unreadable attachment.
BV_DECLARE_ERROR(EMailError, EBvError)

struct TMailAddress {
  QString Name;     // display name, may be empty
  QString Address;  // local part "@" domain

  bool IsEmpty() const { return Name.isEmpty() && Address.isEmpty(); }
  bool operator==(const TMailAddress &O) const { return Name == O.Name && Address == O.Address; }
};
using TMailAddressList = QList<TMailAddress>;

// One address: "Name <addr>", "<addr>" or "addr" (blanks around are dropped,
// quotes around the name too).
TMailAddress ParseMailAddress(const QString &Text);
// A comma (or semicolon) list; commas inside quotes or angle brackets do not
// split; empty items are skipped.
TMailAddressList ParseAddressList(const QString &Text);
// "Name <addr>" (the name quoted when it needs it), or the address alone.
QString FormatMailAddress(const TMailAddress &A);
// The list written back as a comma list.
QString FormatAddressList(const TMailAddressList &List);

// The address as it goes on the wire (MAIL FROM, RCPT TO, headers): ASCII,
// an international domain in its ACE form. Raises EMailError for anything
// that could break the command or header it goes into: blanks, control
// characters, brackets, quotes, a missing "@", a local part beyond ASCII.
QByteArray WireAddress(const QString &Address);
// For a header: the encoded display name and "<addr>", or the address alone.
QByteArray HeaderAddress(const TMailAddress &A);
