/*
 * Turns requests to shut down, sleep, lock or log off into D-Bus calls to logind, and answers
 * questions about this program's login session, the held locks and the screen reader. Functions
 * that work on the session first resolve its object path through findSessionPath and then call
 * that object; power actions go to the manager object after a check for blocking locks. Results
 * pass through fail and succeed, which keep one error text per thread, so SessionErrorText has to
 * be read on the calling thread before its next call here. The list of held lock descriptors is
 * shared by all threads and guarded by a mutex.
 */
#include "Session.h"

#include "BusCall.h"
#include "GnuGetText.h"
#include "StopSignals.h"
#include "StringFormat.h"
#include "StringUtils.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QMutex>

#include <unistd.h>

namespace {

// The screen reader is asked at start-up: an answer that takes longer is no.
constexpr int kScreenReaderAskMs = 1000;

const QString kLogin1 = QStringLiteral("org.freedesktop.login1");
const QString kLogin1Path = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSessionIface = QStringLiteral("org.freedesktop.login1.Session");
const QString kUserIface = QStringLiteral("org.freedesktop.login1.User");

// Questions use the bus helper's short wait; an action may wait for logind to ask
// for a password. A stop signal (StopSignals.h) ends either wait at once: an
// unattended run stopped while its end action waits for logind or the session
// manager ends as stopped, not a minute later as one whose end action failed.
constexpr int kActionTimeoutMs = 60000;

// One text per thread, so a failure on one thread cannot overwrite the reason another thread is
// about to read.
thread_local QString tlsError;

// Returns false so that a caller can store the reason and leave in one statement.
bool fail(const QString &text) {
  tlsError = text;
  return false;
}

// Clears the text as well, so that the reason of an earlier failure is not read after a call that
// worked.
bool succeed() {
  tlsError.clear();
  return true;
}

// The text naming logind is used only when the message mentions login1, because replies of the
// desktop's session managers pass through here too. Other errors give their own message, or the
// error name when the message is empty.
QString replyErrorText(const QDBusMessage &reply) {
  const QString name = reply.errorName();
  if ((name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
       name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")) &&
      reply.errorMessage().contains(QLatin1String("login1")))
    return BvTrRes("The login manager (systemd-logind) is not running");
  return reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
}

// Opens the system bus; on failure sets the error text.
bool openLogind(TBusConnection &bus) {
  if (bus.IsConnected()) return true;
  return fail(BvTrRes("The login manager cannot be reached: %1").arg(bus.ErrorText()));
}

// The name serves twice: as the method that carries out the action, and with "Can" in front as the
// question whether it is possible. So paReboot gives "Reboot" here and "CanReboot" in
// GetPowerCapability. A value outside the enum gives an empty name.
QString methodOf(TPowerAction action) {
  switch (action) {
    case paPowerOff: return QStringLiteral("PowerOff");
    case paReboot: return QStringLiteral("Reboot");
    case paSuspend: return QStringLiteral("Suspend");
    case paHibernate: return QStringLiteral("Hibernate");
    case paHybridSleep: return QStringLiteral("HybridSleep");
  }
  return QString();
}

// Reports a failure through the error parameter and leaves the thread's error text alone, so
// findBlocker can ignore a failure while ListInhibitors passes it on to fail.
bool readInhibitors(TBusConnection &bus, QList<TInhibitor> &list, QString &error) {
  list.clear();
  const QDBusMessage reply = bus.Call(kLogin1, kLogin1Path, kManager, QStringLiteral("ListInhibitors"));
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    error = replyErrorText(reply);
    return false;
  }
  const QDBusArgument arg = reply.arguments().at(0).value<QDBusArgument>();
  // The extraction below reads four strings and two unsigned 32-bit numbers per entry without
  // further checks, so the signature has to match exactly before the array is opened.
  if (arg.currentSignature() != QLatin1String("a(ssssuu)")) {
    error = BvTrRes("Unexpected answer of the login manager");
    return false;
  }
  arg.beginArray();
  while (!arg.atEnd()) {
    TInhibitor i;
    arg.beginStructure();
    arg >> i.What >> i.Who >> i.Why >> i.Mode >> i.Uid >> i.Pid;
    arg.endStructure();
    list.append(i);
  }
  arg.endArray();
  return true;
}

// Finds a blocking lock of another process against the action.
bool findBlocker(TBusConnection &bus, TPowerAction action, TInhibitor &blocker) {
  QList<TInhibitor> list;
  QString error;
  // A logind that cannot list its locks still enforces them itself.
  if (!readInhibitors(bus, list, error)) return false;
  // Locks name a kind of operation, not a single method: power-off and reboot are both held up by
  // "shutdown", the three sleep actions by "sleep".
  const QString what = action == paPowerOff || action == paReboot ? QStringLiteral("shutdown") : QStringLiteral("sleep");
  const quint32 self = static_cast<quint32>(getpid());
  for (const TInhibitor &i : list) {
    // What is split so that whole words are compared: "idle:sleep" blocks a suspend but not a
    // reboot. Locks in "delay" mode are passed over because they only postpone an action, and a
    // lock of this process does not count against its own request.
    if (i.Mode == QLatin1String("block") && i.Pid != self && i.What.split(QLatin1Char(':')).contains(what)) {
      blocker = i;
      return true;
    }
  }
  return false;
}

bool getProperty(TBusConnection &bus, const QString &path, const QString &iface, const QString &name,
                 QVariant &value) {
  return bus.GetProperty(kLogin1, path, iface, name, value);
}

// Finds this program's session; on failure sets the error text.
QString findSessionPath(TBusConnection &bus) {
  if (!openLogind(bus)) return QString();
  // The process id is sent as an unsigned 32-bit value because D-Bus matches argument types
  // strictly and logind expects that type; a plain pid_t would go out as a signed number.
  QString path = ReplyObjectPath(bus.Call(kLogin1, kLogin1Path, kManager, QStringLiteral("GetSessionByPID"),
                                          {QVariant::fromValue(static_cast<quint32>(getpid()))}));
  if (!path.isEmpty()) return path;
  const QString id = qEnvironmentVariable("XDG_SESSION_ID");
  if (!id.isEmpty()) {
    path = ReplyObjectPath(bus.Call(kLogin1, kLogin1Path, kManager, QStringLiteral("GetSession"), {id}));
    if (!path.isEmpty()) return path;
  }
  // Started by a timer or a service: the user's graphical session is meant.
  const QString userPath = ReplyObjectPath(bus.Call(kLogin1, kLogin1Path, kManager, QStringLiteral("GetUser"),
                                                    {QVariant::fromValue(static_cast<quint32>(getuid()))}));
  QVariant display;
  // Display is a structure of session id and object path, which arrives as a QDBusArgument and has
  // to be unpacked by hand in that order.
  if (!userPath.isEmpty() && getProperty(bus, userPath, kUserIface, QStringLiteral("Display"), display) &&
      display.canConvert<QDBusArgument>()) {
    const QDBusArgument arg = display.value<QDBusArgument>();
    QString sessionId;
    QDBusObjectPath sessionPath;
    arg.beginStructure();
    arg >> sessionId >> sessionPath;
    arg.endStructure();
    // logind fills in an empty id and the path "/" when the user has no graphical session, so
    // these values must not be returned as a session.
    if (!sessionId.isEmpty() && sessionPath.path() != QLatin1String("/")) return sessionPath.path();
  }
  // Callers leave on an empty path without calling fail themselves, so the reason has to be set
  // here.
  fail(BvTrRes("No login session was found for this program"));
  return QString();
}

// Calls a method without arguments on this program's own session object; used for "Terminate" and
// "Lock".
bool callSession(const QString &method) {
  TBusConnection bus(SystemBusAddress(), StopSignalFd());
  const QString path = findSessionPath(bus);
  if (path.isEmpty()) return false;
  const QDBusMessage reply = bus.Call(kLogin1, path, kSessionIface, method, {}, kActionTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage) return fail(replyErrorText(reply));
  return succeed();
}

// One session manager to try. The types inside Args decide the D-Bus signature of the call, so an
// unsigned number, a signed number and a boolean are not interchangeable in the table.
struct TDesktopLogout {
  const char *Service;
  const char *Path;
  const char *Iface;
  const char *Method;
  QVariantList Args;
};

// Asks the desktop's session manager to log off without a question. Returns true
// when one answered (Accepted tells whether it agreed), false when there is none.
bool askDesktopToLogOut(bool &accepted, QString &error) {
  const QString address = SessionBusAddress();
  // Without a session bus there is no manager to ask; false then lets LogOffSession go on to
  // logind.
  if (address.isEmpty()) return false;
  TBusConnection bus(address, StopSignalFd());
  if (!bus.IsConnected()) return false;
  const TDesktopLogout managers[] = {
      // GNOME, MATE, Cinnamon: mode 1 = no confirmation dialog, programs may still object.
      {"org.gnome.SessionManager", "/org/gnome/SessionManager", "org.gnome.SessionManager", "Logout",
       {QVariant::fromValue(quint32(1))}},
      // KDE Plasma 6.
      {"org.kde.Shutdown", "/Shutdown", "org.kde.Shutdown", "logout", {}},
      // KDE Plasma 5: no confirmation, log off only, try now.
      {"org.kde.ksmserver", "/KSMServer", "org.kde.KSMServerInterface", "logout", {0, 0, 1}},
      // Xfce: no dialog, let programs save their state.
      {"org.xfce.SessionManager", "/org/xfce/SessionManager", "org.xfce.Session.Manager", "Logout", {false, true}},
  };
  // The managers are tried in table order until one answers. Only an error that means the service
  // is missing moves on to the next row.
  for (const TDesktopLogout &m : managers) {
    const QDBusMessage reply = bus.Call(QString::fromLatin1(m.Service), QString::fromLatin1(m.Path),
                                        QString::fromLatin1(m.Iface), QString::fromLatin1(m.Method), m.Args,
                                        kActionTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage) {
      accepted = true;
      return true;
    }
    // Any other error counts as an answer that the log-off was not agreed to. Returning true with
    // accepted unset keeps LogOffSession from terminating the session in spite of it.
    if (!IsMissingServiceError(reply.errorName())) {
      accepted = false;
      error = replyErrorText(reply);
      return true;
    }
  }
  return false;
}

// Must be held during every use of the list that heldInhibitors returns, since that is a reference
// to the shared object.
QMutex inhibitorMutex;
// Each element keeps one lock alive by keeping its descriptor open. Taking a lock twice adds two
// elements, and both go when the list is cleared.
QList<QDBusUnixFileDescriptor> &heldInhibitors() {
  static QList<QDBusUnixFileDescriptor> list;
  return list;
}

}  // namespace

