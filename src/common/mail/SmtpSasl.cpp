/*
 * Computes the client's answers for one SASL exchange. FStep counts the challenges, so each AUTH
 * attempt needs a fresh object, and a challenge too many is refused.
 */
#include "mail/SmtpSasl.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

TSaslClient::TSaslClient(const QString &Mechanism, const QString &User, const QString &Password)
    : FMechanism(Mechanism), FUser(User.toUtf8()), FPassword(Password.toUtf8()) {}

QByteArray TSaslClient::InitialResponse() const {
  // The leading NUL leaves the authorization identity empty: user u with password p gives
  // AHUAcA==.
  if (FMechanism == QLatin1String("PLAIN")) return ' ' + (QByteArray(1, '\0') + FUser + '\0' + FPassword).toBase64();
  return {};
}

bool TSaslClient::Answer(const QByteArray &Challenge, QByteArray &Response) {
  const int step = FStep++;
  if (FMechanism == QLatin1String("LOGIN")) {
    // The server asks for the user, then the password; what it calls them differs.
    if (step > 1) return false;
    Response = (step == 0 ? FUser : FPassword).toBase64();
    return true;
  }
  const bool sha1 = FMechanism == QLatin1String("CRAM-SHA1");
  if ((sha1 || FMechanism == QLatin1String("CRAM-MD5")) && step == 0) {
    // The password only keys the HMAC over the decoded challenge; what goes out is user name,
    // blank and hex digest, in base64.
    const QByteArray challenge = QByteArray::fromBase64(Challenge);
    const QByteArray digest = QMessageAuthenticationCode::hash(
        challenge, FPassword, sha1 ? QCryptographicHash::Sha1 : QCryptographicHash::Md5);
    Response = (FUser + ' ' + digest.toHex()).toBase64();
    return true;
  }
  return false;
}
