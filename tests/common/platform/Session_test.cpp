/*
 * Drives the session, power and screen reader functions against mock D-Bus services and checks two
 * things: what a function returns and which calls the mocks recorded. Tests on the fixture start a
 * MockLogind first, while the plain ones begin with dead bus addresses or open a private bus of
 * their own. The usual path is to prepare the mock, clear its record, call the function under
 * test, then compare the recorded calls and SessionErrorText(). That text is state shared between
 * the functions: a failure fills it and a later success empties it, so the order of calls within a
 * test matters.
 */
#include "platform/Session.h"

#include "MockLogind.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QThread>

#include <unistd.h>

using bvtest::MockCall;
using bvtest::MockLogind;
using bvtest::PrivateBus;

namespace {

// Bus name of the login manager. The mock owns it on its own bus, so it serves both for clearing
// the record and for calling the mock directly.
const QString kLogin1 = QStringLiteral("org.freedesktop.login1");

// The calls that act on the machine, without the questions asked before.
QStringList actionsOf(const QList<MockCall> &calls) {
  // A question that is not listed here counts as an action and breaks the comparisons that expect
  // an exact list. With the record ListInhibitors, PowerOff the result is just PowerOff.
  static const QStringList questions = {QStringLiteral("ListInhibitors"), QStringLiteral("Inhibit"),
                                        QStringLiteral("GetSessionByPID"), QStringLiteral("GetSession"),
                                        QStringLiteral("GetUser")};
  // Order and repeats are kept, so comparing the list also shows an action that was sent twice or
  // in the wrong order.
  QStringList names;
  for (const MockCall &c : calls)
    if (!questions.contains(c.method)) names << c.method;
  return names;
}

// Joins the method names with commas, so one comparison checks names, count and order together, as
// in "Lock,Terminate". No calls give an empty string, which compares equal to QString().
QString methodsOf(const QList<MockCall> &calls) {
  QStringList names;
  for (const MockCall &c : calls) names << c.method;
  return names.join(QLatin1Char(','));
}

// Gives each test a fresh mock login manager. No session exists at first: a test that needs one
// adds it through ownSession() or logind->addSession(), and that choice decides by which route the
// code under test can find it.
class SessionWithLogind : public ::testing::Test {
 protected:
  void SetUp() override {
    // parameters() is virtual and is called here, not in a constructor, because a constructor of
    // this class would not reach the override of a derived fixture.
    logind = std::make_unique<MockLogind>(parameters());
    // A fatal failure in SetUp makes gtest skip the test body, so the tests can use logind without
    // checking it again.
    ASSERT_TRUE(logind->isRunning()) << logind->error().toStdString();
  }
  // Settings for the mock at its start. A derived fixture overrides this with JSON text to change
  // logind's answers; the default passes none.
  virtual QString parameters() const { return QString(); }
  // A session of this user that GetSessionByPID reports for this process.
  QString ownSession() {
    // The checks in this helper are EXPECT and not ASSERT because ASSERT returns without a value
    // and so compiles only in void functions.
    const QString path = logind->addSession(QStringLiteral("c1"), getuid(), QStringLiteral("anna"));
    EXPECT_FALSE(path.isEmpty());
    EXPECT_TRUE(logind->setSessionOfThisProcess(path));
    return path;
  }
  // The session is found from this process, not from the test runner's environment.
  bvtest::ScopedEnv sessionId{"XDG_SESSION_ID", std::nullopt};
  // Null until SetUp has run. It is declared after sessionId, so the mock is destroyed before the
  // environment guard.
  std::unique_ptr<MockLogind> logind;
};

}  // namespace

