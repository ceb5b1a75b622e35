#pragma once
// Private D-Bus daemons and mock services for tests: a dbus-daemon on a socket in
// the test's temporary folder, python3-dbusmock services on it, and a mock
// systemd-logind that records the calls it gets. The real system and session buses
// are never touched: while a bus object lives, the environment variable that the
// code reads (DBUS_SYSTEM_BUS_ADDRESS or DBUS_SESSION_BUS_ADDRESS) points at it.
#include <QDBusMessage>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include "TestEnv.h"

#include <memory>

namespace bvtest {

// One method call that a mock object recorded.
struct MockCall {
  QString method;
  QVariantList args;
};

class PrivateBus {
 public:
  // envVar: "DBUS_SYSTEM_BUS_ADDRESS" or "DBUS_SESSION_BUS_ADDRESS".
  explicit PrivateBus(const char *envVar);
  ~PrivateBus();
  PrivateBus(const PrivateBus &) = delete;
  PrivateBus &operator=(const PrivateBus &) = delete;

  // False when the daemon or a mock could not be started; error() says why.
  bool isRunning() const { return m_error.isEmpty(); }
  QString error() const { return m_error; }
  QString address() const { return m_address; }

  // Starts `python3 -m dbusmock <args>` on this bus and waits until it owns busName.
  bool startMock(const QStringList &args, const QString &busName);

  // A call on this bus from the test (not through the code under test).
  QDBusMessage call(const QString &service, const QString &path, const QString &iface, const QString &method,
                    const QVariantList &args = {});

  // The calls an object of a mock recorded (dbusmock's GetCalls), oldest first.
  QList<MockCall> calls(const QString &service, const QString &path);
  void clearCalls(const QString &service, const QString &path);

  // Adds a method to an object of a mock; code is python run with `args` (and sets `ret`).
  bool addMethod(const QString &service, const QString &path, const QString &iface, const QString &name,
                 const QString &inSig, const QString &outSig, const QString &code);

 private:
  ScopedEnv m_env;  // the bus address variable, pointed at this bus while it lives
  QString m_address;
  QString m_error;
  QString m_connName;
  std::unique_ptr<QProcess> m_daemon;
  QList<QProcess *> m_mocks;
};

// A mock systemd-logind (dbusmock's logind template) on a private system bus.
class MockLogind {
 public:
  // parametersJson: the template's parameters, e.g. {"CanHibernate": "no"}.
  explicit MockLogind(const QString &parametersJson = QString());

  bool isRunning() const { return m_bus.isRunning(); }
  QString error() const { return m_bus.error(); }
  PrivateBus &bus() { return m_bus; }

  static QString managerPath() { return QStringLiteral("/org/freedesktop/login1"); }

  // Adds a session (with its seat and user) and returns its object path.
  QString addSession(const QString &id, quint32 uid, const QString &userName, bool active = true);

  // Makes GetSessionByPID answer with that session (the template lacks the method,
  // so without this the lookup fails as for a process outside every session).
  bool setSessionOfThisProcess(const QString &sessionPath);

  // Adds SetUserLinger, which the template lacks (it sets the user object's
  // Linger property), and a GetUser that answers for a numeric user id.
  bool allowLinger();

  // Makes a process the leader of a session (the template names process 1).
  bool setSessionLeader(const QString &sessionPath, quint32 pid);

  // Lets a manager method fail with the given D-Bus error.
  bool failMethod(const QString &method, const QString &inSig, const QString &errorName, const QString &message);

  // Lets a method of the object at path keep its caller waiting: it answers
  // only after ten minutes, and nothing else meanwhile.
  bool holdMethod(const QString &path, const QString &iface, const QString &method, const QString &inSig);
  // Waits until a held method was called (at most guardMs); true once it was.
  bool waitForHeldCall(int guardMs = kWaitGuardMs) const;

  QList<MockCall> managerCalls() { return m_bus.calls(QStringLiteral("org.freedesktop.login1"), managerPath()); }
  QList<MockCall> sessionCalls(const QString &sessionPath) {
    return m_bus.calls(QStringLiteral("org.freedesktop.login1"), sessionPath);
  }
  // Just the method names of managerCalls().
  QStringList managerCallNames();
  // What acted on the machine: the manager's methods without the questions
  // asked before an action (inhibitors, sessions, users, "Can..."), then, when
  // a session path is given, that session's methods as "session.<name>".
  QStringList machineActions(const QString &sessionPath = QString());

 private:
  PrivateBus m_bus;
  QString m_heldNote;  // written by a held method when it is called
};

}  // namespace bvtest
