#pragma once
// The SMTP session's connection: a QSslSocket driven on the calling thread.
// Every wait runs a local event loop that ends on the socket's signals or the
// time-out, so the caller's windows keep working while a mail goes out and
// nothing ever sleeps.
//
// The server's certificate is checked against the system's trust store (plus
// any roots the caller adds) and the host name. One that fails is taken only
// when its SHA-256 fingerprint is the one the user accepted explicitly.
#include "mail/SmtpLog.h"
#include "mail/SmtpTransport.h"

#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslError>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QSslSocket;

// The certificate of a server that was refused, for asking the user.
struct TServerCertificate {
  QString Fingerprint;  // SHA-256, "AB:CD:..."
  QString Subject;      // common name of the subject
  QString Issuer;       // common name of the issuer
  QString Expires;      // ISO date
  QStringList Errors;   // why it was not trusted

  bool IsEmpty() const { return Fingerprint.isEmpty(); }
};

// "AB:CD:..." of a certificate, and a fingerprint as the user or a file gives
// it reduced to comparable form (hex digits in upper case).
QString CertificateFingerprint(const QSslCertificate &Cert);
QString NormalizeFingerprint(const QString &Fingerprint);

struct TSmtpSocketSettings {
  int ConnectTimeout = 30000;  // ms, for the connection
  int ReadTimeout = 30000;     // ms, for every whole reply, TLS handshake and write
  // ms from the connection on: the whole conversation ends within it, however
  // slowly a server answers each step.
  int SessionTimeout = 300000;
  QList<QSslCertificate> ExtraRoots;
  QString AcceptedFingerprint;  // any form NormalizeFingerprint reads
};

class TSmtpSocket : public QObject, public TSmtpTransport {
  Q_OBJECT
 public:
  TSmtpSocket(const TSmtpSocketSettings &Settings, TSmtpLog *Log, QObject *Parent = nullptr);
  ~TSmtpSocket() override;

  void Open(const QString &Host, quint16 Port, bool Tls) override;
  void StartTls() override;
  void BeginReply() override;
  QByteArray ReadLine(int MaxLength) override;
  void Write(const QByteArray &Data) override;
  void Close() override;
  bool IsOpen() const override;

  // Set when the last failure was a refused certificate.
  const TServerCertificate &RefusedCertificate() const { return FRefused; }
  // Ends the conversation at once, from a handler that runs while it waits
  // (or before it starts): the wait raises ESmtpCancelled.
  void Cancel();

 Q_SIGNALS:
  void Connected();
  void Disconnected();

 private:
  void PrepareTls();
  void OnSslErrors(const QList<QSslError> &Errors);
  // Runs the event loop until Ready() holds; raises on a socket failure, on
  // Cancel, or when Deadline passes first (ESmtpTimeout with TimeoutText) or
  // the session's deadline does.
  void WaitUntil(const std::function<bool()> &Ready, QDeadlineTimer Deadline, const QString &TimeoutText);
  // Raises what ended the connection: Cancel, a refused certificate, the socket's error.
  [[noreturn]] void RaiseFailure();
  // The time-out of one step (a reply, the TLS handshake, a write) from now.
  QDeadlineTimer StepDeadline() const { return QDeadlineTimer(qMax(FSettings.ReadTimeout, 1)); }

  TSmtpSocketSettings FSettings;
  TSmtpLog *FLog;
  std::unique_ptr<QSslSocket> FSocket;
  QString FHost;
  quint16 FPort = 0;
  TServerCertificate FRefused;
  bool FFailed = false;
  bool FCancelled = false;
  QDeadlineTimer FSessionDeadline{QDeadlineTimer::Forever};
  QDeadlineTimer FReplyDeadline{QDeadlineTimer::Forever};
};
