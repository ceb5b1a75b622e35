/*
 * Plays the server's side of a conversation from a buffer: ReadLine moves FPos through FInput and
 * Write collects the client's bytes, and both raise ESmtpError unless Open came first.
 */
#include "mail/SmtpTransport.h"

#include "GnuGetText.h"

void TSmtpScriptTransport::Open(const QString &, quint16, bool Tls) {
  FOpen = true;
  if (Tls) FTlsStarts++;
}

QByteArray TSmtpScriptTransport::ReadLine(int MaxLength) {
  if (!FOpen || FPos >= FInput.size()) throw ESmtpError(BvTr("Connection closed by the server."));
  const int lf = int(FInput.indexOf('\n', FPos));
  const int end = lf < 0 ? int(FInput.size()) : lf;
  // Measured before the CR is removed, so the CR counts: "250 OK\r\n" needs a MaxLength of at
  // least 7.
  if (end - FPos > MaxLength) throw ESmtpError(BvTr("The server sent a line that is too long."));
  if (lf < 0) {
    // A line without its end: the connection closed in the middle of it.
    FPos = int(FInput.size());
    throw ESmtpError(BvTr("Connection closed by the server."));
  }
  QByteArray line = FInput.mid(FPos, end - FPos);
  FPos = end + 1;
  if (line.endsWith('\r')) line.chop(1);
  return line;
}

void TSmtpScriptTransport::Write(const QByteArray &Data) {
  if (!FOpen) throw ESmtpError(BvTr("Connection closed by the server."));
  FOutput += Data;
}