TEST(SessionNoBus, EverythingFailsAtOnceWithAReason) {
  // The test main points both buses at sockets that do not exist.
  EXPECT_FALSE(RequestPowerAction(paPowerOff, false, true));
  // A bus that cannot be reached and a bus without a login manager give different texts; the next
  // test checks the second one.
  EXPECT_TRUE(SessionErrorText().contains(QStringLiteral("cannot be reached"))) << SessionErrorText().toStdString();
  EXPECT_FALSE(ExecuteDownMode(dmShutdown));
  EXPECT_FALSE(ExecuteSuspendMode(smHibernate));
  EXPECT_FALSE(LogOffSession(false));
  EXPECT_FALSE(LogOffSession(true));
  EXPECT_FALSE(LockSession());
  EXPECT_FALSE(SessionErrorText().isEmpty());
  // Without an answer the capability is unknown, which is kept apart from pcNo, the answer of a
  // logind that refuses.
  EXPECT_EQ(GetPowerCapability(paSuspend), pcUnknown);
  QList<TInhibitor> list;
  EXPECT_FALSE(ListInhibitors(list));
  EXPECT_FALSE(TakeShutdownInhibitor(QStringLiteral("x"), QStringLiteral("y")));
  // The queries that return text have no separate failure result: an empty string stands for "not
  // found".
  EXPECT_EQ(GetSessionClass(), QString());
  EXPECT_EQ(GetCurrentSessionPath(), QString());
  // Nothing to do is no failure, and clears the last error.
  EXPECT_TRUE(ExecuteDownMode(dmNone));
  EXPECT_TRUE(ExecuteSuspendMode(smNone));
  EXPECT_EQ(SessionErrorText(), QString());
}

TEST(SessionNoBus, BusWithoutLoginManager) {
  // The bus itself runs, but nothing on it owns the logind name, so connecting works and only the
  // call to the service can fail.
  PrivateBus bus("DBUS_SYSTEM_BUS_ADDRESS");
  ASSERT_TRUE(bus.isRunning()) << bus.error().toStdString();
  EXPECT_FALSE(RequestPowerAction(paReboot, false, true));
  EXPECT_TRUE(SessionErrorText().contains(QStringLiteral("not running"))) << SessionErrorText().toStdString();
  EXPECT_FALSE(LockSession());
}

TEST_F(SessionWithLogind, PowerActionsCallLogindWithTheInteractiveFlag) {
  // Pairs an action with the logind method it must reach. All five are run both with and without
  // the interactive flag, ten passes in total.
  const struct {
    TPowerAction action;
    const char *method;
  } cases[] = {{paPowerOff, "PowerOff"}, {paReboot, "Reboot"}, {paSuspend, "Suspend"},
               {paHibernate, "Hibernate"}, {paHybridSleep, "HybridSleep"}};
  for (const auto &c : cases) {
    for (bool interactive : {false, true}) {
      SCOPED_TRACE(std::string(c.method) + (interactive ? " interactive" : ""));
      // The mock keeps recording across passes. Without this the second pass would find two calls
      // and fail the size check below.
      logind->bus().clearCalls(kLogin1, MockLogind::managerPath());
      EXPECT_TRUE(RequestPowerAction(c.action, interactive, true)) << SessionErrorText().toStdString();
      EXPECT_EQ(SessionErrorText(), QString());
      const QList<MockCall> calls = logind->managerCalls();
      // Forced: no question about locks first.
      ASSERT_EQ(calls.size(), 1) << methodsOf(calls).toStdString();
      EXPECT_EQ(calls[0].method, QLatin1String(c.method));
      // Checked before args[0] is read, since indexing an empty list is out of range.
      ASSERT_EQ(calls[0].args.size(), 1);
      // logind's power methods take one boolean that says whether the user may be asked to
      // authenticate. The flag must arrive there unchanged.
      EXPECT_EQ(calls[0].args[0].toBool(), interactive);
    }
  }
}

