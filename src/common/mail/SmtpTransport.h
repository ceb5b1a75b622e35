#pragma once
// What the SMTP session talks through: lines in, bytes out, TLS on demand.
// The socket transport (SmtpSocket.h) is the real one; TSmtpScriptTransport
// reads the server's side from a buffer, for tests and the fuzzer.
#include "Exceptions.h"

#include <QByteArray>
#include <QString>

// The conversation failed: connection, TLS, time-out or a server reply. The
// message is the user's.
BV_DECLARE_ERROR(ESmtpError, EBvError)
// A time-out in particular (the session then does not wait for QUIT's answer).
BV_DECLARE_ERROR(ESmtpTimeout, ESmtpError)
// The user ended the conversation.
BV_DECLARE_ERROR(ESmtpCancelled, ESmtpError)

class TSmtpTransport {
 public:
  virtual ~TSmtpTransport() = default;
  // Connects; with Tls the handshake follows at once (implicit TLS).
  virtual void Open(const QString &Host, quint16 Port, bool Tls) = 0;
  // Starts TLS on the open connection (after STARTTLS was accepted).
  virtual void StartTls() = 0;
  // A reply begins: its lines together have one read time-out, so a server
  // that trickles them cannot stretch a reply beyond it.
  virtual void BeginReply() {}
  // The next line without its line end. Raises ESmtpError when the
  // connection ends first or the line grows beyond MaxLength bytes, and
  // ESmtpTimeout when nothing comes in time.
  virtual QByteArray ReadLine(int MaxLength) = 0;
  // Hands Data to the connection; returns when the connection has taken it
  // (or most of it), raising like ReadLine.
  virtual void Write(const QByteArray &Data) = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
};

// The server's side comes from a buffer; what the client writes is kept.
class TSmtpScriptTransport : public TSmtpTransport {
 public:
  explicit TSmtpScriptTransport(const QByteArray &ServerBytes) : FInput(ServerBytes) {}
  void Open(const QString &Host, quint16 Port, bool Tls) override;
  void StartTls() override { FTlsStarts++; }
  QByteArray ReadLine(int MaxLength) override;
  void Write(const QByteArray &Data) override;
  void Close() override { FOpen = false; }
  bool IsOpen() const override { return FOpen; }

  const QByteArray &Written() const { return FOutput; }
  int TlsStarts() const { return FTlsStarts; }

 private:
  QByteArray FInput;
  int FPos = 0;
  QByteArray FOutput;
  bool FOpen = false;
  int FTlsStarts = 0;
};
