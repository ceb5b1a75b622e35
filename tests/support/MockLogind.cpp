/*
 * Runs a dbus-daemon and dbusmock services as child processes and talks to them over one named Qt
 * connection. The PrivateBus constructor writes the daemon's configuration, waits for the printed
 * address, points the environment variable at it and connects; startMock needs that done and
 * returns once the service owns its name. A failure in these steps is kept in m_error, which
 * isRunning tests. MockLogind sits on such a bus: it changes the template by sending python method
 * bodies through addMethod, and the test later reads back what was called.
 */
#include "MockLogind.h"

#include "TestEnv.h"

#include <QAtomicInt>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcessEnvironment>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>

namespace bvtest {

namespace {

// Counted anew for each wait: once for a child to start, and again for it to print its address or
// own its name.
constexpr int kStartTimeoutMs = bvtest::kWaitGuardMs;

// Qt keeps D-Bus connections by name in the whole process, so two buses alive together need
// different names: the first gets bvtest-bus-0, the next bvtest-bus-1.
QString uniqueConnectionName() {
  static QAtomicInt n;
  return QStringLiteral("bvtest-bus-%1").arg(n.fetchAndAddRelaxed(1));
}

// Asks with SIGTERM, and kills only after the guard time. It waits for the end in both cases, so
// that the QProcess can be deleted without a running child. Null or an ended process is fine.
void stopProcess(QProcess *p) {
  if (!p || p->state() == QProcess::NotRunning) return;
  p->terminate();
  if (!p->waitForFinished(bvtest::kWaitGuardMs)) {
    p->kill();
    p->waitForFinished(bvtest::kWaitGuardMs);
  }
}

const QString kMockIface = QStringLiteral("org.freedesktop.DBus.Mock");

// A test that crashes must not leave its bus and mocks running.
void endWithParent(QProcess &p) {
  // This runs in the child between fork and exec, where little more than a plain system call is
  // allowed. The kernel ties the signal to the thread that started the child, so a bus made in a
  // short-lived thread ends with that thread.
  p.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

}  // namespace

PrivateBus::PrivateBus(const char *envVar) : m_env(envVar), m_connName(uniqueConnectionName()) {
  const QString dir = newTempDir(QStringLiteral("bus"));
  const QString socket = dir + QStringLiteral("/socket");
  const QString config = dir + QStringLiteral("/bus.conf");
  // Everything is allowed: only this test's processes can reach the socket.
  writeFile(config, QStringLiteral(
                        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                        "<busconfig>\n"
                        "  <type>custom</type>\n"
                        "  <listen>unix:path=%1</listen>\n"
                        "  <auth>EXTERNAL</auth>\n"
                        "  <policy context=\"default\">\n"
                        "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                        "    <allow eavesdrop=\"true\"/>\n"
                        "    <allow own=\"*\"/>\n"
                        "  </policy>\n"
                        "</busconfig>\n")
                        .arg(socket)
                        .toUtf8());

  m_daemon = std::make_unique<QProcess>();
  m_daemon->setProcessChannelMode(QProcess::SeparateChannels);
  endWithParent(*m_daemon);
  // Without --nofork the daemon would leave its first process, and neither stopProcess nor the
  // parent-death signal would reach it. The address goes to standard output, which is kept apart
  // from the error messages read below.
  m_daemon->start(QStringLiteral("dbus-daemon"), {QStringLiteral("--nofork"), QStringLiteral("--config-file=") + config,
                                                  QStringLiteral("--print-address=1")});
  if (!m_daemon->waitForStarted(kStartTimeoutMs)) {
    m_error = QStringLiteral("dbus-daemon cannot be started: ") + m_daemon->errorString();
    return;
  }
  // The daemon prints its address once it listens.
  QByteArray out;
  const QDeadlineTimer deadline(kStartTimeoutMs);
  // The line may arrive in pieces, so output is gathered until a newline shows up. A daemon that
  // dies ends the loop early; the address is then empty and its error output becomes the reason.
  while (!out.contains('\n') && !deadline.hasExpired() && m_daemon->state() == QProcess::Running) {
    m_daemon->waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())));
    out += m_daemon->readAllStandardOutput();
  }
  m_address = QString::fromUtf8(out).section(QLatin1Char('\n'), 0, 0).trimmed();
  if (m_address.isEmpty()) {
    m_error = QStringLiteral("dbus-daemon printed no address: ") + QString::fromUtf8(m_daemon->readAllStandardError());
    return;
  }
  // Set only now, because the address is known only once the daemon has printed it. The test's own
  // connection takes the address directly and does not depend on the variable.
  m_env.set(m_address.toUtf8());
  QDBusConnection conn = QDBusConnection::connectToBus(m_address, m_connName);
  if (!conn.isConnected()) m_error = QStringLiteral("cannot connect to the private bus: ") + conn.lastError().message();
}