TEST_F(SessionWithLogind, EndActionsMapOntoLogind) {
  // Four of the five modes end in the same PowerOff call; only dmRestart differs.
  const struct {
    TDownMode mode;
    const char *method;
  } downs[] = {{dmPowerOff, "PowerOff"}, {dmShutdown, "PowerOff"}, {dmIdleOff, "PowerOff"},
               {dmHybridShutdown, "PowerOff"}, {dmRestart, "Reboot"}};
  for (const auto &c : downs) {
    SCOPED_TRACE(c.mode);
    logind->bus().clearCalls(kLogin1, MockLogind::managerPath());
    EXPECT_TRUE(ExecuteDownMode(c.mode)) << SessionErrorText().toStdString();
    // The mode is run without the force argument, so questions may come before the action.
    // actionsOf() drops them and leaves the one call that counts.
    EXPECT_EQ(actionsOf(logind->managerCalls()), QStringList{QLatin1String(c.method)});
    // Unattended end actions never wait for a password dialog.
    EXPECT_FALSE(logind->managerCalls().constLast().args.value(0).toBool());
  }
  // Cleared once for both suspend modes, so the list below holds the two actions in the order they
  // were requested.
  logind->bus().clearCalls(kLogin1, MockLogind::managerPath());
  EXPECT_TRUE(ExecuteSuspendMode(smStandby));
  EXPECT_TRUE(ExecuteSuspendMode(smHibernate));
  EXPECT_EQ(actionsOf(logind->managerCalls()), (QStringList{QStringLiteral("Suspend"), QStringLiteral("Hibernate")}));
}

TEST_F(SessionWithLogind, RefusalOfLogindIsReportedWithItsText) {
  // Makes the mock answer Hibernate, with its boolean argument, by a D-Bus error of this name and
  // text.
  ASSERT_TRUE(logind->failMethod(QStringLiteral("Hibernate"), QStringLiteral("b"),
                                 QStringLiteral("org.freedesktop.login1.SleepVerbNotSupported"),
                                 QStringLiteral("Not enough suitable swap space for hibernation available")));
  EXPECT_FALSE(ExecuteSuspendMode(smHibernate));
  // The caller gets the message of the D-Bus error word for word, not the error name.
  EXPECT_EQ(SessionErrorText(), QStringLiteral("Not enough suitable swap space for hibernation available"));
  // The next success clears it.
  EXPECT_TRUE(ExecuteSuspendMode(smStandby));
  EXPECT_EQ(SessionErrorText(), QString());
}

// The same fixture with a logind that does not allow everything. Only the answers given at the
// start differ.
class SessionWithLimitedLogind : public SessionWithLogind {
  QString parameters() const override {
    // CanPowerOff and CanReboot are left out, so the test gets the mock's own defaults for them
    // and expects pcYes.
    return QStringLiteral("{\"CanHibernate\": \"no\", \"CanSuspend\": \"challenge\", \"CanHybridSleep\": \"na\"}");
  }
};

// The answers "no", "challenge" and "na" must stay three distinct results: pcNo, pcChallenge and
// pcNotAvailable.
TEST_F(SessionWithLimitedLogind, CapabilitiesFollowLogindsAnswers) {
  EXPECT_EQ(GetPowerCapability(paPowerOff), pcYes);
  EXPECT_EQ(GetPowerCapability(paReboot), pcYes);
  EXPECT_EQ(GetPowerCapability(paSuspend), pcChallenge);
  EXPECT_EQ(GetPowerCapability(paHibernate), pcNo);
  EXPECT_EQ(GetPowerCapability(paHybridSleep), pcNotAvailable);
}

