/*
 * Gives an asynchronous QSslSocket blocking calls. Opening, reading, writing and closing start
 * their work and then call WaitUntil, which runs a nested event loop until the condition holds, a
 * deadline passes, the socket fails or Cancel is called. The signal handlers do not throw; they
 * leave FFailed and FRefused behind, which RaiseFailure turns into the exception for the caller.
 * Open comes first, since it creates the socket and starts the session deadline that limits every
 * later wait.
 */
#include "mail/SmtpSocket.h"

#include "GnuGetText.h"
#include "StringFormat.h"
#include "StringUtils.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QSslCipher>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

namespace {

// Bytes the socket buffers from the server; a "line" that fills it is none.
constexpr qint64 ReadBufferBytes = 64 * 1024;
// Bytes that may wait in the socket before Write waits for the server to take them.
constexpr qint64 WriteBacklogBytes = 256 * 1024;
// How long closing waits for the last bytes (QUIT) to leave.
constexpr int CloseWaitMs = 2000;
constexpr int MsPerSecond = 1000;
// Longest single sleep of a wait's timer (QTimer takes an int).
constexpr qint64 MaxTimerMs = 60 * 60 * 1000;

QString CommonName(const QStringList &Names) { return Names.join(QLatin1String(", ")); }

}  // namespace

QString CertificateFingerprint(const QSslCertificate &Cert) {
  if (Cert.isNull()) return {};
  return QString::fromLatin1(Cert.digest(QCryptographicHash::Sha256).toHex(':').toUpper());
}

// Keeps hex digits only, so ab:cd 12 and ABCD12 compare equal however they were typed.
QString NormalizeFingerprint(const QString &Fingerprint) {
  QString out;
  for (const QChar c : Fingerprint)
    if (c.isDigit() || (c.toUpper() >= QLatin1Char('A') && c.toUpper() <= QLatin1Char('F'))) out += c.toUpper();
  return out;
}

TSmtpSocket::TSmtpSocket(const TSmtpSocketSettings &Settings, TSmtpLog *Log, QObject *Parent)
    : QObject(Parent), FSettings(Settings), FLog(Log) {}

TSmtpSocket::~TSmtpSocket() {
  // Aborting may still emit disconnected, whose handler writes to FLog, so the log has to outlive
  // this object.
  if (FSocket) FSocket->abort();
}

// Must run before the handshake starts, because the socket takes its roots and protocol limits
// from this configuration.
void TSmtpSocket::PrepareTls() {
  QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
  conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
  conf.setProtocol(QSsl::TlsV1_2OrLater);
  // Adding roots ends the loading of the system's on demand: take them along.
  if (!FSettings.ExtraRoots.isEmpty())
    conf.setCaCertificates(QSslConfiguration::systemCaCertificates() + FSettings.ExtraRoots);
  FSocket->setSslConfiguration(conf);
}

void TSmtpSocket::OnSslErrors(const QList<QSslError> &Errors) {
  QSslCertificate cert = FSocket->peerCertificate();
  for (const QSslError &e : Errors)
    if (cert.isNull() && !e.certificate().isNull()) cert = e.certificate();
  const QString fingerprint = CertificateFingerprint(cert);
  const QString accepted = NormalizeFingerprint(FSettings.AcceptedFingerprint);
  // The empty test matters: without it an unset fingerprint would equal that of a null
  // certificate, which is empty too.
  if (!accepted.isEmpty() && accepted == NormalizeFingerprint(fingerprint)) {
    if (FLog) FLog->Status(SafeFormat(BvTr("Certificate accepted by its fingerprint %s."), fingerprint));
    // Has to be called while the signal is being handled; afterwards the socket has already
    // dropped the connection.
    FSocket->ignoreSslErrors();
    return;
  }
  // Qt does not support throwing out of a signal handler, so the details wait here for
  // RaiseFailure.
  FRefused = TServerCertificate();
  FRefused.Fingerprint = fingerprint;
  FRefused.Subject = CommonName(cert.subjectInfo(QSslCertificate::CommonName));
  FRefused.Issuer = CommonName(cert.issuerInfo(QSslCertificate::CommonName));
  FRefused.Expires = cert.expiryDate().toString(Qt::ISODate);
  for (const QSslError &e : Errors) FRefused.Errors << e.errorString();
  if (FLog) FLog->Status(BvTr("Certificate refused: ") + FRefused.Errors.join(QLatin1String("; ")));
}