QString SessionErrorText() { return tlsError; }

// pcUnknown has two sources: a failed question, which leaves an error text, and an answer that is
// not one of the four known words, which leaves the text empty.
TPowerCapability GetPowerCapability(TPowerAction Action) {
  TBusConnection bus(SystemBusAddress(), StopSignalFd());
  if (!openLogind(bus)) return pcUnknown;
  const QDBusMessage reply = bus.Call(kLogin1, kLogin1Path, kManager, QStringLiteral("Can") + methodOf(Action));
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    fail(replyErrorText(reply));
    return pcUnknown;
  }
  // The question itself has worked at this point, so even "no" or "na" leaves no error text.
  succeed();
  const QString answer = reply.arguments().at(0).toString();
  if (answer == QLatin1String("yes")) return pcYes;
  if (answer == QLatin1String("challenge")) return pcChallenge;
  if (answer == QLatin1String("no")) return pcNo;
  if (answer == QLatin1String("na")) return pcNotAvailable;
  return pcUnknown;
}

// Force is not sent to logind; it only skips the check for blocking locks made here. Interactive
// is the single argument of the logind method.
bool RequestPowerAction(TPowerAction Action, bool Interactive, bool Force) {
  TBusConnection bus(SystemBusAddress(), StopSignalFd());
  if (!openLogind(bus)) return false;
  TInhibitor blocker;
  if (!Force && findBlocker(bus, Action, blocker))
    return fail(BvTrRes("Blocked by \"%1\": %2").arg(blocker.Who, blocker.Why));
  const QDBusMessage reply = bus.Call(kLogin1, kLogin1Path, kManager, methodOf(Action), {Interactive},
                                      kActionTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage) return fail(replyErrorText(reply));
  return succeed();
}

