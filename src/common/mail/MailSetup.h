#pragma once
// Setting up a mail from the settings the mail dialogs keep.
#include "mail/MailAddress.h"

#include <QString>

// The From of a mail. A sender with an "@" is the address, with Name as its
// name. A plain name is the name: its address is the reply address, or, when
// there is none, FallbackSenderAddress.
TMailAddress MailFromAddress(const QString &Sender, const QString &ReplyTo, const QString &UserId,
                             const QString &Name);
// The address of a sender that names none: the SMTP user name when it is an
// address, else the login name at this computer's name.
QString FallbackSenderAddress(const QString &UserId);
// True when the sender names no address and there is no reply address: the
// mail then goes out from FallbackSenderAddress.
bool NeedsFallbackSender(const QString &Sender, const QString &ReplyTo);

// The test mail of the mail dialogs: "Borvane: Mail delivery test on" and
// the date and time, and its one line naming the program and its version.
QString TestMailSubject();
QString TestMailBody();
