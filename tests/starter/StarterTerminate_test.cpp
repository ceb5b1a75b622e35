// Terminating other programs before a run: windows asked to close first,
// what stayed ended, and what may not be ended left alone.
#include "starter/StarterRun.h"

#include "TestEnv.h"
#include "TestWindow.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>

#include <unistd.h>

namespace {

// The guard of a made-up machine "here": user 1000 owns every process but
// 5000; 710 is the window manager.
TEndGuard HereGuard() {
  TEndGuard g;
  g.PidMax = 32768;
  g.HostNames = {QStringLiteral("here")};
  g.OwnersKnown = true;
  g.WindowManager = {710};
  g.Uid = 1000;
  g.ProcessUser = [](qint64 Pid, uint &Real, uint &Effective) {
    Real = Effective = Pid == 5000 ? 0 : 1000;
    return true;
  };
  return g;
}

}  // namespace

// Every window is asked to close first; what is still there after the wait
// is ended, one attempt per program, when the program that made the window
// (as the X server tells it) may be ended; what the window claims is only
// logged. This program, the ones that started it, the session's leader and
// the window manager are left alone. Each window spared or closed, program
// ended and refusal is logged.
TEST(StarterTerminate, CloseFirstThenEndWhatStayed) {
  TStarterRun r;
  r.CloseWaitMs = 200;
  r.CloseCheckMs = 0;
  const qint64 own = qint64(::getpid());
  const QString here = QStringLiteral("here");
  // Title, what the window claims, the window, its machine, its maker.
  const QList<TTopWindow> all{{"Editor - notes.txt", 4711, 1, here, 4711},
                              {"Editor - other.txt", 4711, 2, here, 4711},
                              {"This program", 0, 3, here, own},
                              {"Over the network", 4712, 4, here, 0},
                              {"Root's terminal", 5000, 5, here, 5000},
                              {"Mail", 4800, 6, here, 4800},
                              {"Terminal that started us", 300, 7, here, 300},
                              {"Session", 200, 8, here, 200},
                              {"Viewer", 4900, 9, here, 4900},
                              {"Locked", 5100, 10, here, 5100},
                              {"Claims the window manager", 710, 11, here, 4950},
                              {"Window manager's own", 0, 12, here, 710},
                              {"Went to the background", 0, 13, here, 6000}};
  QList<TTopWindow> shownNow = all;
  QList<quint32> asked;
  QList<qint64> terminated;
  int lists = 0;
  r.Desktop.EndGuard = HereGuard;
  r.Desktop.GetTopWindowList = [&](QList<TTopWindow> &Windows, QString &) {
    ++lists;
    Windows = shownNow;
    return true;
  };
  r.Desktop.CloseWindow = [&](quint32 Window) {
    asked << Window;
    // The mail program closes at once; the viewer after a while.
    shownNow.erase(std::remove_if(shownNow.begin(), shownNow.end(), [&](const TTopWindow &w) { return w.Window == 6; }),
                   shownNow.end());
    return Window != 4;  // a window without a close protocol
  };
  r.Ui.Pause = [&](int) {
    if (lists >= 3)
      shownNow.erase(
          std::remove_if(shownNow.begin(), shownNow.end(), [&](const TTopWindow &w) { return w.Window == 9; }),
          shownNow.end());
  };
  r.Desktop.ParentProcessId = [&](qint64 Pid) -> qint64 { return Pid == own ? 300 : Pid == 300 ? 250 : 0; };
  r.Desktop.SessionLeader = [] { return qint64(200); };
  // 6000 is no longer the program that made its window when it is held.
  const QString notConnected = QStringLiteral("Process 6000 holds no connection to this X server.");
  QList<quint32> endedWindows;
  r.Desktop.TerminateProcess = [&](quint32 Window, qint64 Pid) {
    endedWindows << Window;
    TEndResult e;
    if (Pid == 6000) {
      e.Refusal = notConnected;
      return e;
    }
    terminated << Pid;
    e.Name = Pid == 4711 ? QStringLiteral("/usr/bin/editor") : QString();
    e.ErrorCode = Pid == 5100 ? 5 : 0;
    e.Ended = Pid != 5100;
    return e;
  };
  EXPECT_EQ(r.SparedProcesses(), (QList<qint64>{own, 300, 250, 200}));
  r.TerminatePrograms(false);
  EXPECT_EQ(asked, (QList<quint32>{1, 2, 4, 5, 6, 9, 10, 11, 13}));
  EXPECT_EQ(terminated, (QList<qint64>{4711, 5100, 4950}));
  // Each with the window it made, which it must still hold as it is ended.
  EXPECT_EQ(endedWindows, (QList<quint32>{1, 10, 11, 13}));
  EXPECT_EQ(r.LogList,
            (QStringList{"      Spared: \"This program\" (this program)",
                         "      Spared: \"Terminal that started us\" (a program that started this run)",
                         "      Spared: \"Session\" (a program that started this run)",
                         "      Spared: \"Window manager's own\" (the window manager)",
                         "      Closed: \"Mail\"",
                         "      Closed: \"Viewer\"",
                         "      Terminated: \"/usr/bin/editor\" (process 4711)",
                         "  *** Terminating of \"Over the network\" refused:",
                         "      The X server does not tell which program made the window.",
                         "  *** Terminating of \"Root's terminal\" refused:",
                         "      The process belongs to another user.",
                         "  *** Terminating of \"Locked\" failed:",
                         "      Access is denied",
                         "      Terminated: \"Claims the window manager\" (process 4950)",
                         "      Its window named process 710.",
                         "  *** Terminating of \"Went to the background\" refused:",
                         "      " + notConnected}))
      << r.LogList.join('\n').toStdString();
  EXPECT_EQ(r.ErrCount, 4);

  // Interactive: the same refusals and failures as error messages, nothing
  // logged; a window manager that takes no requests leaves ending as the only way.
  QStringList shown;
  r.Ui.ShowError = [&](const QString &Text) { shown << Text; };
  r.Desktop.CloseWindow = [](quint32) { return false; };
  shownNow = all;
  terminated.clear();
  r.LogList.clear();
  r.TerminatePrograms(true);
  EXPECT_TRUE(r.LogList.isEmpty()) << r.LogList.join('\n').toStdString();
  EXPECT_EQ(terminated, (QList<qint64>{4711, 4800, 4900, 5100, 4950}));
  ASSERT_EQ(shown.size(), 4);
  EXPECT_EQ(shown[1],
            QStringLiteral("Terminating of \"Root's terminal\" refused:\r\nThe process belongs to another user."));
  EXPECT_EQ(shown[2], QStringLiteral("Terminating of \"Locked\" failed:\r\nAccess is denied"));
  EXPECT_EQ(shown[3], "Terminating of \"Went to the background\" refused:\r\n" + notConnected);
}

