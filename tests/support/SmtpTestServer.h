#pragma once
// Local SMTP servers for the mailer's tests: one python process (aiosmtpd,
// tests/support/smtp_test_server.py) with a server per configuration on free
// ports of 127.0.0.1, certificates made by openssl in the test's temporary
// folder. Start it once per test suite: it serves every test of it.
//
// Configurations: "plain" (every SASL mechanism, no TLS), "only_<MECH>" (one
// mechanism), "refuse_cram" (the CRAM mechanisms always refuse), "stall" (never
// answers the end of DATA), "starttls", "starttls_required", "implicit" (TLS
// from the start), "implicit_other" (certificate for another name),
// "implicit_self" (self-signed), "trickle" (every line of a reply comes a
// little later than the one before, and its EHLO reply is long), "silent"
// (takes the connection and never answers). Recipients starting with
// "refused" are refused.
#include <QJsonObject>
#include <QProcess>
#include <QString>

#include <memory>

namespace bvtest {

class SmtpTestServer {
 public:
  static QString user() { return QStringLiteral("mailer"); }
  // Beyond ASCII, with characters that base64 and URL forms would change.
  static QString password() { return QStringLiteral("Pä55:wörd/€+x"); }

  SmtpTestServer();
  ~SmtpTestServer();
  SmtpTestServer(const SmtpTestServer &) = delete;
  SmtpTestServer &operator=(const SmtpTestServer &) = delete;

  bool isRunning() const { return FError.isEmpty(); }
  QString error() const { return FError; }
  quint16 port(const QString &config) const;
  // The test CA's certificate (PEM), which signed "implicit" and the STARTTLS servers.
  QString caFile() const { return FCertDir + QStringLiteral("/ca.pem"); }
  // The SHA-256 fingerprint ("AB:CD:...") of a configuration's certificate:
  // "server", "other" or "self".
  QString fingerprint(const QString &cert) const;

  // Mails received so far.
  int messageCount() const;
  // What python's email package read from mail number index (from 0), its
  // raw bytes and its attachments' decoded bytes.
  QJsonObject message(int index) const;
  QByteArray rawMessage(int index) const;
  QByteArray attachment(int index, int part) const;
  // Every byte a configuration without TLS from the start received so far
  // (before STARTTLS only), from all connections.
  QByteArray wire(const QString &config) const;

 private:
  bool makeCertificates();

  QString FCertDir;
  QString FOutDir;
  QString FError;
  QJsonObject FPorts;
  std::unique_ptr<QProcess> FProcess;
};

}  // namespace bvtest