TEST_F(SessionWithLogind, BlockingLockOfAnotherProgramStopsAnUnforcedAction) {
  // A lock as another program takes it: logind hands out a descriptor that keeps it.
  const QDBusMessage r = logind->bus().call(kLogin1, MockLogind::managerPath(), QStringLiteral("org.freedesktop.login1.Manager"),
                                            QStringLiteral("Inhibit"),
                                            {QStringLiteral("shutdown:sleep"), QStringLiteral("Disc burner"),
                                             QStringLiteral("Writing a disc"), QStringLiteral("block")});
  ASSERT_EQ(r.type(), QDBusMessage::ReplyMessage) << r.errorMessage().toStdString();
  // The lock lasts as long as a descriptor for it is open. This copy lives to the end of the test,
  // so the lock is in force for all requests below.
  const QDBusUnixFileDescriptor lockFd = r.arguments().value(0).value<QDBusUnixFileDescriptor>();
  ASSERT_TRUE(lockFd.isValid());
  logind->bus().clearCalls(kLogin1, MockLogind::managerPath());

  QList<TInhibitor> list;
  ASSERT_TRUE(ListInhibitors(list));
  // One Inhibit call for "shutdown:sleep" is one entry in the list, although it covers two kinds
  // of action.
  ASSERT_EQ(list.size(), 1);
  EXPECT_EQ(list[0].Who, QStringLiteral("Disc burner"));
  EXPECT_EQ(list[0].Mode, QStringLiteral("block"));

  // The lock names both shutdown and sleep, so it stops the power off here and the standby below.
  // The last argument is the force flag.
  EXPECT_FALSE(RequestPowerAction(paPowerOff, false, false));
  // The text is built from the lock's own fields: who holds it in quotes, then the reason.
  EXPECT_EQ(SessionErrorText(), QStringLiteral("Blocked by \"Disc burner\": Writing a disc"));
  EXPECT_FALSE(ExecuteSuspendMode(smStandby, false));
  // The refusal comes before anything is sent: logind saw questions only.
  EXPECT_EQ(actionsOf(logind->managerCalls()), QStringList());
  // Forced, the decision is logind's.
  EXPECT_TRUE(ExecuteDownMode(dmShutdown, true));
  // The record was not cleared after the refusals, so a single PowerOff also shows that neither of
  // them got through.
  EXPECT_EQ(actionsOf(logind->managerCalls()), QStringList{QStringLiteral("PowerOff")});
}

TEST_F(SessionWithLogind, DelayLockDoesNotBlock) {
  const QDBusMessage r = logind->bus().call(kLogin1, MockLogind::managerPath(), QStringLiteral("org.freedesktop.login1.Manager"),
                                            QStringLiteral("Inhibit"),
                                            {QStringLiteral("sleep"), QStringLiteral("Network"),
                                             QStringLiteral("Closing connections"), QStringLiteral("delay")});
  ASSERT_EQ(r.type(), QDBusMessage::ReplyMessage);
  // Not read again, but kept so that the lock still exists while both requests run.
  const QDBusUnixFileDescriptor lockFd = r.arguments().value(0).value<QDBusUnixFileDescriptor>();
  // This lock does cover sleep; the suspend goes through because its mode is "delay" and not
  // "block".
  EXPECT_TRUE(RequestPowerAction(paSuspend, false, false)) << SessionErrorText().toStdString();
  // A sleep lock does not block a shutdown either.
  EXPECT_TRUE(RequestPowerAction(paReboot, false, false));
  EXPECT_EQ(actionsOf(logind->managerCalls()), (QStringList{QStringLiteral("Suspend"), QStringLiteral("Reboot")}));
}

TEST_F(SessionWithLogind, OwnShutdownLockIsHeldUntilReleased) {
  // The caller gets no descriptor, only success or failure. The lock stays held behind the
  // function until ReleaseShutdownInhibitors().
  ASSERT_TRUE(TakeShutdownInhibitor(QStringLiteral("BvWatchdog"), QStringLiteral("Backup running")))
      << SessionErrorText().toStdString();
  QList<TInhibitor> list;
  ASSERT_TRUE(ListInhibitors(list));
  ASSERT_EQ(list.size(), 1);
  EXPECT_EQ(list[0].Who, QStringLiteral("BvWatchdog"));
  // The lock covers shutdown alone, so it does not hold back a suspend.
  EXPECT_EQ(list[0].What, QStringLiteral("shutdown"));
  ReleaseShutdownInhibitors();
  // logind drops the lock when it sees the descriptor closed.
  const QDeadlineTimer deadline(bvtest::kWaitGuardMs);
  while (ListInhibitors(list) && !list.isEmpty() && !deadline.hasExpired()) QThread::msleep(10);
  // A lock that is still listed when the deadline ends the loop fails here instead of hanging the
  // test.
  EXPECT_TRUE(list.isEmpty());
}

