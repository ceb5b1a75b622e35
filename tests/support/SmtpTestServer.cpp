/*
 * Runs a python SMTP server as a child process, with certificates made afresh by openssl. The
 * constructor creates the certificates, starts the script and reads one line of JSON that gives a
 * port for each configuration name; a failing step leaves its reason in FError. After that, the
 * methods that return messages, attachments and wire data read files in FOutDir and ask the
 * process nothing.
 */
#include "SmtpTestServer.h"

#include "TestEnv.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSslCertificate>

#include <sys/prctl.h>

#include <csignal>

namespace bvtest {

namespace {

constexpr int StartTimeoutMs = bvtest::kWaitGuardMs;
constexpr int CertDays = 30;

// Runs in dir, so the bare file names used below, such as ca.key, lie in the certificate folder.
RunResult openssl(const QStringList &args, const QString &dir) {
  return run(QStringLiteral("openssl"), args, {}, StartTimeoutMs, dir);
}

}  // namespace

// The CA must come first, as its key signs the two server certificates. Each failing step stores
// openssl's message and ends with false through the comma operator.
bool SmtpTestServer::makeCertificates() {
  const QString days = QString::number(CertDays);
  // With -nodes the keys are not encrypted, so nothing stops to ask for a passphrase.
  const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                       QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
  auto req = [&](const QStringList &extra) {
    return openssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec + extra +
                       QStringList{QStringLiteral("-days"), days},
                   FCertDir);
  };
  RunResult r = req({QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"), QStringLiteral("ca.pem"),
                     QStringLiteral("-subj"), QStringLiteral("/CN=Borvane Test CA")});
  if (r.exitCode != 0) return FError = QString::fromUtf8("openssl (CA): " + r.err), false;
  // Signed by the CA: one for this machine's name, one for another name.
  for (const auto &[name, san] : {std::pair{QStringLiteral("server"), QStringLiteral("DNS:localhost,IP:127.0.0.1")},
                                  std::pair{QStringLiteral("other"), QStringLiteral("DNS:other.example")}}) {
    // The names go into a file for the signing step, because openssl x509 does not take extensions
    // over from the request by default.
    writeFile(FCertDir + QLatin1Char('/') + name + QStringLiteral(".ext"),
              ("basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\nsubjectAltName=" + san + "\n").toUtf8());
    r = openssl(QStringList{QStringLiteral("req")} + ec +
                    QStringList{QStringLiteral("-keyout"), name + QStringLiteral(".key"), QStringLiteral("-out"),
                                name + QStringLiteral(".csr"), QStringLiteral("-subj"), QStringLiteral("/CN=") + name},
                FCertDir);
    if (r.exitCode != 0) return FError = QString::fromUtf8("openssl (request): " + r.err), false;
    r = openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), name + QStringLiteral(".csr"),
                 QStringLiteral("-CA"), QStringLiteral("ca.pem"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                 QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), name + QStringLiteral(".pem"),
                 QStringLiteral("-days"), days, QStringLiteral("-extfile"), name + QStringLiteral(".ext")},
                FCertDir);
    if (r.exitCode != 0) return FError = QString::fromUtf8("openssl (sign): " + r.err), false;
  }
  // Self-signed, for the right name: only an explicit acceptance lets it pass.
  r = req({QStringLiteral("-keyout"), QStringLiteral("self.key"), QStringLiteral("-out"), QStringLiteral("self.pem"),
           QStringLiteral("-subj"), QStringLiteral("/CN=localhost"), QStringLiteral("-addext"),
           QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1")});
  if (r.exitCode != 0) return FError = QString::fromUtf8("openssl (self-signed): " + r.err), false;
  return true;
}

SmtpTestServer::SmtpTestServer() {
  FCertDir = newTempDir(QStringLiteral("smtp-certs"));
  FOutDir = newTempDir(QStringLiteral("smtp-mail"));
  if (!makeCertificates()) return;
  FProcess = std::make_unique<QProcess>();
  FProcess->setProcessChannelMode(QProcess::SeparateChannels);
  FProcess->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
  FProcess->start(python3(), {QStringLiteral(BV_SUPPORT_SOURCE_DIR "/smtp_test_server.py"), FCertDir, FOutDir, user(),
                              password()});
  if (!FProcess->waitForStarted(StartTimeoutMs)) {
    FError = QStringLiteral("python3 cannot be started: ") + FProcess->errorString();
    return;
  }
  QByteArray out;
  QDeadlineTimer deadline(StartTimeoutMs);
  // Ends at the first newline, at the deadline or when the script dies; each wait lasts at least 1
  // ms.
  while (!out.contains('\n') && !deadline.hasExpired() && FProcess->state() == QProcess::Running) {
    FProcess->waitForReadyRead(int(qMax<qint64>(deadline.remainingTime(), 1)));
    out += FProcess->readAllStandardOutput();
  }
  // Only the first line is parsed. Text that is not a JSON object leaves FPorts empty, which
  // counts as a failed start and is reported with all the output.
  FPorts = QJsonDocument::fromJson(out.left(out.indexOf('\n'))).object();
  if (FPorts.isEmpty())
    FError = QStringLiteral("the SMTP test server did not start: ") +
             QString::fromUtf8(out + FProcess->readAllStandardError());
}

// There is no process when the certificates failed. Otherwise its standard input is closed first,
// and it is killed only if it still runs after the guard time.
SmtpTestServer::~SmtpTestServer() {
  if (!FProcess) return;
  FProcess->closeWriteChannel();
  if (!FProcess->waitForFinished(bvtest::kWaitGuardMs)) {
    FProcess->kill();
    FProcess->waitForFinished(bvtest::kWaitGuardMs);
  }
}

// A configuration name that the script did not report gives port 0.
quint16 SmtpTestServer::port(const QString &config) const { return quint16(FPorts.value(config).toInt()); }

// Gives the SHA-256 digest as upper-case pairs with colons, so bytes 0a ff read 0A:FF; empty when
// no certificate could be loaded.
QString SmtpTestServer::fingerprint(const QString &cert) const {
  const QList<QSslCertificate> certs = QSslCertificate::fromPath(FCertDir + QLatin1Char('/') + cert + QStringLiteral(".pem"));
  if (certs.isEmpty()) return {};
  return QString::fromLatin1(certs.first().digest(QCryptographicHash::Sha256).toHex(':').toUpper());
}

// Counts only the .json files, since a message's .eml and attachment files lie in the same folder.
int SmtpTestServer::messageCount() const {
  return int(QDir(FOutDir).entryList({QStringLiteral("*.json")}, QDir::Files).size());
}

QJsonObject SmtpTestServer::message(int index) const {
  return QJsonDocument::fromJson(readFile(FOutDir + QStringLiteral("/%1.json").arg(index))).object();
}

QByteArray SmtpTestServer::rawMessage(int index) const {
  return readFile(FOutDir + QStringLiteral("/%1.eml").arg(index));
}

// Index 2 and part 1 read the file 2.att1.
QByteArray SmtpTestServer::attachment(int index, int part) const {
  return readFile(FOutDir + QStringLiteral("/%1.att%2").arg(index).arg(part));
}

// The file is checked for first, so a configuration without a recording gives an empty array.
QByteArray SmtpTestServer::wire(const QString &config) const {
  const QString name = FOutDir + QStringLiteral("/wire-") + config + QStringLiteral(".bin");
  return QFile::exists(name) ? readFile(name) : QByteArray();
}

}  // namespace bvtest