void TSmtpSocket::RaiseFailure() {
  // The order runs from cause to symptom: a cancel or a refused certificate also leaves a closed
  // socket or a socket error, which would give a vaguer message.
  if (FCancelled) {
    if (FLog) FLog->Status(BvTr("Canceled by user"));
    throw ESmtpCancelled(BvTr("Canceled by user"));
  }
  if (!FRefused.IsEmpty())
    throw ESmtpError(SafeFormat(BvTr("The server's certificate was refused: %s"),
                                FRefused.Errors.join(QLatin1String("; "))) +
                     QLatin1Char('\n') + SafeFormat(BvTr("Certificate fingerprint (SHA-256): %s"), FRefused.Fingerprint));
  if (!FSocket) throw ESmtpError(BvTr("Connection closed by the server."));
  switch (FSocket->error()) {
    case QAbstractSocket::HostNotFoundError:
      throw ESmtpError(SafeFormat(BvTr("Server \"%s\" not found."), FHost));
    case QAbstractSocket::ConnectionRefusedError:
      throw ESmtpError(SafeFormat(BvTr("The server %s refused the connection on port %u."), FHost, FPort));
    case QAbstractSocket::RemoteHostClosedError:
    // UnknownSocketError is also what error() returns when none has occurred, so a plain
    // disconnect lands here.
    case QAbstractSocket::UnknownSocketError:
      throw ESmtpError(BvTr("Connection closed by the server."));
    case QAbstractSocket::SslHandshakeFailedError:
      throw ESmtpError(BvTr("The secure connection to the server failed: ") + FSocket->errorString());
    default:
      throw ESmtpError(FSocket->errorString());
  }
}

void TSmtpSocket::Cancel() {
  // Open does not clear the flag, so a cancel before or during it still raises in the next wait.
  FCancelled = true;
  // Aborting wakes the wait; the wait then sees why.
  if (FSocket) FSocket->abort();
}

void TSmtpSocket::WaitUntil(const std::function<bool()> &Ready, QDeadlineTimer Deadline, const QString &TimeoutText) {
  // Whichever comes first: this step's time-out or the end of the session's.
  const bool sessionFirst = FSessionDeadline.deadlineNSecs() < Deadline.deadlineNSecs();
  const QDeadlineTimer deadline = sessionFirst ? FSessionDeadline : Deadline;
  for (;;) {
    if (FCancelled) RaiseFailure();
    // Asked before the failure check, so that a reply already buffered is still read after the
    // server hung up, and Close can wait for the unconnected state without that counting as a
    // failure.
    if (Ready()) return;
    if (FFailed || FSocket->state() == QAbstractSocket::UnconnectedState) RaiseFailure();
    if (deadline.hasExpired()) {
      const QString text = sessionFirst ? SafeFormat(BvTr("The server took too long: the conversation was ended "
                                                          "after %u seconds."),
                                                     FSettings.SessionTimeout / MsPerSecond)
                                        : TimeoutText;
      if (FLog) FLog->Status(text);
      throw ESmtpTimeout(text);
    }
    QEventLoop loop;
    QSslSocket *s = FSocket.get();
    connect(s, &QIODevice::readyRead, &loop, &QEventLoop::quit);
    connect(s, &QIODevice::bytesWritten, &loop, &QEventLoop::quit);
    connect(s, &QAbstractSocket::stateChanged, &loop, &QEventLoop::quit);
    connect(s, &QAbstractSocket::errorOccurred, &loop, &QEventLoop::quit);
    connect(s, &QSslSocket::encrypted, &loop, &QEventLoop::quit);
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // A wait of 2 hours sleeps 1 hour and then tests again; the cap keeps the value within an int.
    timer.start(int(qBound<qint64>(1, deadline.remainingTime(), MaxTimerMs)));
    loop.exec();
  }
}

