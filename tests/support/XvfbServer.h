#pragma once
// A private X server (Xvfb) for one test, on a display it picks itself, that
// keeps its state while clients come and go (no reset), and optionally a
// small window manager on it (evilwm, which keeps the EWMH client list and
// takes _NET_CLOSE_WINDOW requests; or openbox, whose frames have a title
// bar). Both end with the object.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace bvtest {

class XvfbServer {
 public:
  // screen: width x height x depth of its one screen; serverArgs: more
  // options of Xvfb ("-listen tcp", "-extension NAME").
  explicit XvfbServer(bool withWindowManager = false, const QString &windowManager = QStringLiteral("evilwm"),
                      const QString &screen = QStringLiteral("800x600x24"), const QStringList &serverArgs = {});
  ~XvfbServer();
  XvfbServer(const XvfbServer &) = delete;
  XvfbServer &operator=(const XvfbServer &) = delete;

  // ":N"; empty when the server could not be started (error() says why).
  QByteArray display() const { return FDisplay; }
  QString error() const { return FError; }
  // The processes of the server and of the window manager (0 for none).
  qint64 serverPid() const { return FServer.processId(); }
  qint64 windowManagerPid() const { return FWindowManager.processId(); }

 private:
  QProcess FServer;
  QProcess FWindowManager;
  QByteArray FDisplay;
  QString FError;
};

}  // namespace bvtest
