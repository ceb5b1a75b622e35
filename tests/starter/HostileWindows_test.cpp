// "Terminate all running programs" against windows that lie about their
// program: the built BvStarter with /force /term on a private X server with a
// window manager, all of it inside a private PID namespace (as root), so that
// a fault reaches no process of the test machine. Windows claim the process
// ids 0xFFFFFFFF (kill(-1) when taken as a signed pid), 0x80000001 (a process
// group), 1, the X server's, the window manager's, a process of another user,
// and one names another machine; only the honest program is ended.
#include "BorvaneStandIn.h"
#include "BuConsts.h"
#include "platform/Registry.h"
#include "starter/StarterSettings.h"
#include "starter/WindowList.h"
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

#include <pwd.h>
#include <unistd.h>

#ifdef BV_TEST_WINDOW_PROGRAM

namespace {

// Set in the process that runs inside the namespace.
constexpr char kInsideVariable[] = "BV_TEST_INSIDE_PID_NAMESPACE";
constexpr int kNamespaceGuardMs = 5 * bvtest::kWaitGuardMs;

// The process whose command name is Name (the namespace holds only the test's).
qint64 processNamed(const QByteArray &name) {
  for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    bool ok = false;
    const qint64 pid = entry.toLongLong(&ok);
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (ok && comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name) return pid;
  }
  return 0;
}

bool running(qint64 pid) { return QFileInfo::exists(QStringLiteral("/proc/%1/status").arg(pid)); }

// Everything that happens inside the namespace, where this process is the first one.
void runInsideTheNamespace() {
  bvtest::XvfbServer server(true);
  ASSERT_FALSE(server.display().isEmpty()) << server.error().toStdString();
  bvtest::ScopedEnv display("DISPLAY", server.display());
  bvtest::ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
  bvtest::ScopedEnv sessionType("XDG_SESSION_TYPE", std::nullopt);
  const qint64 xServer = processNamed("Xvfb");
  const qint64 windowManager = processNamed("evilwm");
  ASSERT_GT(xServer, 1);
  ASSERT_GT(windowManager, 1);

  // A program of another user, which only a forged window names.
  QProcess stranger;
  stranger.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                                              QStringLiteral("--clear-groups"), QStringLiteral("cat")});
  ASSERT_TRUE(stranger.waitForStarted());

  using bvtest::TestWindow;
  const auto claiming = [](const char *title, qint64 pid) {
    return QStringList{"--title", title, "--ignore-close", "--pid", QString::number(pid)};
  };
  TestWindow honest({"--title", "Honest", "--ignore-close"});
  TestWindow everything(claiming("Claims everything", 0xFFFFFFFFLL));
  TestWindow group(claiming("Claims a group", 0x80000001LL));
  TestWindow init(claiming("Claims the first process", 1));
  TestWindow xWindow(claiming("Claims the X server", xServer));
  TestWindow wmWindow(claiming("Claims the window manager", windowManager));
  TestWindow otherUser(claiming("Claims another user's program", stranger.processId()));
  TestWindow remote({"--title", "From elsewhere", "--ignore-close", "--machine", "elsewhere.example"});
  const QList<TestWindow *> all{&honest, &everything, &group, &init, &xWindow, &wmWindow, &otherUser, &remote};
  for (TestWindow *w : all) ASSERT_NE(w->Id(), 0u);
  const qint64 honestPid = honest.Pid();
  // The window manager lists a window once it has taken it over.
  const QDeadlineTimer managed(bvtest::kWaitGuardMs);
  QList<TTopWindow> windows;
  QString reason;
  while (!managed.hasExpired() && (!GetTopWindowList(windows, reason) || windows.size() < all.size()))
    QThread::msleep(20);
  ASSERT_EQ(windows.size(), all.size()) << reason.toStdString();

  // The group runs as this account, with the stand-in of the backup program.
  const QString dir = bvtest::newTempDir(QStringLiteral("hostile"));
  const QString cfg = dir + QStringLiteral("/cfg/");
  bvtest::BorvaneStandIn standIn;
  TRegistry reg(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey(QLatin1Char('\\') + BvRegistryKey, true));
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

  const bvtest::RunResult r =
      bvtest::run(QStringLiteral(BV_BIN_DIR "/BvStarter"),
                  {QStringLiteral("Daily"), QStringLiteral("/force"), QStringLiteral("/term"),
                   QStringLiteral("/logmode:1"), QStringLiteral("/ini:") + cfg},
                  {}, kNamespaceGuardMs, dir);
  const QString log = QString::fromUtf8(bvtest::readFile(cfg + QStringLiteral("BvStarter.log")));
  // The refusals are errors of the run; the backup itself ran.
  EXPECT_EQ(r.exitCode, 2) << r.err.toStdString() << log.toStdString();
  EXPECT_EQ(standIn.calls().size(), 1);

  // The honest program was asked first, then ended; nothing else was.
  EXPECT_TRUE(honest.Ended());
  EXPECT_TRUE(honest.Output().contains("close-request"));
  for (TestWindow *w : all)
    if (w != &honest) EXPECT_FALSE(w->Ended(0)) << w->Output().constData();
  for (const qint64 pid : {xServer, windowManager, stranger.processId()}) EXPECT_TRUE(running(pid)) << pid;
  EXPECT_EQ(stranger.state(), QProcess::Running);
  EXPECT_TRUE(GetTopWindowList(windows, reason)) << "the X server still answers";

  // Each refusal and the program ended are in the run log.
  const QStringList expected{
      "  *** Terminating of \"Claims everything\" refused:\r\n"
      "      The window names no valid process id (4294967295).",
      "  *** Terminating of \"Claims a group\" refused:\r\n"
      "      The window names no valid process id (2147483649).",
      "  *** Terminating of \"Claims the first process\" refused:\r\n      It is the system's first process.",
      "  *** Terminating of \"Claims the X server\" refused:\r\n      It is the X server.",
      "  *** Terminating of \"Claims the window manager\" refused:\r\n      It is the window manager.",
      "  *** Terminating of \"Claims another user's program\" refused:\r\n"
      "      The process belongs to another user.",
      "  *** Terminating of \"From elsewhere\" refused:\r\n"
      "      The window belongs to another machine (elsewhere.example).",
      QStringLiteral("      Terminated: \"%1\" (process %2)")
          .arg(QFileInfo(QStringLiteral(BV_TEST_WINDOW_PROGRAM)).canonicalFilePath())
          .arg(honestPid),
  };
  for (const QString &lines : expected) EXPECT_TRUE(log.contains(lines)) << lines.toStdString() << "\n" << log.toStdString();
  stranger.closeWriteChannel();
  EXPECT_TRUE(stranger.waitForFinished(bvtest::kWaitGuardMs));
}

}  // namespace

