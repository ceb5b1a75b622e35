#include "XvfbServer.h"

#include "TestEnv.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>

namespace bvtest {

namespace {

constexpr int kStartTimeoutMs = bvtest::kWaitGuardMs;

// Whether a window manager announces itself on the root window.
bool windowManagerRunning(const QByteArray &display) {
  QProcess xprop;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
  xprop.setProcessEnvironment(env);
  xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
  if (!xprop.waitForFinished(kStartTimeoutMs)) return false;
  return xprop.readAllStandardOutput().contains("window id");
}

}  // namespace

XvfbServer::XvfbServer(bool withWindowManager, const QString &windowManager, const QString &screen,
                       const QStringList &serverArgs) {
  if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
    FError = QStringLiteral("Xvfb is not installed");
    return;
  }
  const QString numberFile = newTempDir(QStringLiteral("xvfb")) + QStringLiteral("/display");
  // Xvfb picks a free display itself and tells its number on descriptor 3.
  // It never starts over (-noreset): by default a server resets whenever its
  // last client leaves, as a look at it by a test or a helper does before
  // the window manager is there or after the test's windows are gone, and a
  // client that connects during the reset (which compiles the keymap again,
  // slowly on a loaded machine) is refused or left hanging.
  FServer.start(QStringLiteral("/bin/sh"),
                QStringList{QStringLiteral("-c"),
                            QStringLiteral("screen=$1; shift; exec Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 "
                                           "\"$screen\" \"$@\" 3>\"$0\""),
                            numberFile, screen} +
                    serverArgs);
  if (!FServer.waitForStarted()) {
    FError = QStringLiteral("Xvfb could not be started");
    return;
  }
  const QDeadlineTimer deadline(kStartTimeoutMs);
  while (!deadline.hasExpired() && FServer.state() == QProcess::Running) {
    QFile f(numberFile);
    if (f.open(QIODevice::ReadOnly)) {
      const QByteArray n = f.readAll().trimmed();
      if (!n.isEmpty() && QByteArray::number(n.toInt()) == n) {
        FDisplay = ":" + n;
        break;
      }
    }
    QThread::msleep(20);
  }
  if (FDisplay.isEmpty()) {
    FError = QStringLiteral("Xvfb did not tell its display");
    return;
  }
  if (!withWindowManager) return;
  if (QStandardPaths::findExecutable(windowManager).isEmpty()) {
    FError = windowManager + QStringLiteral(" is not installed");
    FDisplay.clear();
    return;
  }
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(FDisplay));
  // The window manager's theme and defaults are the system's, not the test's folders.
  env.remove(QStringLiteral("XDG_CONFIG_DIRS"));
  env.remove(QStringLiteral("XDG_DATA_DIRS"));
  FWindowManager.setProcessEnvironment(env);
  // evilwm: the server's built-in font, as the test machine need not have X
  // fonts; openbox: no session manager to talk to.
  FWindowManager.start(windowManager, windowManager == QLatin1String("evilwm")
                                          ? QStringList{QStringLiteral("-fn"), QStringLiteral("fixed")}
                                          : QStringList{QStringLiteral("--sm-disable")});
  FWindowManager.waitForStarted(kStartTimeoutMs);
  const QDeadlineTimer wmDeadline(kStartTimeoutMs);
  // Waiting on the process itself sees it end (and keeps what it said why).
  while (!wmDeadline.hasExpired() && FWindowManager.state() == QProcess::Running && !windowManagerRunning(FDisplay))
    FWindowManager.waitForFinished(50);
  if (FWindowManager.state() != QProcess::Running || !windowManagerRunning(FDisplay)) {
    FError = QStringLiteral("the window manager did not start: ") +
             QString::fromLocal8Bit(FWindowManager.readAllStandardError());
    FDisplay.clear();
  }
}

XvfbServer::~XvfbServer() {
  for (QProcess *p : {&FWindowManager, &FServer}) {
    if (p->state() == QProcess::NotRunning) continue;
    p->terminate();
    if (!p->waitForFinished(10000)) p->kill();
    p->waitForFinished(10000);
  }
}

}  // namespace bvtest