TEST(StarterTerminate, WindowsThatCannotBeListed) {
  TStarterRun r;
  QString reason;
  r.Desktop.GetTopWindowList = [&](QList<TTopWindow> &, QString &Reason) {
    Reason = reason;
    return false;
  };
  r.TerminatePrograms(false);  // no desktop at all: nothing to end, nothing to say
  EXPECT_TRUE(r.LogList.isEmpty());
  reason = QStringLiteral("Under Wayland the windows of other programs cannot be listed.");
  r.TerminatePrograms(false);
  EXPECT_EQ(r.LogList, (QStringList{"  *** Running programs cannot be terminated:", "      " + reason}));
  EXPECT_EQ(r.ErrCount, 1);
}

#ifdef BV_TEST_WINDOW_PROGRAM
// Against a real X server and window manager: the test's own windows close
// when asked, one that stays is ended after the wait, and dock, desktop, the
// session leader's and this program's windows are left alone.
TEST(StarterTerminate, WindowsOfARealDesktop) {
  bvtest::XvfbServer server(true);
  ASSERT_FALSE(server.display().isEmpty()) << server.error().toStdString();
  bvtest::ScopedEnv display("DISPLAY", server.display());
  bvtest::ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
  bvtest::ScopedEnv sessionType("XDG_SESSION_TYPE", std::nullopt);
  using bvtest::TestWindow;
  TestWindow closes({"--title", "Editor"});
  TestWindow stubborn({"--title", "Save changes?", "--ignore-close"});
  TestWindow dock({"--title", "Panel", "--type", "DOCK"});
  TestWindow desktop({"--title", "Desktop", "--type", "DESKTOP"});
  TestWindow leader({"--title", "Session"});
  TestWindow own({"--title", "Test runner", "--pid", QString::number(::getpid())});
  for (TestWindow *w : {&closes, &stubborn, &dock, &desktop, &leader, &own}) ASSERT_NE(w->Id(), 0u);

  TStarterRun r;
  r.CloseWaitMs = 3000;
  r.CloseCheckMs = 50;
  r.Desktop.SessionLeader = [&] { return leader.Pid(); };
  // The window manager lists a window once it has taken it over.
  const QDeadlineTimer managed(bvtest::kWaitGuardMs);
  QList<TTopWindow> windows;
  QString reason;
  while (!managed.hasExpired() && (!GetTopWindowList(windows, reason) || windows.size() < 4)) QThread::msleep(20);
  ASSERT_EQ(windows.size(), 4) << reason.toStdString();

  r.TerminatePrograms(false);
  // The session's and this program's windows were spared, the editor closed
  // when asked, and the one that stayed was ended.
  ASSERT_EQ(r.LogList.size(), 4) << r.LogList.join('\n').toStdString();
  EXPECT_TRUE(r.LogList.mid(0, 2).contains(
      QStringLiteral("      Spared: \"Session\" (a program that started this run)")));
  EXPECT_TRUE(r.LogList.mid(0, 2).contains(QStringLiteral("      Spared: \"Test runner\" (this program)")));
  EXPECT_EQ(r.LogList[2], QStringLiteral("      Closed: \"Editor\""));
  EXPECT_EQ(r.LogList[3], QStringLiteral("      Terminated: \"%1\" (process %2)")
                              .arg(QFileInfo(QStringLiteral(BV_TEST_WINDOW_PROGRAM)).canonicalFilePath())
                              .arg(stubborn.Pid()));
  EXPECT_TRUE(closes.Ended());
  EXPECT_TRUE(closes.Output().contains("close-request"));
  EXPECT_TRUE(stubborn.Ended());
  EXPECT_TRUE(stubborn.Output().contains("close-request")) << "asked before it was ended";
  for (TestWindow *w : {&dock, &desktop, &leader, &own}) {
    EXPECT_FALSE(w->Ended(0)) << w->Output().constData();
    EXPECT_FALSE(w->Output().contains("close-request"));
  }
}
#endif