bool LogOffSession(bool Force) {
  if (!Force) {
    bool accepted = false;
    QString error;
    // Once a manager has answered, its answer is final: a refusal is returned as a failure.
    // Terminate below is reached only with Force or when no manager was found.
    if (askDesktopToLogOut(accepted, error)) return accepted ? succeed() : fail(error);
  }
  return callSession(QStringLiteral("Terminate"));
}

bool LockSession() { return callSession(QStringLiteral("Lock")); }

// Four of the modes end in the same power-off request. A value outside the enum matches no case
// and reaches the failure after the switch.
bool ExecuteDownMode(TDownMode Mode, bool Force, bool Interactive) {
  switch (Mode) {
    case dmNone: return succeed();
    case dmLogOff: return LogOffSession(Force);
    case dmRestart: return RequestPowerAction(paReboot, Interactive, Force);
    case dmPowerOff:
    case dmShutdown:
    case dmIdleOff:
    case dmHybridShutdown: return RequestPowerAction(paPowerOff, Interactive, Force);
  }
  return fail(BvTrRes("Unknown end action"));
}

bool ExecuteSuspendMode(TSuspendMode Mode, bool Force, bool Interactive) {
  switch (Mode) {
    case smNone: return succeed();
    case smStandby: return RequestPowerAction(paSuspend, Interactive, Force);
    case smHibernate: return RequestPowerAction(paHibernate, Interactive, Force);
  }
  return fail(BvTrRes("Unknown end action"));
}

QString GetCurrentSessionPath() {
  TBusConnection bus(SystemBusAddress(), StopSignalFd());
  const QString path = findSessionPath(bus);
  // findSessionPath sets the error text only when it fails, so a success has to clear the older
  // text here.
  if (!path.isEmpty()) succeed();
  return path;
}