TEST_F(SessionWithLogind, LogOffAndLockUseThisProcessSession) {
  const QString session = ownSession();
  EXPECT_EQ(GetCurrentSessionPath(), session);
  EXPECT_EQ(GetSessionClass(), QStringLiteral("user"));
  EXPECT_TRUE(LockSession()) << SessionErrorText().toStdString();
  // A forced log off goes straight to logind and ends the session through its own object, not
  // through the manager.
  EXPECT_TRUE(ExecuteDownMode(dmLogOff, true)) << SessionErrorText().toStdString();
  EXPECT_EQ(methodsOf(logind->sessionCalls(session)), QStringLiteral("Lock,Terminate"));
  // Nothing touched the machine.
  EXPECT_FALSE(actionsOf(logind->managerCalls()).contains(QStringLiteral("PowerOff")));
}

TEST_F(SessionWithLogind, SessionFromXdgSessionIdWhenTheProcessHasNone) {
  // Neither session is tied to this process, unlike in ownSession(). This one is a decoy: code
  // that simply took the first session of the user would end c1 instead of c7.
  logind->addSession(QStringLiteral("c1"), getuid(), QStringLiteral("anna"));
  const QString other = logind->addSession(QStringLiteral("c7"), getuid(), QStringLiteral("anna"));
  sessionId.set("c7");
  EXPECT_TRUE(LogOffSession(true)) << SessionErrorText().toStdString();
  EXPECT_EQ(methodsOf(logind->sessionCalls(other)), QStringLiteral("Terminate"));
  EXPECT_EQ(methodsOf(logind->sessionCalls(QStringLiteral("/org/freedesktop/login1/session/c1"))), QString());
}

TEST_F(SessionWithLogind, SessionFromTheUsersDisplayWhenStartedByATimer) {
  const QString session = logind->addSession(QStringLiteral("c3"), getuid(), QStringLiteral("anna"));
  // logind names the user object by the numeric id, so user 1000 is found at
  // /org/freedesktop/login1/user/1000.
  const QString user = QStringLiteral("/org/freedesktop/login1/user/%1").arg(getuid());
  // Display is a structure of session id and object path. The script builds it with dbus.Struct
  // and sets it on the user object; its arguments are the bus address, the user path and the
  // session path.
  const bvtest::RunResult r = bvtest::runPython(
      QStringLiteral("import dbus, sys\n"
                     "bus = dbus.bus.BusConnection(sys.argv[1])\n"
                     "o = bus.get_object('org.freedesktop.login1', sys.argv[2])\n"
                     "o.Set('org.freedesktop.login1.User', 'Display', dbus.Struct(('c3', dbus.ObjectPath(sys.argv[3]))),"
                     " dbus_interface='org.freedesktop.DBus.Properties')\n"),
      {logind->bus().address(), user, session});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  // The process has no session and XDG_SESSION_ID is unset, so the user's Display is the route
  // left to find it.
  EXPECT_EQ(GetCurrentSessionPath(), session);
  EXPECT_TRUE(LockSession()) << SessionErrorText().toStdString();
  EXPECT_EQ(methodsOf(logind->sessionCalls(session)), QStringLiteral("Lock"));
}

TEST_F(SessionWithLogind, NoSessionAtAllIsAFailure) {
  // The only session belongs to another user id. It must not be taken as a substitute, and the
  // last check makes sure it received no call.
  logind->addSession(QStringLiteral("c9"), getuid() + 1, QStringLiteral("someone"));
  EXPECT_FALSE(LogOffSession(true));
  EXPECT_EQ(SessionErrorText(), QStringLiteral("No login session was found for this program"));
  EXPECT_FALSE(LockSession());
  EXPECT_EQ(GetSessionClass(), QString());
  EXPECT_EQ(methodsOf(logind->sessionCalls(QStringLiteral("/org/freedesktop/login1/session/c9"))), QString());
}

