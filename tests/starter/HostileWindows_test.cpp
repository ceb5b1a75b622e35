// "Terminate all running programs" against windows that lie about their
// program: the built BvStarter with /force /term on a private X server with a
// window manager, all of it inside a private PID and network namespace (as
// root), so that a fault reaches no process of the test machine and no TCP
// display is seen outside. Windows claim (_NET_WM_PID) the process ids
// 0xFFFFFFFF (kill(-1) when taken as a signed pid), 0x80000001 (a process
// group), 1, the X server's, the window manager's, a dock's, a `sleep` of
// this user and a process of another user, and one names another machine.
// Only the programs that made the windows are ended, as the X server knows
// them; where the server cannot tell (a TCP display, no X-Resource
// extension), nothing is; and a program that took the number of one that
// went on in the background, or of one whose window the server keeps after
// it ended, is not, even when it is an X client itself.
#include "BorvaneStandIn.h"
#include "BuConsts.h"
#include "platform/Registry.h"
#include "starter/StarterSettings.h"
#include "starter/WindowList.h"
#include "PidNamespace.h"
#include "TestEnv.h"
#include "TestWindow.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <net/if.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#ifdef BV_TEST_WINDOW_PROGRAM

namespace {

using bvtest::TestWindow;

constexpr int kNamespaceGuardMs = 5 * bvtest::kWaitGuardMs;

bool running(qint64 pid) { return QFileInfo::exists(QStringLiteral("/proc/%1/status").arg(pid)); }

// Displays of the namespace's own: its X servers' sockets and compiled
// keymaps (named by the display's number) in folders of its own, their TCP
// ports and abstract sockets the network namespace's, whose loopback device
// is down until it is brought up. The servers run without lock files
// (kServerArgs), which would be the machine's: a server here could not see
// that a lock's process outside still runs.
const QStringList kServerArgs{QStringLiteral("-nolock")};
bool makePrivateDisplays() {
  for (const char *folder : {"/tmp/.X11-unix", "/var/lib/xkb"}) {
    ::mkdir(folder, 01777);
    if (::mount("tmpfs", folder, "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") != 0) return false;
  }
  const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0) return false;
  ifreq ifr{};
  std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
  bool ok = ::ioctl(s, SIOCGIFFLAGS, &ifr) == 0;
  ifr.ifr_flags = short(ifr.ifr_flags | IFF_UP);
  ok = ok && ::ioctl(s, SIOCSIFFLAGS, &ifr) == 0;
  ::close(s);
  return ok;
}

// Waits until the window manager lists all of the windows.
void waitUntilListed(qsizetype count) {
  const QDeadlineTimer managed(bvtest::kWaitGuardMs);
  QList<TTopWindow> windows;
  QString reason;
  while (!managed.hasExpired() && (!GetTopWindowList(windows, reason) || windows.size() < count))
    QThread::msleep(20);
  ASSERT_EQ(windows.size(), count) << reason.toStdString();
}

// An unattended run of BvStarter with "terminate other programs" on the
// display of $DISPLAY: one group of this account, the stand-in as the backup
// program.
struct TStarterRun {
  bvtest::RunResult result;
  QString log;
  int backups = 0;
};
TStarterRun runStarter() {
  const QString dir = bvtest::newTempDir(QStringLiteral("hostile"));
  const QString cfg = dir + QStringLiteral("/cfg/");
  bvtest::BorvaneStandIn standIn;
  TRegistry reg(HKEY_LOCAL_MACHINE);
  EXPECT_TRUE(reg.OpenKey(QLatin1Char('\\') + BvRegistryKey, true));
  reg.WriteString(BvBackupProgramValue, standIn.install(dir + QStringLiteral("/program")));
  const QString task = dir + QStringLiteral("/A.buj");
  bvtest::writeFile(task, "[Global]\r\n");
  TStarterSettings settings;
  TTaskProperties *g = settings.Groups.Add(QStringLiteral("Daily"));
  g->User = QString::fromLocal8Bit(::getpwuid(::getuid())->pw_name);
  g->PwdPrompt = false;
  g->AddTask(task, true);
  QDir().mkpath(cfg);
  SaveToIni(cfg + QStringLiteral("BvStarter.ini"), settings);

  TStarterRun r;
  r.result = bvtest::run(QStringLiteral(BV_BIN_DIR "/BvStarter"),
                         {QStringLiteral("Daily"), QStringLiteral("/force"), QStringLiteral("/term"),
                          QStringLiteral("/logmode:1"), QStringLiteral("/ini:") + cfg},
                         {}, kNamespaceGuardMs, dir);
  r.log = QString::fromUtf8(bvtest::readFile(cfg + QStringLiteral("BvStarter.log")));
  r.backups = int(standIn.calls().size());
  return r;
}