// The mocks are stopped while their daemon still runs, then the daemon. Members are destroyed in
// reverse order after this body, so m_env, declared first, goes last, when the bus has already
// ended.
PrivateBus::~PrivateBus() {
  QDBusConnection::disconnectFromBus(m_connName);
  for (QProcess *p : m_mocks) {
    stopProcess(p);
    delete p;
  }
  stopProcess(m_daemon.get());
}

bool PrivateBus::startMock(const QStringList &args, const QString &busName) {
  if (!isRunning()) return false;
  auto *p = new QProcess;
  // Listed before it is started, so that the destructor also frees a mock that failed to start.
  m_mocks.append(p);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // dbusmock puts template services on the system bus, others on the session bus.
  env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_address);
  env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
  p->setProcessEnvironment(env);
  p->setProcessChannelMode(QProcess::MergedChannels);
  endWithParent(*p);
  p->start(python3(), QStringList{QStringLiteral("-m"), QStringLiteral("dbusmock")} + args);
  if (!p->waitForStarted(kStartTimeoutMs)) {
    m_error = QStringLiteral("python3 -m dbusmock cannot be started: ") + p->errorString();
    return false;
  }
  // Wait until the mock owns its name (or dies).
  const QDeadlineTimer deadline(kStartTimeoutMs);
  while (!deadline.hasExpired()) {
    // Asks the bus itself who owns the name: a started python process may still be importing
    // modules and not yet answer calls.
    const QDBusMessage r = call(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"), {busName});
    if (r.type() == QDBusMessage::ReplyMessage && r.arguments().value(0).toBool()) return true;
    if (p->state() != QProcess::Running) break;
    p->waitForFinished(20);  // returns early only when the mock dies
  }
  // Setting m_error makes isRunning false for the whole bus, so later startMock calls are refused
  // too. The merged channels bring python's traceback into the text.
  m_error = QStringLiteral("dbusmock did not come up: ") + QString::fromUtf8(p->readAll());
  return false;
}

// Blocks for at most 10 seconds and runs no event loop, so an object served by the calling thread
// cannot answer. A timeout or a D-Bus error comes back as a message of another type than
// ReplyMessage, which is why callers look at the type.
QDBusMessage PrivateBus::call(const QString &service, const QString &path, const QString &iface,
                              const QString &method, const QVariantList &args) {
  QDBusMessage msg = QDBusMessage::createMethodCall(service, path, iface, method);
  msg.setArguments(args);
  return QDBusConnection(m_connName).call(msg, QDBus::Block, 10000);
}

// Unpacks an array of structures, each a number, a method name and an array of variants. The list
// is empty both when nothing was recorded and when the question itself failed.
QList<MockCall> PrivateBus::calls(const QString &service, const QString &path) {
  QList<MockCall> result;
  const QDBusMessage r = call(service, path, kMockIface, QStringLiteral("GetCalls"));
  if (r.type() != QDBusMessage::ReplyMessage || r.arguments().isEmpty()) return result;
  // It has to be const: on a non-const QDBusArgument, beginStructure would pick the overload for
  // writing.
  const QDBusArgument arg = r.arguments().at(0).value<QDBusArgument>();
  arg.beginArray();
  while (!arg.atEnd()) {
    MockCall c;
    // Read only to get past it to the method name, since the fields must be taken in order.
    quint64 stamp = 0;
    arg.beginStructure();
    arg >> stamp >> c.method;
    arg.beginArray();
    while (!arg.atEnd()) {
      QDBusVariant v;
      arg >> v;
      c.args.append(v.variant());
    }
    arg.endArray();
    arg.endStructure();
    result.append(c);
  }
  arg.endArray();
  return result;
}