QString GetSessionClass() {
  TBusConnection bus(SystemBusAddress(), StopSignalFd());
  const QString path = findSessionPath(bus);
  if (path.isEmpty()) return QString();
  QVariant value;
  // A session was found but the property could not be read: the result is empty as for a missing
  // session, and only the error text tells the two apart.
  if (!getProperty(bus, path, kSessionIface, QStringLiteral("Class"), value)) {
    fail(BvTrRes("The login manager does not tell the class of the session"));
    return QString();
  }
  succeed();
  return value.toString();
}

qint64 GetSessionLeader() {
  TBusConnection bus(SystemBusAddress(), StopSignalFd());
  const QString path = findSessionPath(bus);
  if (path.isEmpty()) return 0;
  QVariant value;
  if (!getProperty(bus, path, kSessionIface, QStringLiteral("Leader"), value)) {
    fail(BvTrRes("The login manager does not tell the leader of the session"));
    return 0;
  }
  succeed();
  // The property is an unsigned 32-bit number; the wider signed type holds its whole range and
  // leaves 0 to mean that no leader is known.
  return qint64(value.toUInt());
}

bool ListInhibitors(QList<TInhibitor> &Inhibitors) {
  // Cleared before the bus is opened, so the caller does not keep old entries when the connection
  // fails and readInhibitors is never reached.
  Inhibitors.clear();
  TBusConnection bus(SystemBusAddress(), StopSignalFd());
  if (!openLogind(bus)) return false;
  QString error;
  if (!readInhibitors(bus, Inhibitors, error)) return fail(error);
  return succeed();
}

bool TakeShutdownInhibitor(const QString &Who, const QString &Why) {
  TBusConnection bus(SystemBusAddress(), StopSignalFd());
  if (!openLogind(bus)) return false;
  // The descriptor in the reply is the lock itself, so a bus that cannot carry descriptors is
  // ruled out before logind is asked.
  if (!bus.CanPassFileDescriptors()) return fail(BvTrRes("The bus cannot pass the lock to this program"));
  const QDBusMessage reply = bus.Call(kLogin1, kLogin1Path, kManager, QStringLiteral("Inhibit"),
                                      {QStringLiteral("shutdown"), Who, Why, QStringLiteral("block")});
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return fail(replyErrorText(reply));
  const QDBusUnixFileDescriptor fd = reply.arguments().at(0).value<QDBusUnixFileDescriptor>();
  if (!fd.isValid()) return fail(BvTrRes("Unexpected answer of the login manager"));
  // Taken only after the bus call, so a slow logind does not hold up another thread that is
  // releasing its locks.
  QMutexLocker lock(&inhibitorMutex);
  // The stored copy keeps the descriptor open after the reply and the connection are gone; without
  // it the lock would end when this function returns.
  heldInhibitors().append(fd);
  return succeed();
}

void ReleaseShutdownInhibitors() {
  QMutexLocker lock(&inhibitorMutex);
  // Closing the last copy of the descriptor ends the lock.
  heldInhibitors().clear();
}

// Down takes precedence and Suspend is then ignored, even if the first action fails: dmRestart
// with smHibernate only restarts. The shutdown side is forced, while the suspend side is not, so
// another program's blocking lock can stop it. Neither lets logind ask for a password.
QString RunEndActionUnattended(TDownMode Down, TSuspendMode Suspend) {
  if (Down != dmNone) {
    if (ExecuteDownMode(Down, true, false)) return QString();
    return SafeFormat(BvTrRes("Error on shutting down or logging off!\r\n%s"), SessionErrorText());
  }
  if (Suspend == smNone || ExecuteSuspendMode(Suspend, false, false)) return QString();
  return SafeFormat(BvTrRes("Error on suspending system!\r\n%s"), SessionErrorText());
}

// ---- the system helpers' names for power and the screen reader ---------------

bool SuspendSystem(bool Hibernate, bool ForceCritical, bool DisableWakeEvent) {
  Q_UNUSED(DisableWakeEvent)
  return ExecuteSuspendMode(Hibernate ? smHibernate : smStandby, ForceCritical, false);
}

bool ClearShutdownBlockReason(quintptr Wnd) {
  Q_UNUSED(Wnd)
  ReleaseShutdownInhibitors();
  // True also when no lock was held, as there is nothing here that can fail.
  return true;
}

// Leaves the thread's error text untouched, so false can mean either that no reader is active or
// that the question could not be answered.
bool IsScreenReaderActive() {
  const QString address = SessionBusAddress();
  if (address.isEmpty()) return false;
  TBusConnection bus(address);
  if (!bus.IsConnected()) return false;
  QVariant value;
  if (!bus.GetProperty(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                       QStringLiteral("org.a11y.Status"), QStringLiteral("ScreenReaderEnabled"), value, kScreenReaderAskMs))
    return false;
  return value.toBool();
}
