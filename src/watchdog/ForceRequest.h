#pragma once
// The request "BvWatchdogForce": another program (or a second start of
// BvWatchdog) asks the running BvWatchdog for an immediate backup, clears
// such a request, or asks it to show its window.
//
// The running program listens on a local socket of its user, in
// $XDG_RUNTIME_DIR (else the temporary folder), named "BvWatchdogForce-" +
// the user id, readable and writable by the user only. The protocol is one
// line per connection, "force", "clear" or "show", answered by the line "1"
// once the request was handled ("0" for a line that is no request). So any
// program can send it, e.g. `printf 'force\n' | socat - UNIX-CONNECT:<socket>`.
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLocalSocket;

enum TForceRequest {
  frClear = 0,  // a pending request for an immediate backup is dropped
  frForce = 1,  // an immediate backup is requested
  frShow = 2,   // the window is shown and brought to the front
};

// Full path of the socket of the current user.
QString ForceRequestSocketName();

// The line of a request on the wire (without line end), and back; false for
// a line that is no request.
QByteArray ForceRequestLine(TForceRequest Request);
bool ParseForceRequestLine(const QByteArray &Line, TForceRequest &Request);

class TForceRequestServer : public QObject {
  Q_OBJECT
 public:
  enum TListenResult {
    lrListening,  // this program receives the requests now
    lrRunning,    // another instance listens: hand the request over to it
    lrFailed,     // no socket (ErrorText says why): the program runs without
  };

  explicit TForceRequestServer(QObject *parent = nullptr);
  ~TForceRequestServer() override;

  // Starts listening on SocketName (empty: ForceRequestSocketName()). A
  // socket file left behind by a killed instance is removed, but only when
  // connecting to it fails and it is a socket; one that accepts belongs to a
  // running instance (lrRunning). Start-ups at the same moment are kept in
  // order by a lock file beside the socket.
  TListenResult Listen(const QString &SocketName = QString());
  bool IsListening() const;
  QString SocketName() const { return FName; }
  QString ErrorText() const { return FError; }

 Q_SIGNALS:
  // Emitted on the main thread for every request received, before the
  // answer goes back to the sender.
  void Requested(int Request);

 private:
  void NewConnection();
  void ReadRequest(QLocalSocket *Socket);

  std::unique_ptr<QLocalServer> FServer;
  QString FName;
  QString FError;
};

// Hands Request to the instance listening on SocketName (empty: the
// default) and waits at most TimeoutMs for its answer. True when it was
// received and handled; Error says why not otherwise.
bool SendForceRequest(TForceRequest Request, int TimeoutMs = 5000, const QString &SocketName = QString(),
                      QString *Error = nullptr);
