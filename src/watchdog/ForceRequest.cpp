#include "ForceRequest.h"
#include "FileNameCodec.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A request line is short; a peer that sends more, or nothing at all for a
// while, is cut off so it cannot hold memory or a connection.
constexpr int MaxLineLength = 64;
constexpr int IdleTimeoutMs = 5000;
constexpr int ProbeTimeoutMs = 1000;

bool IsSocketFile(const QString &Path) {
  struct stat st {};
  return ::lstat(EncodeFileName(Path).constData(), &st) == 0 && S_ISSOCK(st.st_mode);
}

bool PathExists(const QString &Path) {
  struct stat st {};
  return ::lstat(EncodeFileName(Path).constData(), &st) == 0;
}

}  // namespace

QString ForceRequestSocketName() {
  QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (dir.isEmpty() || !QDir::isAbsolutePath(dir) || !QDir(dir).exists()) dir = QDir::tempPath();
  return QDir(dir).filePath(QStringLiteral("BvWatchdogForce-%1").arg(::getuid()));
}

QByteArray ForceRequestLine(TForceRequest Request) {
  switch (Request) {
    case frClear:
      return QByteArrayLiteral("clear");
    case frForce:
      return QByteArrayLiteral("force");
    case frShow:
      return QByteArrayLiteral("show");
  }
  return QByteArray();
}

bool ParseForceRequestLine(const QByteArray &Line, TForceRequest &Request) {
  const QByteArray word = Line.trimmed().toLower();
  for (TForceRequest r : {frClear, frForce, frShow}) {
    if (word == ForceRequestLine(r)) {
      Request = r;
      return true;
    }
  }
  return false;
}

TForceRequestServer::TForceRequestServer(QObject *parent) : QObject(parent) {}

TForceRequestServer::~TForceRequestServer() {
  if (FServer) FServer->close();  // removes the socket file
}

bool TForceRequestServer::IsListening() const { return FServer && FServer->isListening(); }

TForceRequestServer::TListenResult TForceRequestServer::Listen(const QString &SocketName) {
  FError.clear();
  if (IsListening()) return lrListening;
  FName = SocketName.isEmpty() ? ForceRequestSocketName() : SocketName;

  // Two programs starting together must not both take a socket for stale and
  // remove each other's.
  QLockFile lock(FName + QStringLiteral(".lock"));
  lock.setStaleLockTime(10000);
  if (!lock.tryLock(3000)) {
    FError = QStringLiteral("The lock file \"%1\" is held by another program").arg(lock.fileName());
    return lrFailed;
  }

  if (PathExists(FName)) {
    QLocalSocket probe;
    probe.connectToServer(FName);
    if (probe.waitForConnected(ProbeTimeoutMs)) {
      probe.abort();
      return lrRunning;
    }
    // Nobody accepts: what is left is the socket of a killed instance. Any
    // other kind of file is not ours to delete.
    if (!IsSocketFile(FName)) {
      FError = QStringLiteral("\"%1\" exists and is no socket").arg(FName);
      return lrFailed;
    }
    if (!QFile::remove(FName)) {
      FError = QStringLiteral("The stale socket \"%1\" cannot be removed").arg(FName);
      return lrFailed;
    }
  }

  FServer = std::make_unique<QLocalServer>();
  FServer->setSocketOptions(QLocalServer::UserAccessOption);
  if (!FServer->listen(FName)) {
    FError = FServer->errorString();
    FServer.reset();
    return lrFailed;
  }
  connect(FServer.get(), &QLocalServer::newConnection, this, &TForceRequestServer::NewConnection);
  return lrListening;
}

void TForceRequestServer::NewConnection() {
  while (QLocalSocket *socket = FServer->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadRequest(socket); });
    QTimer::singleShot(IdleTimeoutMs, socket, [socket] { socket->abort(); });
    // Bytes may have arrived with the connection already.
    if (socket->bytesAvailable() > 0) ReadRequest(socket);
  }
}

void TForceRequestServer::ReadRequest(QLocalSocket *Socket) {
  if (Socket->property("bvDone").toBool()) {
    Socket->readAll();
    return;
  }
  if (!Socket->canReadLine()) {
    if (Socket->bytesAvailable() > MaxLineLength) {
      Socket->setProperty("bvDone", true);
      Socket->abort();
    }
    return;
  }
  const QByteArray line = Socket->readLine(MaxLineLength + 1);
  Socket->setProperty("bvDone", true);
  TForceRequest request = frClear;
  const bool ok = ParseForceRequestLine(line, request);
  // The receiver may run a modal window of its own; the socket is watched
  // through a guard so that an answer is only written to a live one.
  QPointer<QLocalSocket> guard(Socket);
  if (ok) Q_EMIT Requested(request);
  if (!guard) return;
  guard->write(ok ? QByteArrayLiteral("1\n") : QByteArrayLiteral("0\n"));
  guard->disconnectFromServer();
}

bool SendForceRequest(TForceRequest Request, int TimeoutMs, const QString &SocketName, QString *Error) {
  const QString name = SocketName.isEmpty() ? ForceRequestSocketName() : SocketName;
  QLocalSocket socket;
  auto fail = [&](const QString &Text) {
    if (Error) *Error = Text;
    socket.abort();
    return false;
  };
  socket.connectToServer(name);
  if (!socket.waitForConnected(TimeoutMs)) return fail(socket.errorString());
  socket.write(ForceRequestLine(Request) + '\n');
  if (!socket.waitForBytesWritten(TimeoutMs)) return fail(socket.errorString());
  while (!socket.canReadLine()) {
    if (!socket.waitForReadyRead(TimeoutMs)) {
      if (socket.canReadLine()) break;
      return fail(QStringLiteral("No answer from the running BvWatchdog: %1").arg(socket.errorString()));
    }
  }
  const QByteArray answer = socket.readLine(MaxLineLength).trimmed();
  socket.disconnectFromServer();
  if (answer != "1") return fail(QStringLiteral("The running BvWatchdog refused the request"));
  return true;
}