void PrivateBus::clearCalls(const QString &service, const QString &path) {
  call(service, path, kMockIface, QStringLiteral("ClearCalls"));
}

// True only when the mock replied without an error. An empty outSig declares a method that returns
// nothing.
bool PrivateBus::addMethod(const QString &service, const QString &path, const QString &iface, const QString &name,
                           const QString &inSig, const QString &outSig, const QString &code) {
  return call(service, path, kMockIface, QStringLiteral("AddMethod"), {iface, name, inSig, outSig, code}).type() ==
         QDBusMessage::ReplyMessage;
}

// A mock that did not start leaves its reason in the bus, where isRunning and error find it. The
// GetUser body turns user id 1000 into /org/freedesktop/login1/user/1000.
MockLogind::MockLogind(const QString &parametersJson) : m_bus("DBUS_SYSTEM_BUS_ADDRESS") {
  QStringList args{QStringLiteral("--system"), QStringLiteral("--template"), QStringLiteral("logind")};
  if (!parametersJson.isEmpty()) args << QStringLiteral("--parameters") << parametersJson;
  if (!m_bus.startMock(args, QStringLiteral("org.freedesktop.login1"))) return;
  // The template's GetUser adds a number to a text and fails; answer as logind does.
  m_bus.addMethod(QStringLiteral("org.freedesktop.login1"), managerPath(), QStringLiteral("org.freedesktop.login1.Manager"),
                  QStringLiteral("GetUser"), QStringLiteral("u"), QStringLiteral("o"),
                  QStringLiteral("ret = dbus.ObjectPath('/org/freedesktop/login1/user/%d' % args[0])"));
}

// The seat is fixed to seat0. The user id stays a quint32 inside the QVariant, so it travels as an
// unsigned D-Bus number. An empty result means the mock refused the call.
QString MockLogind::addSession(const QString &id, quint32 uid, const QString &userName, bool active) {
  const QDBusMessage r = m_bus.call(QStringLiteral("org.freedesktop.login1"), managerPath(), QStringLiteral("org.freedesktop.DBus.Mock"),
                                    QStringLiteral("AddSession"),
                                    {id, QStringLiteral("seat0"), QVariant::fromValue(uid), userName, active});
  return r.type() == QDBusMessage::ReplyMessage ? r.arguments().value(0).toString() : QString();
}

// The body ignores the process number it is asked about, so every process gets this session. The
// path is put between python quotes as it stands.
bool MockLogind::setSessionOfThisProcess(const QString &sessionPath) {
  return m_bus.addMethod(QStringLiteral("org.freedesktop.login1"), managerPath(),
                         QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("GetSessionByPID"),
                         QStringLiteral("u"), QStringLiteral("o"),
                         QStringLiteral("ret = dbus.ObjectPath('%1')").arg(sessionPath));
}

// SetUserLinger is added only if GetUser could be. For user 1000 it sets Linger on the object
// /org/freedesktop/login1/user/1000, which must exist by then; the third argument is ignored.
bool MockLogind::allowLinger() {
  const QString login1 = QStringLiteral("org.freedesktop.login1");
  const QString manager = QStringLiteral("org.freedesktop.login1.Manager");
  return m_bus.addMethod(login1, managerPath(), manager, QStringLiteral("GetUser"), QStringLiteral("u"),
                         QStringLiteral("o"),
                         QStringLiteral("ret = dbus.ObjectPath('/org/freedesktop/login1/user/%d' % args[0])")) &&
         m_bus.addMethod(login1, managerPath(), manager, QStringLiteral("SetUserLinger"), QStringLiteral("ubb"),
                         QString(),
                         QStringLiteral("objects['/org/freedesktop/login1/user/%d' % args[0]].Set("
                                        "'org.freedesktop.login1.User', 'Linger', dbus.Boolean(args[1]))"));
}

