#pragma once
// A private X server (Xvfb) for one test, on a display it picks itself, and
// optionally a small window manager on it (evilwm, which keeps the EWMH client
// list and takes _NET_CLOSE_WINDOW requests; or openbox, whose frames have a
// title bar). Both end with the object.
#include <QByteArray>
#include <QProcess>
#include <QString>

namespace bvtest {

class XvfbServer {
 public:
  // screen: width x height x depth of its one screen.
  explicit XvfbServer(bool withWindowManager = false, const QString &windowManager = QStringLiteral("evilwm"),
                      const QString &screen = QStringLiteral("800x600x24"));
  ~XvfbServer();
  XvfbServer(const XvfbServer &) = delete;
  XvfbServer &operator=(const XvfbServer &) = delete;

  // ":N"; empty when the server could not be started (error() says why).
  QByteArray display() const { return FDisplay; }
  QString error() const { return FError; }

 private:
  QProcess FServer;
  QProcess FWindowManager;
  QByteArray FDisplay;
  QString FError;
};

}  // namespace bvtest
