// The built BvPlaner started as its scheduled tasks and desktop shortcuts
// start it: no display, a private home with the settings file, the stand-in
// of the main backup program and a system log of the test's own.
#include "planer/PlanerOptions.h"
#include "planer/PlanerShortcut.h"
#include "planer/Schedules.h"
#include "sched/ui/DesktopIconDlg.h"

#include "BorvaneStandIn.h"
#include "SyslogReceiver.h"
#include "LauncherCommand.h"
#include "TestEnv.h"
#include "platform/WinShell.h"
#include "sched/TaskCommandLine.h"
#include "sched/TaskDefinition.h"
#include "sched/TaskStore.h"
#include "sched/TaskTimes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <memory>

using bvtest::BorvaneStandIn;

namespace {

QString planerProgram() { return QStringLiteral(BV_BIN_DIR) + QStringLiteral("/BvPlaner"); }
QString taskRunner() { return QStringLiteral(BV_BIN_DIR) + QStringLiteral("/bv-taskrun"); }

const QString Nightly = QStringLiteral("Nightly 50%");

class PlanerEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QFileInfo(planerProgram()).isExecutable()) << planerProgram().toStdString();
    root = bvtest::newTempDir(QStringLiteral("e2e"));
    home = root + QStringLiteral("/home");
    runtime = root + QStringLiteral("/run");
    ASSERT_TRUE(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    log = std::make_unique<bvtest::SyslogReceiver>(root + QStringLiteral("/log"));
    ASSERT_TRUE(log->isBound());
    // The machine registry names the stand-in, as an installation would.
    bvtest::writeFile(root + QStringLiteral("/etc/xdg/borvane/registry.ini"),
                      ("[Software\\Borvane6]\nProgram=" + BorvaneStandIn::program() + "\n").toUtf8());
    task = home + QStringLiteral("/Documents/Borvane/Home files.buj");
    bvtest::writeFile(task, "[Global]\r\n");
    ini = home + QStringLiteral("/.config/Borvane6/BvPlaner.ini");
    QDir().mkpath(QFileInfo(ini).absolutePath());
    TPlanerSettings st;
    TSchedTask s;
    s.SName = Nightly;
    s.Task = task;
    s.Cycles = 3;
    s.Steps = 5;
    s.FirstDay = 0;
    st.Schedules = {s};
    WritePlanerSettings(ini, st);
  }

  // The environment of a scheduled run: no display, English texts, the test's
  // own home, configuration, system log and buses.
  QProcessEnvironment environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_ID", "LANGUAGE", "LC_ALL",
                             "LC_MESSAGES"})
      env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("XDG_CONFIG_DIRS"), root + QStringLiteral("/etc/xdg"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("BORVANE_STANDIN_DIR"), standin.recordDir());
    env.insert(QStringLiteral("BORVANE_SYSLOG_SOCKET"), log->path());
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + runtime + QStringLiteral("/no-bus"));
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=") + runtime + QStringLiteral("/no-bus"));
    return env;
  }

  bvtest::RunResult runProgram(const QString &program, const QStringList &args) {
    QProcess p;
    p.setProcessEnvironment(environment());
    p.setWorkingDirectory(root);
    p.start(program, args);
    bvtest::RunResult r;
    if (!p.waitForStarted(bvtest::kWaitGuardMs)) {
      ADD_FAILURE() << program.toStdString() << " did not start";
      return r;
    }
    p.closeWriteChannel();
    if (!p.waitForFinished(120000)) {
      p.kill();
      p.waitForFinished();
      ADD_FAILURE() << program.toStdString() << " did not end";
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
  }

  TSchedTask stored() const {
    TPlanerSettings st;
    ReadPlanerSettings(ini, st);
    return st.Schedules.value(0);
  }

  // The message of the next entry in the system log ("" when none comes).
  QString nextEntry() {
    const QString line = QString::fromUtf8(log->receive(bvtest::kWaitGuardMs));
    const int at = line.indexOf(QStringLiteral("event "));
    return at < 0 ? line : line.mid(at);
  }

  BorvaneStandIn standin;
  std::unique_ptr<bvtest::SyslogReceiver> log;
  QString root, home, runtime, task, ini;
};

TEST_F(PlanerEndToEnd, AScheduleNamedOnTheCommandLineRunsItsStepWithoutAWindow) {
  const bvtest::RunResult r = runProgram(planerProgram(), {QStringLiteral("NIGHTLY 50%")});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, QByteArray()) << r.err.constData();
  ASSERT_TRUE(standin.waitForCalls(1));
  EXPECT_EQ(standin.calls().at(0).args,
            (QStringList{task, "/startapp:bvplaner", "/mode:full", "/backupdir:Bu01F", "/force", "/hide", "/logmode:1"}));
  // A run without a display is a batch run: it reports to the system log.
  EXPECT_EQ(nextEntry(), QStringLiteral("event 0x40000017, category 2: ") + Nightly + QStringLiteral(" | ") + task +
                             QStringLiteral(" | Full | 1"));
  EXPECT_EQ(stored().NextCyc, 2);

  // Once a day: the second start only notes that.
  const bvtest::RunResult again = runProgram(planerProgram(), {Nightly, QStringLiteral("/logmode:2")});
  EXPECT_EQ(again.exitCode, 0);
  EXPECT_EQ(nextEntry(), QStringLiteral("event 0x40000018, category 2: ") + Nightly + QStringLiteral(" | ") + task);
  EXPECT_EQ(standin.calls().size(), 1);
  EXPECT_EQ(stored().NextCyc, 2);
}