// The number is wrapped twice: Properties.Set wants a D-Bus variant, made by QDBusVariant, and the
// outer QVariant only carries that through the argument list.
bool MockLogind::setSessionLeader(const QString &sessionPath, quint32 pid) {
  const QDBusMessage r = m_bus.call(QStringLiteral("org.freedesktop.login1"), sessionPath,
                                    QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
                                    {QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("Leader"),
                                     QVariant::fromValue(QDBusVariant(QVariant::fromValue(pid)))});
  return r.type() == QDBusMessage::ReplyMessage;
}

// Both texts are filled in by one arg call, so a "%2" inside the message stays as it is. They land
// between single python quotes, so neither may contain one.
bool MockLogind::failMethod(const QString &method, const QString &inSig, const QString &errorName,
                            const QString &message) {
  return m_bus.addMethod(QStringLiteral("org.freedesktop.login1"), managerPath(),
                         QStringLiteral("org.freedesktop.login1.Manager"), method, inSig, QString(),
                         QStringLiteral("raise dbus.exceptions.DBusException('%1', name='%2')").arg(message, errorName));
}

bool MockLogind::holdMethod(const QString &path, const QString &iface, const QString &method, const QString &inSig) {
  // One note serves all held methods of this object: after the first held call waitForHeldCall
  // stays true, whichever method was called.
  if (m_heldNote.isEmpty()) m_heldNote = newTempDir(QStringLiteral("held")) + QStringLiteral("/called");
  // The path as a python string (JSON's quoting fits it); the mock ends with
  // the test (SIGTERM), also while it waits here.
  const QString quoted = QString::fromUtf8(QJsonDocument(QJsonArray{m_heldNote}).toJson(QJsonDocument::Compact));
  // The JSON text is ["/x/called"]; cutting one character at each end leaves the quoted path. The
  // file is made before the sleep, so the test sees the call while its caller still waits.
  return m_bus.addMethod(QStringLiteral("org.freedesktop.login1"), path, iface, method, inSig, QString(),
                         QStringLiteral("import time\nopen(%1, 'w').close()\ntime.sleep(600)")
                             .arg(quoted.mid(1).chopped(1)));
}

// Needs holdMethod first, which chooses the file. The file is looked for once more after the loop,
// so a call that arrives right at the deadline still counts.
bool MockLogind::waitForHeldCall(int guardMs) const {
  const QDeadlineTimer deadline(guardMs);
  while (!QFile::exists(m_heldNote) && !deadline.hasExpired()) QThread::msleep(20);
  return QFile::exists(m_heldNote);
}

QStringList MockLogind::managerCallNames() {
  QStringList names;
  for (const MockCall &c : managerCalls()) names << c.method;
  return names;
}

// With Inhibit, CanPowerOff and PowerOff called on the manager and Lock on the session, this gives
// PowerOff, session.Lock. Manager calls come first whatever the real order, and session calls are
// not filtered. A manager question missing from this list would count as an action.
QStringList MockLogind::machineActions(const QString &sessionPath) {
  static const QStringList questions = {QStringLiteral("ListInhibitors"), QStringLiteral("Inhibit"),
                                        QStringLiteral("GetSessionByPID"), QStringLiteral("GetSession"),
                                        QStringLiteral("GetUser"), QStringLiteral("ListSessions")};
  QStringList names;
  for (const MockCall &c : managerCalls())
    if (!questions.contains(c.method) && !c.method.startsWith(QLatin1String("Can"))) names << c.method;
  if (!sessionPath.isEmpty())
    for (const MockCall &c : sessionCalls(sessionPath)) names << QStringLiteral("session.") + c.method;
  return names;
}

}  // namespace bvtest
