#pragma once
// The client's side of the SASL mechanisms the mailer speaks: CRAM-SHA1,
// CRAM-MD5, PLAIN and LOGIN. User name and password go as UTF-8, as typed.
#include <QByteArray>
#include <QString>

class TSaslClient {
 public:
  // Most challenges any of the mechanisms answers.
  static constexpr int MaxSteps = 2;

  TSaslClient(const QString &Mechanism, const QString &User, const QString &Password);
  // What follows "AUTH <mechanism>" on the same line: " " and the base64
  // credentials for PLAIN, nothing for the others.
  QByteArray InitialResponse() const;
  // The answer to one challenge (its base64 text from the 334 reply); false
  // when the mechanism has nothing to answer (the exchange is then cancelled).
  bool Answer(const QByteArray &Challenge, QByteArray &Response);

 private:
  QString FMechanism;
  QByteArray FUser;
  QByteArray FPassword;
  int FStep = 0;
};