void TSmtpSocket::Open(const QString &Host, quint16 Port, bool Tls) {
  FHost = Host;
  FPort = Port;
  FFailed = false;
  FRefused = TServerCertificate();
  // At least 1 ms, since QDeadlineTimer takes -1 as no limit at all.
  FSessionDeadline = QDeadlineTimer(qMax(FSettings.SessionTimeout, 1));
  FReplyDeadline = QDeadlineTimer(qMax(FSettings.ReadTimeout, 1));
  FSocket = std::make_unique<QSslSocket>();
  FSocket->setReadBufferSize(ReadBufferBytes);
  connect(FSocket.get(), &QAbstractSocket::errorOccurred, this, [this] { FFailed = true; });
  connect(FSocket.get(), &QSslSocket::sslErrors, this, &TSmtpSocket::OnSslErrors);
  connect(FSocket.get(), &QAbstractSocket::connected, this, [this] {
    if (FLog) FLog->Status(SafeFormat(BvTr("Connected to %s:%u."), FHost, FPort));
    Q_EMIT Connected();
  });
  connect(FSocket.get(), &QAbstractSocket::disconnected, this, [this] {
    if (FLog) FLog->Status(BvTr("Disconnected."));
    Q_EMIT Disconnected();
  });
  connect(FSocket.get(), &QSslSocket::encrypted, this, [this] {
    if (FLog)
      FLog->Status(SafeFormat(BvTr("Secure connection: %s"), FSocket->sessionCipher().protocolString() +
                                                                 QLatin1Char(' ') + FSocket->sessionCipher().name()));
  });
  PrepareTls();
  if (FLog) FLog->Status(SafeFormat(BvTr("Connecting to %s:%u."), Host, Port));
  if (Tls)
    FSocket->connectToHostEncrypted(Host, Port);
  else
    FSocket->connectToHost(Host, Port);
  // ConnectedState is reached before TLS is set up, so the handshake gets a wait and a deadline of
  // its own.
  WaitUntil([this] { return FSocket->state() == QAbstractSocket::ConnectedState; },
            QDeadlineTimer(qMax(FSettings.ConnectTimeout, 1)), BvTr("Connect timed out."));
  if (Tls) WaitUntil([this] { return FSocket->isEncrypted(); }, StepDeadline(), BvTr("Read timed out."));
}

void TSmtpSocket::StartTls() {
  // Bytes that came before the handshake would count as if they came through
  // it: a man in the middle could plant replies that way.
  if (FSocket->bytesAvailable() > 0)
    throw ESmtpError(BvTr("The server sent data before the secure connection started."));
  FSocket->startClientEncryption();
  WaitUntil([this] { return FSocket->isEncrypted(); }, StepDeadline(), BvTr("Read timed out."));
}

// One deadline covers all lines of a reply, so a server cannot stretch it by sending them slowly.
void TSmtpSocket::BeginReply() { FReplyDeadline = StepDeadline(); }

QByteArray TSmtpSocket::ReadLine(int MaxLength) {
  // Ends with a whole line, or with more than MaxLength bytes and no line end. MaxLength must stay
  // below ReadBufferBytes, or the second case could not occur.
  WaitUntil([&] { return FSocket->canReadLine() || FSocket->bytesAvailable() > MaxLength; }, FReplyDeadline,
            BvTr("Read timed out."));
  if (!FSocket->canReadLine()) throw ESmtpError(BvTr("The server sent a line that is too long."));
  QByteArray line = FSocket->readLine();
  if (line.endsWith('\n')) line.chop(1);
  if (line.endsWith('\r')) line.chop(1);
  if (line.size() > MaxLength) throw ESmtpError(BvTr("The server sent a line that is too long."));
  return line;
}

void TSmtpSocket::Write(const QByteArray &Data) {
  if (!IsOpen()) RaiseFailure();
  FSocket->write(Data);
  // Returns with up to 256 KiB still queued, so a finished Write does not mean that the server has
  // the data; later waits send the rest.
  WaitUntil([this] { return FSocket->bytesToWrite() <= WriteBacklogBytes; }, StepDeadline(),
            BvTr("Write timed out."));
}

void TSmtpSocket::Close() {
  if (!FSocket) return;
  if (FSocket->state() != QAbstractSocket::UnconnectedState) {
    FSocket->disconnectFromHost();
    try {
      // Gives queued bytes such as QUIT up to 2 seconds to leave, less if the session ends sooner;
      // abort below drops the rest.
      WaitUntil([this] { return FSocket->state() == QAbstractSocket::UnconnectedState; }, QDeadlineTimer(CloseWaitMs),
                BvTr("Disconnect timed out."));
    } catch (const ESmtpError &) {
      // Gone is gone.
    }
  }
  FSocket->abort();
}

// True during the TLS handshake as well, false before Open.
bool TSmtpSocket::IsOpen() const { return FSocket && FSocket->state() == QAbstractSocket::ConnectedState; }