// Waits until a window's program has been asked to close.
bool askedToClose(TestWindow &w) {
  const QDeadlineTimer deadline(bvtest::kWaitGuardMs);
  while (!w.Output().contains("close-request") && !deadline.hasExpired()) w.Output(50);
  return w.Output().contains("close-request");
}

QString windowProgram() { return QFileInfo(QStringLiteral(BV_TEST_WINDOW_PROGRAM)).canonicalFilePath(); }

QStringList claiming(const char *title, qint64 pid) {
  return {"--title", title, "--ignore-close", "--pid", QString::number(pid)};
}

// A display of the namespace's own with openbox, the one of this test and
// of the programs it starts.
struct OpenboxDisplay {
  bvtest::XvfbServer server{true, QStringLiteral("openbox"), QStringLiteral("800x600x24"), kServerArgs};
  bvtest::ScopedEnv display{"DISPLAY", server.display()};
  bvtest::ScopedEnv wayland{"WAYLAND_DISPLAY", std::nullopt};
  bvtest::ScopedEnv sessionType{"XDG_SESSION_TYPE", std::nullopt};
};

void attacksOnALocalDisplay() {
  ASSERT_TRUE(makePrivateDisplays());
  const OpenboxDisplay desktop;
  const bvtest::XvfbServer &server = desktop.server;
  ASSERT_FALSE(server.display().isEmpty()) << server.error().toStdString();
  const qint64 xServer = server.serverPid();
  const qint64 windowManager = server.windowManagerPid();
  ASSERT_GT(xServer, 1);
  ASSERT_GT(windowManager, 1);

  // A program of another user and one of this user, which only forged
  // windows name, and an honest dock.
  QProcess stranger;
  stranger.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                                              QStringLiteral("--clear-groups"), QStringLiteral("cat")});
  ASSERT_TRUE(stranger.waitForStarted());
  QProcess sleeper;
  sleeper.start(QStringLiteral("sleep"), {QStringLiteral("3600")});
  ASSERT_TRUE(sleeper.waitForStarted());
  TestWindow dock({"--title", "Panel", "--type", "DOCK"});
  ASSERT_NE(dock.Id(), 0u);

  TestWindow honest({"--title", "Honest", "--ignore-close"});
  struct Liar {
    const char *title;
    qint64 claim;
  };
  const Liar liars[] = {
      {"Claims everything", 0xFFFFFFFFLL},
      {"Claims a group", 0x80000001LL},
      {"Claims the first process", 1},
      {"Claims the X server", xServer},
      {"Claims the window manager", windowManager},
      {"Claims the dock", dock.Pid()},
      {"Claims a sleep", sleeper.processId()},
      {"Claims another user's program", stranger.processId()},
  };
  std::vector<std::unique_ptr<TestWindow>> liarWindows;
  for (const Liar &l : liars) liarWindows.push_back(std::make_unique<TestWindow>(claiming(l.title, l.claim)));
  TestWindow remote({"--title", "From elsewhere", "--ignore-close", "--machine", "elsewhere.example"});
  for (const auto &w : liarWindows) ASSERT_NE(w->Id(), 0u);
  ASSERT_NE(honest.Id(), 0u);
  ASSERT_NE(remote.Id(), 0u);
  waitUntilListed(qsizetype(liarWindows.size()) + 2);
  // A process id is gone with its process.
  const qint64 honestPid = honest.Pid();
  QList<qint64> liarPids;
  for (const auto &w : liarWindows) liarPids << w->Pid();

  const TStarterRun r = runStarter();
  // The refusal is an error of the run; the backup itself ran.
  EXPECT_EQ(r.result.exitCode, 2) << r.result.err.toStdString() << r.log.toStdString();
  EXPECT_EQ(r.backups, 1);

  // Each window was asked to close first; then the programs that made the
  // windows were ended, the honest one and the liars, nothing they named.
  std::vector<TestWindow *> ended{&honest};
  for (const auto &w : liarWindows) ended.push_back(w.get());
  for (TestWindow *w : ended) {
    EXPECT_TRUE(w->Ended()) << w->Output().constData();
    EXPECT_TRUE(w->Output().contains("close-request"));
  }
  EXPECT_TRUE(askedToClose(remote));
  EXPECT_FALSE(remote.Ended(0));
  for (const qint64 pid : {xServer, windowManager, dock.Pid(), sleeper.processId(), stranger.processId()})
    EXPECT_TRUE(running(pid)) << pid;
  EXPECT_FALSE(dock.Ended(0));
  EXPECT_FALSE(dock.Output().contains("close-request"));
  EXPECT_EQ(stranger.state(), QProcess::Running);
  EXPECT_EQ(sleeper.state(), QProcess::Running);
  QList<TTopWindow> windows;
  QString reason;
  EXPECT_TRUE(GetTopWindowList(windows, reason)) << "the X server still answers";
  EXPECT_TRUE(GetEndGuard().WindowManager.contains(windowManager)) << "the window manager still runs";

  // Each program ended, with what its window claimed, and the refusal are in
  // the run log.
  const QString honestEnded =
      QStringLiteral("      Terminated: \"%1\" (process %2)\r\n").arg(windowProgram()).arg(honestPid);
  EXPECT_FALSE(r.log.contains(honestEnded + "      Its window")) << r.log.toStdString();
  QStringList expected{honestEnded,
                       "  *** Terminating of \"From elsewhere\" refused:\r\n"
                       "      The window belongs to another machine (elsewhere.example).\r\n"};
  for (size_t i = 0; i < liarWindows.size(); ++i)
    expected << QStringLiteral("      Terminated: \"%1\" (process %2)\r\n      Its window named process %3.\r\n")
                    .arg(windowProgram())
                    .arg(liarPids[qsizetype(i)])
                    .arg(quint32(liars[i].claim));
  for (const QString &lines : expected)
    EXPECT_TRUE(r.log.contains(lines)) << lines.toStdString() << "\n" << r.log.toStdString();
  stranger.closeWriteChannel();
  EXPECT_TRUE(stranger.waitForFinished(bvtest::kWaitGuardMs));
}