TEST(HostileWindows, OnlyTheHonestProgramIsEnded) {
  if (::getpid() == 1 && qgetenv(kInsideVariable) == "1") {
    runInsideTheNamespace();
    return;
  }
  if (::getuid() != 0) GTEST_SKIP() << "a private PID namespace needs root";
  // The test runs again as the first process of a new PID namespace with its
  // own /proc: whatever the program ends there, it cannot end anything here,
  // and all that is left ends with the namespace.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QString::fromLatin1(kInsideVariable), QStringLiteral("1"));
  QProcess inside;
  inside.setProcessEnvironment(env);
  inside.setProcessChannelMode(QProcess::MergedChannels);
  inside.start(QStringLiteral("unshare"),
               {QStringLiteral("--pid"), QStringLiteral("--fork"), QStringLiteral("--mount-proc"),
                QStringLiteral("--kill-child"), QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget(),
                QStringLiteral("--gtest_filter=HostileWindows.OnlyTheHonestProgramIsEnded")});
  ASSERT_TRUE(inside.waitForStarted()) << inside.errorString().toStdString();
  ASSERT_TRUE(inside.waitForFinished(kNamespaceGuardMs)) << inside.readAll().toStdString();
  const QByteArray output = inside.readAll();
  EXPECT_EQ(inside.exitStatus(), QProcess::NormalExit) << output.toStdString();
  EXPECT_EQ(inside.exitCode(), 0) << output.toStdString();
  EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

#endif