TEST_F(SessionWithLogind, UnforcedLogOffAsksTheDesktopFirst) {
  // One row for each session manager: where it listens, which method ends the session, the D-Bus
  // signature of its arguments and the values expected, joined by commas. An empty signature means
  // a call without arguments.
  const struct {
    const char *service;
    const char *path;
    const char *iface;
    const char *method;
    const char *inSig;
    const char *args;  // the recorded arguments
  } desktops[] = {
      {"org.gnome.SessionManager", "/org/gnome/SessionManager", "org.gnome.SessionManager", "Logout", "u", "1"},
      {"org.kde.Shutdown", "/Shutdown", "org.kde.Shutdown", "logout", "", ""},
      {"org.kde.ksmserver", "/KSMServer", "org.kde.KSMServerInterface", "logout", "iii", "0,0,1"},
      {"org.xfce.SessionManager", "/org/xfce/SessionManager", "org.xfce.Session.Manager", "Logout", "bb", "false,true"},
  };
  const QString session = ownSession();
  for (const auto &d : desktops) {
    SCOPED_TRACE(d.service);
    // A new bus for each row, gone at the end of the pass, so just one desktop is there to be
    // asked.
    PrivateBus desktopBus("DBUS_SESSION_BUS_ADDRESS");
    const QString service = QLatin1String(d.service);
    ASSERT_TRUE(desktopBus.startMock({QStringLiteral("--session"), service, QLatin1String(d.path), QLatin1String(d.iface)},
                                     service))
        << desktopBus.error().toStdString();
    // The mock starts without this method, so it has to be added before the log off is requested.
    ASSERT_TRUE(desktopBus.addMethod(service, QLatin1String(d.path), QLatin1String(d.iface), QLatin1String(d.method),
                                     QLatin1String(d.inSig), QString(), QString()));
    EXPECT_TRUE(ExecuteDownMode(dmLogOff, false)) << SessionErrorText().toStdString();
    const QList<MockCall> calls = desktopBus.calls(service, QLatin1String(d.path));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].method, QLatin1String(d.method));
    // Turned into text to compare rows of different types alike: the booleans of the "bb" row
    // become "false,true".
    QStringList args;
    for (const QVariant &v : calls[0].args) args << v.toString();
    EXPECT_EQ(args.join(QLatin1Char(',')), QLatin1String(d.args));
  }
  // Checked after all four desktops: once a desktop has taken the request, logind is not told to
  // terminate the session as well.
  EXPECT_EQ(methodsOf(logind->sessionCalls(session)), QString());
}

TEST_F(SessionWithLogind, DesktopRefusingTheLogOffIsAFailure) {
  const QString session = ownSession();
  PrivateBus desktopBus("DBUS_SESSION_BUS_ADDRESS");
  const QString service = QStringLiteral("org.gnome.SessionManager");
  const QString path = QStringLiteral("/org/gnome/SessionManager");
  ASSERT_TRUE(desktopBus.startMock({QStringLiteral("--session"), service, path, service}, service))
      << desktopBus.error().toStdString();
  // The last argument is Python code that the mock runs when Logout is called; raising the
  // exception sends the caller a D-Bus error.
  ASSERT_TRUE(desktopBus.addMethod(service, path, service, QStringLiteral("Logout"), QStringLiteral("u"), QString(),
                                   QStringLiteral("raise dbus.exceptions.DBusException('Logout was inhibited by "
                                                  "Editor', name='org.gnome.SessionManager.NotInRunning')")));
  EXPECT_FALSE(LogOffSession(false));
  EXPECT_EQ(SessionErrorText(), QStringLiteral("Logout was inhibited by Editor"));
  // A refusal is final. Falling back to Terminate here would end the session against the desktop's
  // objection; that path is for the case where no desktop answers, as in the next test.
  EXPECT_EQ(methodsOf(logind->sessionCalls(session)), QString());
}

TEST_F(SessionWithLogind, UnforcedLogOffWithoutDesktopEndsTheSession) {
  // The session bus of the test main is a dead socket: no session manager to ask.
  const QString session = ownSession();
  EXPECT_TRUE(LogOffSession(false)) << SessionErrorText().toStdString();
  EXPECT_EQ(methodsOf(logind->sessionCalls(session)), QStringLiteral("Terminate"));
}

// ---------------------------------------------------------------------------
// Screen reader.