// Where the X server cannot tell which program made a window, the windows
// are asked to close and nothing is signalled: a display reached over TCP
// (the kernel cannot name the peer, the server names no process), and a
// server without the X-Resource extension.
void displaysThatCannotTell() {
  ASSERT_TRUE(makePrivateDisplays());
  struct Case {
    const char *what;
    QStringList serverArgs;
    bool tcp;
    const char *reason;
  };
  const Case cases[] = {
      {"TCP display",
       {QStringLiteral("-listen"), QStringLiteral("tcp")},
       true,
       "The X server does not see this program's process (it is reached over the network or runs elsewhere), "
       "so it cannot tell which program made a window."},
      {"no X-Resource",
       {QStringLiteral("-extension"), QStringLiteral("X-Resource")},
       false,
       "The X server cannot tell which program made a window (it has no X-Resource extension 1.2)."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    bvtest::XvfbServer server(true, QStringLiteral("evilwm"), QStringLiteral("800x600x24"), kServerArgs + c.serverArgs);
    ASSERT_FALSE(server.display().isEmpty()) << server.error().toStdString();
    bvtest::ScopedEnv display("DISPLAY", c.tcp ? QByteArray("127.0.0.1") + server.display() : server.display());
    bvtest::ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
    bvtest::ScopedEnv sessionType("XDG_SESSION_TYPE", std::nullopt);
    const qint64 xServer = server.serverPid();
    TestWindow honest({"--title", "Honest", "--ignore-close"});
    TestWindow xWindow(claiming("Claims the X server", xServer));
    ASSERT_NE(honest.Id(), 0u);
    ASSERT_NE(xWindow.Id(), 0u);
    waitUntilListed(2);

    const TStarterRun r = runStarter();
    // BvStarter survived its display and finished the run.
    EXPECT_EQ(r.result.exitCode, 2) << r.result.err.toStdString() << r.log.toStdString();
    EXPECT_EQ(r.backups, 1);
    EXPECT_TRUE(r.log.contains("  ==> End: ")) << r.log.toStdString();
    EXPECT_TRUE(running(xServer));
    EXPECT_TRUE(running(server.windowManagerPid()));
    for (TestWindow *w : {&honest, &xWindow}) {
      EXPECT_TRUE(askedToClose(*w));
      EXPECT_FALSE(w->Ended(0)) << w->Output().constData();
    }
    for (const char *title : {"Honest", "Claims the X server"})
      EXPECT_TRUE(r.log.contains(QStringLiteral("  *** Terminating of \"%1\" refused:\r\n      %2\r\n")
                                     .arg(QLatin1String(title), QLatin1String(c.reason))))
          << title << "\n" << r.log.toStdString();
    EXPECT_FALSE(r.log.contains("Terminated:")) << r.log.toStdString();
  }
}

// A program that made its window and went on in the background leaves the
// number the X server knows it by free; a harmless program that takes the
// number lives on: it holds no connection to the X server when it would be
// signalled, so the window is only asked to close, and the log says why.
// Programs that are connected are ended, also one that reached the server
// through its socket file rather than the abstract socket this program uses;
// a sandboxed one in a network namespace of its own, whose connection cannot
// be seen from here, is only asked to close.
void aStrangerOnTheNumberOfAWindowMaker() {
  ASSERT_TRUE(makePrivateDisplays());
  const OpenboxDisplay desktop;
  const bvtest::XvfbServer &server = desktop.server;
  ASSERT_FALSE(server.display().isEmpty()) << server.error().toStdString();

  TestWindow daemon({"--title", "Went to the background", "--ignore-close", "--background"});
  ASSERT_NE(daemon.Id(), 0u);
  const qint64 daemonChild = daemon.BackgroundPid();
  ASSERT_GT(daemonChild, 1) << daemon.Output().constData();
  QProcess stranger;
  ASSERT_TRUE(bvtest::startAsProcess(stranger, daemon.Pid(), QStringLiteral("sleep"), {QStringLiteral("3600")}));
  const QString socketFile = QStringLiteral("/tmp/.X11-unix/X") + QString::fromLatin1(server.display().mid(1));
  TestWindow viaFile({"--title", "Through the socket file", "--ignore-close", "--socket", socketFile});
  TestWindow sandboxed({"--title", "Sandboxed", "--ignore-close", "--own-network", "--socket", socketFile});
  TestWindow honest({"--title", "Honest", "--ignore-close"});
  for (const TestWindow *w : {&viaFile, &sandboxed, &honest}) ASSERT_NE(w->Id(), 0u) << socketFile.toStdString();
  waitUntilListed(4);

  const TStarterRun r = runStarter();
  // The refusal is an error of the run; the backup itself ran.
  EXPECT_EQ(r.result.exitCode, 2) << r.result.err.toStdString() << r.log.toStdString();
  EXPECT_EQ(r.backups, 1);
  EXPECT_EQ(stranger.state(), QProcess::Running) << r.log.toStdString();
  EXPECT_TRUE(running(daemonChild)) << "only asked to close";
  EXPECT_FALSE(sandboxed.Ended(0)) << "only asked to close";
  EXPECT_TRUE(askedToClose(sandboxed));
  for (TestWindow *w : {&viaFile, &honest}) {
    EXPECT_TRUE(w->Ended()) << r.log.toStdString();
    EXPECT_TRUE(w->Output().contains("close-request"));
  }
  const QStringList expected{
      QStringLiteral("  *** Terminating of \"Went to the background\" refused:\r\n"
                     "      Process %1 holds no connection to this X server: the program that made the window no "
                     "longer runs under that number (it may go on in the background), and another program may have "
                     "it now.\r\n")
          .arg(daemon.Pid()),
      QStringLiteral("  *** Terminating of \"Sandboxed\" refused:\r\n"
                     "      Process %1 runs in a network namespace of its own (a sandbox), where its connections "
                     "cannot be seen.\r\n")
          .arg(sandboxed.Pid()),
      QStringLiteral("      Terminated: \"%1\" (process %2)\r\n").arg(windowProgram()).arg(viaFile.Pid()),
      QStringLiteral("      Terminated: \"%1\" (process %2)\r\n").arg(windowProgram()).arg(honest.Pid())};
  for (const QString &lines : expected)
    EXPECT_TRUE(r.log.contains(lines)) << lines.toStdString() << "\n" << r.log.toStdString();
  EXPECT_FALSE(r.log.contains(QStringLiteral("(process %1)").arg(daemon.Pid()))) << r.log.toStdString();
  stranger.kill();
  stranger.waitForFinished(bvtest::kWaitGuardMs);
}

// Starts an X client of no window as the process Pid (which must be free)
// and waits until the X server has taken it.
bool startXClientAs(QProcess &client, qint64 pid) {
  if (!bvtest::startAsProcess(client, pid, QStringLiteral(BV_TEST_WINDOW_PROGRAM), {QStringLiteral("--no-window")}))
    return false;
  const QDeadlineTimer deadline(bvtest::kWaitGuardMs);
  QByteArray said;
  while (!said.split('\n').contains("connected") && !deadline.hasExpired() && client.state() == QProcess::Running) {
    client.waitForReadyRead(50);
    said += client.readAllStandardOutput();
  }
  return said.split('\n').contains("connected");
}

// An X client of no window that took the number of a window's maker holds a
// connection to the X server, but not the one the server counts for the
// window under that number: the maker's child that went on in the
// background holds it, or the server keeps the window after its maker ended
// and still names it with the number. Such a client gets no signal, its
// window is only asked to close and the log says why; a stubborn window
// whose maker holds its connection is ended as before.
void xClientsOnTheNumbersOfWindowMakers() {
  ASSERT_TRUE(makePrivateDisplays());
  const OpenboxDisplay desktop;
  ASSERT_FALSE(desktop.server.display().isEmpty()) << desktop.server.error().toStdString();

  TestWindow daemon({"--title", "Went to the background", "--ignore-close", "--background"});
  TestWindow kept({"--title", "Kept after its maker ended", "--retain"});
  TestWindow stubborn({"--title", "Stubborn", "--ignore-close"});
  for (const TestWindow *w : {&daemon, &kept, &stubborn}) ASSERT_NE(w->Id(), 0u);
  const qint64 daemonChild = daemon.BackgroundPid();
  ASSERT_GT(daemonChild, 1) << daemon.Output().constData();
  ASSERT_TRUE(kept.Ended()) << kept.Output().constData();
  struct Stranger {
    const char *window;
    qint64 pid;
  };
  const Stranger strangers[] = {{"Went to the background", daemon.Pid()}, {"Kept after its maker ended", kept.Pid()}};
  QProcess clients[std::size(strangers)];
  for (size_t i = 0; i < std::size(strangers); ++i)
    ASSERT_TRUE(startXClientAs(clients[i], strangers[i].pid)) << strangers[i].window;
  waitUntilListed(3);

  const TStarterRun r = runStarter();
  // The refusals are errors of the run; the backup itself ran.
  EXPECT_EQ(r.result.exitCode, 2) << r.result.err.toStdString() << r.log.toStdString();
  EXPECT_EQ(r.backups, 1);
  for (size_t i = 0; i < std::size(strangers); ++i) {
    const Stranger &s = strangers[i];
    EXPECT_EQ(clients[i].state(), QProcess::Running) << s.window << "\n" << r.log.toStdString();
    EXPECT_TRUE(r.log.contains(
        QStringLiteral("  *** Terminating of \"%1\" refused:\r\n"
                       "      The connections that process %2 holds to this X server are not those the server counts "
                       "for its number (2 counted, 1 held): the program that made the window may go on in the "
                       "background, or the server keeps its window after it ended, and another program may have its "
                       "number now.\r\n")
            .arg(QLatin1String(s.window))
            .arg(s.pid)))
        << s.window << "\n" << r.log.toStdString();
    EXPECT_FALSE(r.log.contains(QStringLiteral("(process %1)").arg(s.pid))) << r.log.toStdString();
  }
  EXPECT_TRUE(running(daemonChild)) << "only asked to close";
  EXPECT_TRUE(stubborn.Ended()) << r.log.toStdString();
  EXPECT_TRUE(stubborn.Output().contains("close-request"));
  const QString stubbornEnded =
      QStringLiteral("      Terminated: \"%1\" (process %2)\r\n").arg(windowProgram()).arg(stubborn.Pid());
  EXPECT_TRUE(r.log.contains(stubbornEnded)) << r.log.toStdString();
  for (QProcess &client : clients) {
    client.kill();
    client.waitForFinished(bvtest::kWaitGuardMs);
  }
}

}  // namespace