TEST_F(PlanerEndToEnd, AnUnknownScheduleWithoutADisplayIsNotedAndShowsNoWindow) {
  const bvtest::RunResult r = runProgram(planerProgram(), {QStringLiteral("Weekly")});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(nextEntry(), QStringLiteral("event 0xC000001A, category 2: Weekly | ") + ini);
  EXPECT_TRUE(standin.calls().isEmpty());
  // Without a name at all a batch run has nothing to do either.
  EXPECT_EQ(runProgram(planerProgram(), {}).exitCode, 0);
  EXPECT_EQ(nextEntry(), QStringLiteral("event 0xC000001A, category 2:  | ") + ini);
}

TEST_F(PlanerEndToEnd, TheRunnerStartsTheScheduleOfAScheduledTask) {
  // A task as the wizard stores it for a schedule, in the user's task store.
  TTaskDefinition d;
  auto a = std::make_shared<TTaskActionData>();
  a->Path = planerProgram();
  a->Arguments = JoinTaskArguments({Nightly, QStringLiteral("/hide"), QStringLiteral("/logmode:1")});
  d.Actions << a;
  d.Data = QStringLiteral("Schedule-") + Nightly;
  d.Settings.DisallowStartIfOnBatteries = false;
  auto t = std::make_shared<TTaskTriggerData>();
  t->Kind = TASK_TRIGGER_DAILY;
  t->StartBoundary = DateTimeToIso(false, QDateTime(QDate(2024, 1, 1), QTime(3, 0)));
  d.Triggers << t;
  {
    bvtest::ScopedEnv dataHome("XDG_DATA_HOME", home + QStringLiteral("/.local/share"));
    const QString file = TaskFolderDir(QStringLiteral("\\")) + QStringLiteral("/Schedule-") + Nightly + QStringLiteral(".xml");
    SaveTaskFile(file, d);
    ASSERT_EQ(bvtest::run(QStringLiteral("xmllint"), {QStringLiteral("--noout"), file}).exitCode, 0);
  }
  const bvtest::RunResult r = runProgram(taskRunner(), {QStringLiteral("--run"), QStringLiteral("Schedule-") + Nightly});
  EXPECT_EQ(r.exitCode, 0) << r.err.constData();
  ASSERT_TRUE(standin.waitForCalls(1));
  EXPECT_EQ(standin.calls().at(0).args,
            (QStringList{task, "/startapp:bvplaner", "/mode:full", "/backupdir:Bu01F", "/force", "/hide", "/logmode:1"}));
  EXPECT_EQ(nextEntry(), QStringLiteral("event 0x40000017, category 2: ") + Nightly + QStringLiteral(" | ") + task +
                             QStringLiteral(" | Full | 1"));
}

TEST_F(PlanerEndToEnd, TheDesktopShortcutIsValidAndRunsTheSchedule) {
  // An options text as the shortcut dialog gives it back: an option with a
  // blank in double quotes.
  const QString other = home + QStringLiteral("/my plans/plan.ini");
  QDir().mkpath(QFileInfo(other).absolutePath());
  QFile::copy(ini, other);
  const QString options = QStringLiteral("/prompt:delay /hide \"/ini:") + other + QStringLiteral("\"");
  const QString name = ScheduleShortcutName(Nightly);
  ASSERT_EQ(CreateDesktopShortcut(name, planerProgram(), {Nightly}, options, {QStringLiteral("/interactive")},
                                  home + QStringLiteral("/Documents/Borvane/"), name, false),
            0);
  const QString file = DesktopShortcutFile(name);
  const QStringList argv = bvtest::LauncherCommand(file);
  ASSERT_EQ(argv, (QStringList{planerProgram(), Nightly, "/prompt:delay", "/hide", "/ini:" + other, "/interactive"}));

  const bvtest::RunResult r = runProgram(argv.at(0), argv.mid(1));
  EXPECT_EQ(r.exitCode, 0);
  ASSERT_TRUE(standin.waitForCalls(1));
  // The settings file of the shortcut is BvPlaner's, not the main program's.
  EXPECT_EQ(standin.calls().at(0).args,
            (QStringList{task, "/startapp:bvplaner", "/mode:full", "/backupdir:Bu01F", "/force", "/prompt:delay", "/hide"}));
  TPlanerSettings st;
  ReadPlanerSettings(other, st);
  EXPECT_EQ(st.Schedules.value(0).NextCyc, 2);
  EXPECT_EQ(stored().NextCyc, 0);
}

TEST(PlanerShortcutNames, NameAndPlace) {
  EXPECT_EQ(ScheduleShortcutName(QStringLiteral("Daily")), QStringLiteral("BvSched-Daily"));
  EXPECT_EQ(ScheduleShortcutName(QStringLiteral("Daily.2")), QStringLiteral("BvSched-Daily"));
  EXPECT_EQ(DesktopShortcutFile(ScheduleShortcutName(QStringLiteral("Daily"))),
            GetDesktopFolder() + QStringLiteral("/BvSched-Daily.desktop"));
}

}  // namespace