TEST(ScreenReader, NoSessionBusMeansNone) {
  // The test main points the session bus at a socket that does not exist.
  EXPECT_FALSE(IsScreenReaderActive());
  // No address at all, and no bus below XDG_RUNTIME_DIR.
  bvtest::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
  EXPECT_FALSE(IsScreenReaderActive());
}

// Takes one bus through four states: no service, service without the property, property true,
// property false. The answer must be read anew at each call, as a remembered one would fail the
// later checks.
TEST(ScreenReader, FollowsTheAccessibilityBus) {
  bvtest::PrivateBus bus("DBUS_SESSION_BUS_ADDRESS");
  ASSERT_TRUE(bus.isRunning()) << bus.error().toStdString();
  // A session bus without accessibility service.
  EXPECT_FALSE(IsScreenReaderActive());
  const QString service = QStringLiteral("org.a11y.Bus");
  const QString path = QStringLiteral("/org/a11y/bus");
  const QString iface = QStringLiteral("org.a11y.Status");
  ASSERT_TRUE(bus.startMock({QStringLiteral("--session"), service, path, iface}, service)) << bus.error().toStdString();
  // The service without the property.
  EXPECT_FALSE(IsScreenReaderActive());
  // AddProperty expects a variant as its last argument, so the boolean is wrapped in QDBusVariant;
  // a bare bool would be sent with another signature.
  QDBusMessage r = bus.call(service, path, QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("AddProperty"),
                            {iface, QStringLiteral("ScreenReaderEnabled"), QVariant::fromValue(QDBusVariant(true))});
  ASSERT_EQ(r.type(), QDBusMessage::ReplyMessage) << r.errorMessage().toStdString();
  EXPECT_TRUE(IsScreenReaderActive());
  r = bus.call(service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
               {iface, QStringLiteral("ScreenReaderEnabled"), QVariant::fromValue(QDBusVariant(false))});
  ASSERT_EQ(r.type(), QDBusMessage::ReplyMessage) << r.errorMessage().toStdString();
  EXPECT_FALSE(IsScreenReaderActive());
}

// ---------------------------------------------------------------------------
// Power.

TEST(Power, SuspendSystemAsksLogind) {
  EXPECT_FALSE(SuspendSystem(false, false, false));  // no system bus
  EXPECT_FALSE(SessionErrorText().isEmpty());
  // Created only now, because the check above needs the dead system bus.
  bvtest::MockLogind logind;
  ASSERT_TRUE(logind.isRunning()) << logind.error().toStdString();
  // The first argument chooses the action: true leads to Hibernate here, false to Suspend in the
  // next call.
  EXPECT_TRUE(SuspendSystem(true, false, true)) << SessionErrorText().toStdString();
  EXPECT_TRUE(SuspendSystem(false, true, false)) << SessionErrorText().toStdString();
  QStringList actions;
  for (const bvtest::MockCall &c : logind.managerCalls())
    if (c.method == QLatin1String("Suspend") || c.method == QLatin1String("Hibernate")) actions << c.method;
  // Both calls are in one record, so this checks the mapping and the order together.
  EXPECT_EQ(actions, (QStringList{QStringLiteral("Hibernate"), QStringLiteral("Suspend")}));
  EXPECT_FALSE(logind.managerCallNames().contains(QStringLiteral("PowerOff")));
}

TEST(Power, ClearShutdownBlockReasonReleasesOwnLocks) {
  bvtest::MockLogind logind;
  ASSERT_TRUE(logind.isRunning()) << logind.error().toStdString();
  ASSERT_TRUE(TakeShutdownInhibitor(QStringLiteral("Mailkeep"), QStringLiteral("Backup")));
  QList<TInhibitor> list;
  ASSERT_TRUE(ListInhibitors(list));
  // The single entry is the lock taken just above, so there is something to release.
  EXPECT_EQ(list.size(), 1);
  EXPECT_TRUE(ClearShutdownBlockReason());
  // Nothing held: still a success.
  EXPECT_TRUE(ClearShutdownBlockReason(42));
}