TEST(HostileWindows, OnlyTheProgramsThatMadeTheWindowsAreEnded) {
  if (bvtest::insidePidNamespace()) return attacksOnALocalDisplay();
  if (::getuid() != 0) GTEST_SKIP() << "a private PID namespace needs root";
  bvtest::runAgainInsidePidNamespace(kNamespaceGuardMs);
}

TEST(HostileWindows, NothingIsEndedWhereTheServerCannotTellWhoMadeAWindow) {
  if (bvtest::insidePidNamespace()) return displaysThatCannotTell();
  if (::getuid() != 0) GTEST_SKIP() << "a private PID namespace needs root";
  bvtest::runAgainInsidePidNamespace(kNamespaceGuardMs);
}

TEST(HostileWindows, AStrangerOnTheNumberOfAWindowMakerLives) {
  if (bvtest::insidePidNamespace()) return aStrangerOnTheNumberOfAWindowMaker();
  if (::getuid() != 0) GTEST_SKIP() << "a private PID namespace needs root";
  bvtest::runAgainInsidePidNamespace(kNamespaceGuardMs);
}

TEST(HostileWindows, XClientsOnTheNumbersOfWindowMakersLive) {
  if (bvtest::insidePidNamespace()) return xClientsOnTheNumbersOfWindowMakers();
  if (::getuid() != 0) GTEST_SKIP() << "a private PID namespace needs root";
  bvtest::runAgainInsidePidNamespace(kNamespaceGuardMs);
}

#endif
