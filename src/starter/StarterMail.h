#pragma once
// BvStarter's error report: the run log of an unattended run with errors,
// mailed through the suite's SMTP mailer with the program's own mail
// settings ([Mail] of BvStarter.ini). The mailer's checks apply as to every
// mail of the suite: the server's certificate is verified (or the one the
// user trusted by its fingerprint), and its conversation log never shows the
// credentials.
#include "MailData.h"

#include <QString>
#include <QStringList>

class TmMailer;

// The From name of BvStarter's mails whose sender is an address.
inline const QString StarterSenderName = QStringLiteral("BvStarter");

// The first line of the report: the report's title, the count of errors
// ("1 error", "3 errors") and a colon.
QString ErrorReportHeading(int ErrCount);

// The body's lines: the heading, an empty line, the run log. Every text of
// Secrets (the stored and typed passwords) is replaced by "****" wherever it
// appears, so a password that found its way into a log line (a group or file
// named like it) never leaves the computer; texts shorter than three
// characters cannot be told from ordinary words and are left.
QStringList ErrorReportBody(const QStringList &LogList, int ErrCount, const QStringList &Secrets);

// Sets up the mailer for the report: server, account, security and trusted
// certificate from MailData, the subject (MailData's, else "BvStarter error
// report"), the sender (a plain name goes with the reply address, without one
// with the address MailSetup.h's FallbackSenderAddress gives; an address is
// sent as "BvStarter"), the program as User-Agent, the body, and the
// conversation log BvSmtp.log in the suite's log folder, written only with
// MailData.WriteLog.
void PrepareErrorMail(TmMailer &Mailer, const MailDlg::TMailData &MailData, const QStringList &Body);

// The mailer's errors of the last sending as one line each.
QStringList MailErrorTexts(const TmMailer &Mailer);
