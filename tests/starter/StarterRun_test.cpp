// BvStarter's run inside the test process: the command line, the backup
// program's command lines, the group runs against the stand-ins of su and of
// the backup program, the action question, the run log and terminating other
// programs. The built program itself is tested in BvStarterProgram_test.cpp.
#include "starter/StarterRun.h"

#include "BorvaneStandIn.h"
#include "BuConsts.h"
#include "suite/BvUtils.h"
#include "Clock.h"
#include "MockLogind.h"
#include "SmtpTestServer.h"
#include "TestEnv.h"
#include "TestWindow.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QThread>

#include <pwd.h>
#include <unistd.h>



using bvtest::BorvaneStandIn;

namespace {

const QString kFakeSu = QStringLiteral(BV_FAKE_SU);


QString touch(const QString &path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  bvtest::writeFile(path, "[Global]\r\n");
  return path;
}

// Options of a recorded call, each as it was written ("/name" or "/name:value").
QStringList optionsOf(const BorvaneStandIn::Call &c) {
  QStringList list;
  for (const QString &a : c.args)
    if (a.startsWith(QLatin1Char('/')) && !c.positional.contains(a)) list << a;
  return list;
}

class StarterRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = bvtest::newTempDir(QStringLiteral("run"));
    suLog = dir + QStringLiteral("/su.log");
    qputenv("BV_TEST_SU_LOG", QFile::encodeName(suLog));
    run.BvPath = standIn.install(dir + QStringLiteral("/bin"));
    run.StartSpacingMs = 0;
    run.LogRetryDelayMs = 0;
    run.Ui.ShowError = [this](const QString &Text) { shown << Text; };
    run.Ui.QueryPassword = [this](const QString &Prompt, QString &Password) {
      prompts << Prompt;
      if (answer.isNull()) return false;
      Password = answer;
      return true;
    };
  }

  TTaskProperties *addGroup(const QString &name, bool parallel) {
    TTaskProperties *g = run.Settings.Groups.Add(name);
    g->User = QStringLiteral("backup");
    g->Pwd = QStringLiteral("fixed pw");
    g->PwdPrompt = false;
    g->ParProc = parallel;
    return g;
  }

  QStringList suCalls() const {
    if (!QFile::exists(suLog)) return {};
    return QString::fromUtf8(bvtest::readFile(suLog)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }

  QString dir, suLog;
  bvtest::ScopedEnv su{SuProgramTestVariable, QFile::encodeName(kFakeSu)};
  bvtest::ScopedEnv log{"BV_TEST_SU_LOG", std::nullopt};
  bvtest::ScopedEnv wrong{"BV_TEST_SU_WRONG_PASSWORD", "wrong-one"};
  bvtest::ScopedEnv display{"DISPLAY", std::nullopt};
  BorvaneStandIn standIn;
  TStarterRun run;
  QStringList shown;
  QStringList prompts;
  QString answer;  // null: the password question is cancelled
};

}  // namespace

// ---------------------------------------------------------------- command line

TEST(StarterCommandLine, Options) {
  struct Case {
    QStringList args;
    const char *expect;  // force term log prompt lock dark end suspend | ini | last | list
  };
  const Case cases[] = {
      {{"-lo:0", "Nightly"}, "------ 0 0 |  | Nightly | Nightly"},
      {{"/logmode:1", "/force"}, "F-L--- 0 0 |  |  | "},
      {{"/logmode:x"}, "--L--- 0 0 |  |  | "},  // not a number counts as 1
      {{"/logmode"}, "------ 0 0 |  |  | "},    // a valued option needs its colon
      {{"/end:lockdown"}, "----K- 2 0 |  |  | "},
      {{"/end:POWEROFF", "/suspend:hibernate"}, "------ 1 2 |  |  | "},
      {{"/end:logoff", "/e:restart"}, "------ 4 0 |  |  | "},
      {{"/end:sleep", "/suspend:standby"}, "------ 0 1 |  |  | "},
      {{"/t", "/p", "/l", "/d"}, "-T-PKD 0 0 |  |  | "},
      {{"A", "B", "/force:x", "/i:/home/u/My Files/"}, "------ 0 0 | /home/u/My Files/ | A | A,B"},
      {{"/home/u/task.buj", "-FORCE"}, "F----- 0 0 |  | /home/u/task.buj | /home/u/task.buj"},
      {{"A,B", "", "/lang:de", "/unknown"}, "------ 0 0 |  | A,B | A,B"},
  };
  for (const Case &c : cases) {
    TStarterRun r;
    r.ReadCommandLine(c.args);
    const QString flags = QString(r.Force ? "F" : "-") + (r.TermProgs ? "T" : "-") + (r.WriteLog ? "L" : "-") +
                          (r.ActPrompt ? "P" : "-") + (r.FLockScreen ? "K" : "-") + (r.UseDarkMode ? "D" : "-");
    const QString got = QStringLiteral("%1 %2 %3 | %4 | %5 | %6")
                            .arg(flags)
                            .arg(int(r.LogOffMode))
                            .arg(int(r.SuspendMode))
                            .arg(r.IniOption, r.LastTask, r.ConfigList);
    EXPECT_EQ(got, QString::fromUtf8(c.expect)) << c.args.join(' ').toStdString();
  }
}

TEST(StarterCommandLine, BackupProgramOptions) {
  TStarterRun r;
  r.BvPath = QStringLiteral("/opt/Bor vane/Borvane");
  struct Case {
    int status;
    bool splash, sound, runAs;
    QString logDir;
    QString iniPath;
    QStringList expect;  // after the program and "/startapp:bvstarter"
  };
  const Case cases[] = {
      {1, false, false, false, "", "", {"/prompt:delay", "/nosound", "/wait:7", "/force", "/noaction"}},
      // Values with blanks stay one argument each.
      {0, true, true, true, "/var/log/bv x", "/cfg dir/",
       {"/prompt:quiet", "/ini:/cfg dir/", "/logdir:/var/log/bv x", "/hide", "/elevate", "/force", "/noaction"}},
      {2, false, true, false, "", "", {"/prompt:wait", "/force", "/noaction"}},
      {3, false, true, false, "", "", {"/prompt:error", "/wait:7", "/force", "/noaction"}},
      {4, false, true, false, "", "", {"/prompt:silent", "/force", "/noaction"}},
      {9, false, true, false, "", "", {"/prompt:delay", "/force", "/noaction"}},
  };
  for (const Case &c : cases) {
    r.Settings.Groups.Clear();
    TTaskProperties *g = r.Settings.Groups.Add(QStringLiteral("G"));
    g->Status = c.status;
    g->NoSplash = c.splash;
    g->PlaySound = c.sound;
    g->RunAs = c.runAs;
    g->Delay = 7;
    g->AltLogDir = c.logDir;
    r.AIniPath = c.iniPath;
    const QStringList cmd = r.BuildCommandLine(0);
    ASSERT_GE(cmd.size(), 2);
    EXPECT_EQ(cmd[0], r.BvPath);
    EXPECT_EQ(cmd[1], QStringLiteral("/startapp:bvstarter"));
    EXPECT_EQ(cmd.mid(2), c.expect) << c.status;
  }
  EXPECT_TRUE(r.BuildCommandLine(5).isEmpty());
}

// ---------------------------------------------------------------- group runs

TEST_F(StarterRunTest, ParallelGroupStartsEachEnabledTaskWithItsInstanceAndDelay) {
  TTaskProperties *g = addGroup(QStringLiteral("Par"), true);
  g->StartDelay = 30;
  const QString a = touch(dir + QStringLiteral("/A.buj"));
  const QString b = touch(dir + QStringLiteral("/B.buj"));
  const QString c = touch(dir + QStringLiteral("/C d.buj"));
  g->AddTask(a, false);
  g->AddTask(b, true);
  g->AddTask(c, true);

  EXPECT_TRUE(run.RunGroup(0, false));
  const auto calls = standIn.calls();
  ASSERT_EQ(calls.size(), 2);
  QMap<QString, BorvaneStandIn::Call> byTask;
  for (const auto &call : calls) byTask[call.positional.value(0)] = call;
  ASSERT_TRUE(byTask.contains(b) && byTask.contains(c));
  EXPECT_EQ(optionsOf(byTask[b]), (QStringList{"/startapp:bvstarter", "/prompt:delay", "/nosound", "/wait:5",
                                               "/force", "/noaction", "/delay:30", "/xinst:2"}));
  EXPECT_EQ(byTask[c].args.mid(5), (QStringList{"/noaction", "/delay:60", "/xinst:3", c}));
  EXPECT_EQ(run.LogList, (QStringList{"      Backup task: " + b, "      Backup task: " + c}));
  EXPECT_EQ(run.ErrCount, 0);
  EXPECT_TRUE(prompts.isEmpty());
  // Every start logs on once, with the group's account and fixed password.
  EXPECT_EQ(suCalls(), (QStringList{"backup\tfixed pw\t", "backup\tfixed pw\t"}));
}

TEST_F(StarterRunTest, ParallelWithoutStartDelayAndExitCodes) {
  TTaskProperties *g = addGroup(QStringLiteral("Par"), true);
  const QString a = touch(dir + QStringLiteral("/A.buj"));
  const QString b = touch(dir + QStringLiteral("/B.buj"));
  g->AddTask(a, true);
  g->AddTask(b, true);
  standIn.setExitCode(4, QStringLiteral("B"));
  EXPECT_TRUE(run.RunGroup(0, false));
  for (const auto &call : standIn.calls()) EXPECT_FALSE(call.optionValue("delay").size()) << call.args.join(' ').toStdString();
  EXPECT_EQ(run.LogList.mid(2),
            QStringList{"  *** Error reported by Borvane: Errors during backup! - Backup task: " + b});
  EXPECT_EQ(run.ErrCount, 1);
}

TEST_F(StarterRunTest, SequentialGroupRunsOneProcessForAllTasks) {
  TTaskProperties *g = addGroup(QStringLiteral("Seq"), false);
  g->StartDelay = 30;  // only for parallel runs
  const QString a = touch(dir + QStringLiteral("/My Tasks/A b.buj"));
  const QString b = touch(dir + QStringLiteral("/B.buj"));
  const QString off = touch(dir + QStringLiteral("/Off.buj"));
  g->AddTask(a, true);
  g->AddTask(off, false);
  g->AddTask(b, true);
  standIn.setExitCode(1);
  EXPECT_TRUE(run.RunGroup(0, false));
  const auto calls = standIn.calls();
  ASSERT_EQ(calls.size(), 1);
  EXPECT_EQ(calls[0].args, (QStringList{"/startapp:bvstarter", "/prompt:delay", "/nosound", "/wait:5", "/force",
                                        "/noaction", a, b}));
  // Exit code 1 of the program is its own "task not found", not a logon failure.
  EXPECT_EQ(run.LogList, (QStringList{"      Backup task: " + a, "      Backup task: " + b,
                                      "  *** Error reported by Borvane: Task not found!"}));
}

TEST_F(StarterRunTest, GroupWithoutEnabledTasksStartsNothing) {
  TTaskProperties *g = addGroup(QStringLiteral("Empty"), false);
  EXPECT_TRUE(run.RunGroup(0, false));
  g->AddTask(touch(dir + QStringLiteral("/A.buj")), false);
  EXPECT_TRUE(run.RunGroup(0, false));
  g->ParProc = true;
  EXPECT_TRUE(run.RunGroup(0, true));
  EXPECT_EQ(run.LogList, (QStringList{"  *** No backup tasks specified!", "  *** No backup tasks specified!"}));
  EXPECT_EQ(shown, QStringList{"No backup tasks specified!"});
  EXPECT_TRUE(standIn.calls().isEmpty());
  EXPECT_TRUE(suCalls().isEmpty());
}

TEST_F(StarterRunTest, WrongPasswordIsReportedAndTriedOnlyOnce) {
  TTaskProperties *g = addGroup(QStringLiteral("Par"), true);
  g->Pwd = QStringLiteral("wrong-one");
  const QString a = touch(dir + QStringLiteral("/A.buj"));
  const QString b = touch(dir + QStringLiteral("/B.buj"));
  g->AddTask(a, true);
  g->AddTask(b, true);
  EXPECT_TRUE(run.RunGroup(0, false));
  const QString failure = QStringLiteral("  *** Error on starting Borvane: su: Authentication failure");
  EXPECT_EQ(run.LogList, (QStringList{"      Backup task: " + a, failure, "      Backup task: " + b, failure}));
  EXPECT_EQ(run.ErrCount, 2);
  EXPECT_EQ(suCalls(), QStringList{"backup\twrong-one\t"});
  EXPECT_TRUE(standIn.calls().isEmpty());

  // The same in one process.
  run.LogList.clear();
  g->ParProc = false;
  EXPECT_TRUE(run.RunGroup(0, false));
  EXPECT_EQ(run.LogList.last(), failure);
}

TEST_F(StarterRunTest, PasswordQuestion) {
  TTaskProperties *g = addGroup(QStringLiteral("Nightly"), false);
  g->User = QStringLiteral("OFFICE\\backup");
  g->AddTask(touch(dir + QStringLiteral("/A.buj")), true);
  g->PwdPrompt = true;  // asks although a password is stored
  EXPECT_FALSE(run.RunGroup(0, false));
  ASSERT_EQ(prompts.size(), 1);
  EXPECT_EQ(prompts[0], QStringLiteral("Enter the password for user \"OFFICE\\backup\"\r\n"
                                       "to start the backups of group \"Nightly\""));
  EXPECT_TRUE(standIn.calls().isEmpty());

  answer = QStringLiteral("typed");
  EXPECT_TRUE(run.RunGroup(0, false));
  // A domain other than this computer stays part of the login name.
  EXPECT_EQ(suCalls(), QStringList{"OFFICE\\backup\ttyped\t"});

  // Without a stored password the question comes in any case.
  g->PwdPrompt = false;
  g->Pwd.clear();
  prompts.clear();
  answer = QString();
  EXPECT_FALSE(run.RunGroup(0, false));
  EXPECT_EQ(prompts.size(), 1);

  // Nobody to ask: the group is not run, and the run goes on with the next.
  run.Ui.QueryPassword = [](const QString &, QString &) { return int(PasswordNotAsked); };
  EXPECT_TRUE(run.RunGroup(0, false));
  EXPECT_TRUE(run.LogList.last().startsWith(QStringLiteral("  *** Backup group \"Nightly\" was not run: ")))
      << run.LogList.last().toStdString();
  run.Ui.QueryPassword = nullptr;
  run.LogList.clear();
  EXPECT_TRUE(run.RunGroup(0, false));
  EXPECT_EQ(run.LogList.size(), 1);
  EXPECT_EQ(standIn.calls().size(), 1);
}

TEST_F(StarterRunTest, InteractiveErrorsAreShownUnlessTheStatusWindowDidIt) {
  TTaskProperties *g = addGroup(QStringLiteral("G"), false);
  g->AddTask(touch(dir + QStringLiteral("/A.buj")), true);
  standIn.setExitCode(4);
  struct Case {
    int status;
    int exitCode;
    bool shown;
  };
  const Case cases[] = {{4, 4, false}, {2, 4, false}, {3, 4, false}, {1, 4, true}, {0, 4, true}, {4, 5, true}};
  for (const Case &c : cases) {
    g->Status = c.status;
    standIn.setExitCode(c.exitCode);
    shown.clear();
    EXPECT_TRUE(run.RunGroup(0, true));
    EXPECT_EQ(shown.size(), c.shown ? 1 : 0) << c.status << " " << c.exitCode;
  }
  EXPECT_EQ(run.ErrCount, 0);
  // Unattended, the log gets it whatever the status window did.
  g->Status = 4;
  standIn.setExitCode(4);
  run.LogList.clear();
  EXPECT_TRUE(run.RunGroup(0, false));
  EXPECT_EQ(run.LogList.last(), QStringLiteral("  *** Error reported by Borvane: Errors during backup!"));
}

TEST_F(StarterRunTest, EditingATaskAsTheAccount) {
  TTaskProperties *g = addGroup(QStringLiteral("G"), true);
  run.EditTask(0, 0);
  EXPECT_EQ(shown, QStringList{"No backup tasks specified!"});
  const QString a = touch(dir + QStringLiteral("/A.buj"));
  const QString b = touch(dir + QStringLiteral("/My jobs/B c.buj"));
  g->AddTask(a, true);
  g->AddTask(b, false);  // switched off, still editable
  g->AltLogDir = QStringLiteral("/var/log/bv logs");
  run.EditTask(0, 1);
  run.EditTask(0, -1);
  const auto calls = standIn.calls();
  ASSERT_EQ(calls.size(), 2);
  EXPECT_EQ(calls[0].args, (QStringList{"/startapp:bvstarter", "/logdir:/var/log/bv logs", b, "/edit"}));
  EXPECT_EQ(calls[1].positional, QStringList{a});
  EXPECT_TRUE(prompts.isEmpty());

  // Without a stored password it asks, naming the task file.
  g->Pwd.clear();
  run.EditTask(0, 1);
  EXPECT_EQ(prompts, QStringList{"Enter the password for user \"backup\"\r\nto start the backup task \"B c.buj\""});
  EXPECT_EQ(standIn.calls().size(), 2);
  answer = QStringLiteral("wrong-one");
  shown.clear();
  run.EditTask(0, 1);
  EXPECT_EQ(shown, QStringList{"Error on starting Borvane: su: Authentication failure"});
}

// The backup program works where BvStarter was started (the account may use
// that folder here), and every path it is handed is absolute: a relative log
// folder or task file means the same file for it as for the user.
TEST_F(StarterRunTest, CallersFolderAndAbsolutePaths) {
  const QString here = dir + QStringLiteral("/here");
  touch(here + QStringLiteral("/jobs/A.buj"));
  touch(here + QStringLiteral("/jobs/B c.buj"));
  const QString old = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(here));
  const QString cwd = QDir::currentPath();
  TTaskProperties *seq = addGroup(QStringLiteral("Seq"), false);
  seq->AltLogDir = QStringLiteral("logs/bv");
  seq->AddTask(QStringLiteral("jobs/A.buj"), true);
  seq->AddTask(QStringLiteral("./jobs/B c.buj"), true);
  TTaskProperties *par = addGroup(QStringLiteral("Par"), true);
  par->AltLogDir = QStringLiteral("%userprofile%/logs");  // the backup program's own placeholder
  par->AddTask(QStringLiteral("jobs/A.buj"), true);
  EXPECT_TRUE(run.RunGroup(0, false));
  EXPECT_TRUE(run.RunGroup(1, false));
  run.EditTask(0, 1);
  ASSERT_TRUE(QDir::setCurrent(old));

  const auto calls = standIn.calls();
  ASSERT_EQ(calls.size(), 3);
  for (const auto &c : calls) EXPECT_EQ(c.workDir, QFileInfo(here).canonicalFilePath());
  EXPECT_EQ(calls[0].optionValue(QStringLiteral("logdir")), cwd + QStringLiteral("/logs/bv"));
  EXPECT_EQ(calls[0].positional, (QStringList{cwd + "/jobs/A.buj", cwd + "/jobs/B c.buj"}));
  EXPECT_EQ(calls[1].optionValue(QStringLiteral("logdir")), QStringLiteral("%userprofile%/logs"));
  EXPECT_EQ(calls[1].positional, QStringList{cwd + "/jobs/A.buj"});
  EXPECT_EQ(calls[2].optionValue(QStringLiteral("logdir")), cwd + QStringLiteral("/logs/bv"));
  EXPECT_EQ(calls[2].positional, QStringList{cwd + "/jobs/B c.buj"});
  EXPECT_EQ(run.ErrCount, 0) << run.LogList.join('\n').toStdString();
}

// A group of the account BvStarter runs as starts its tasks directly: no su,
// and no password to ask for.
TEST_F(StarterRunTest, OwnAccountNeedsNoPassword) {
  const passwd *pw = ::getpwuid(::geteuid());
  ASSERT_NE(pw, nullptr);
  TTaskProperties *g = addGroup(QStringLiteral("Mine"), false);
  g->User = QString::fromLocal8Bit(pw->pw_name);
  g->Pwd.clear();
  g->PwdPrompt = true;
  const QString a = touch(dir + QStringLiteral("/A.buj"));
  g->AddTask(a, true);
  EXPECT_TRUE(run.RunGroup(0, false));
  g->ParProc = true;
  EXPECT_TRUE(run.RunGroup(0, false));
  run.EditTask(0, 0);
  EXPECT_TRUE(prompts.isEmpty());
  EXPECT_TRUE(suCalls().isEmpty());
  const auto calls = standIn.calls();
  ASSERT_EQ(calls.size(), 3);
  EXPECT_EQ(calls[1].optionValue(QStringLiteral("xinst")), QStringLiteral("1"));
  EXPECT_EQ(calls[2].args.last(), QStringLiteral("/edit"));
  EXPECT_EQ(run.ErrCount, 0);
  EXPECT_TRUE(shown.isEmpty());
}

// A program of the user's choice, started as the group's account and not
// waited for; its command line may quote a path with blanks.
TEST_F(StarterRunTest, StartingAnApplicationAsTheAccount) {
  EXPECT_EQ(SplitCommandText(QStringLiteral("  \"/opt/my app/run\" -x \"a b\"  c ")),
            (QStringList{"/opt/my app/run", "-x", "a b", "c"}));
  const QString program = standIn.install(dir + QStringLiteral("/my apps"));
  standIn.setWaitForFile(dir + QStringLiteral("/release"));
  EXPECT_EQ(run.StartApplication(QStringLiteral("backup"), QStringLiteral("fixed pw"),
                                 QLatin1Char('"') + program + QStringLiteral("\" /x \"a b\"")),
            QString());
  // Still running: nobody waits for it.
  ASSERT_TRUE(standIn.waitForCalls(1, false, bvtest::kWaitGuardMs));
  EXPECT_EQ(standIn.calls()[0].args, (QStringList{"/x", "a b"}));
  EXPECT_FALSE(standIn.calls()[0].finished);
  bvtest::writeFile(dir + QStringLiteral("/release"), "go");
  EXPECT_EQ(suCalls(), QStringList{"backup\tfixed pw\t"});

  EXPECT_TRUE(run.StartApplication(QStringLiteral("backup"), QStringLiteral("wrong-one"), program)
                  .startsWith(QStringLiteral("Error starting application: su: Authentication failure")));
  EXPECT_TRUE(run.StartApplication(QStringLiteral("backup"), QStringLiteral("fixed pw"), dir + QStringLiteral("/none"))
                  .startsWith(QStringLiteral("Error starting application: ")));
  EXPECT_TRUE(run.StartApplication(QStringLiteral("backup"), QStringLiteral("fixed pw"), QStringLiteral("  "))
                  .startsWith(QStringLiteral("Error starting application: ")));
}

// ---------------------------------------------------------------- unattended run

class StarterForceTest : public StarterRunTest {
 protected:
  void SetUp() override {
    StarterRunTest::SetUp();
    logind = std::make_unique<bvtest::MockLogind>();
    ASSERT_TRUE(logind->isRunning()) << logind->error().toStdString();
    session = logind->addSession(QStringLiteral("c1"), getuid(), QStringLiteral("anna"));
    ASSERT_TRUE(logind->setSessionOfThisProcess(session));
    clearCalls();
    run.Force = true;
    run.LogName = dir + QStringLiteral("/logs/BvStarter.log");
    TTaskProperties *g = addGroup(QStringLiteral("Daily"), false);
    g->AddTask(touch(dir + QStringLiteral("/A.buj")), true);
  }

  void clearCalls() {
    logind->bus().clearCalls(QStringLiteral("org.freedesktop.login1"), bvtest::MockLogind::managerPath());
    logind->bus().clearCalls(QStringLiteral("org.freedesktop.login1"), session);
  }

  // The calls that act on the machine or the session.
  QStringList actions() { return logind->machineActions(session); }

  std::unique_ptr<bvtest::MockLogind> logind;
  QString session;
};

TEST_F(StarterForceTest, TheActionChosenReplacesTheCommandLines) {
  struct Case {
    int answer;
    TDownMode down;
    TSuspendMode suspend;
    const char *actions;
  };
  const Case cases[] = {
      {0, dmShutdown, smNone, "PowerOff"},  // "Only backup": the command line stands
      {1, dmShutdown, smNone, "Suspend"},   // standby instead of shutting down
      {2, dmNone, smStandby, "Hibernate"},
      {3, dmNone, smHibernate, "session.Terminate"},
      {4, dmNone, smNone, "Reboot"},
      {5 + SelectActionTerminateFlag, dmNone, smNone, "PowerOff"},
      {SelectActionNotAsked, dmRestart, smNone, "Reboot"},
  };
  for (const Case &c : cases) {
    clearCalls();
    run.ActPrompt = true;
    run.TermProgs = false;
    run.LogOffMode = c.down;
    run.SuspendMode = c.suspend;
    run.ConfigList = QStringLiteral("Daily,Weekly");
    QString caption;
    bool terminated = false;
    run.Desktop.GetTopWindowList = [&](QList<TTopWindow> &, QString &) {
      terminated = true;
      return true;
    };
    run.Ui.SelectAction = [&](const QString &Caption) {
      caption = Caption;
      return c.answer;
    };
    EXPECT_TRUE(run.CheckForce());
    EXPECT_EQ(caption, QStringLiteral("Start configured backups as different user:\nDaily, Weekly"));
    EXPECT_EQ(actions().join(','), QString::fromUtf8(c.actions)) << c.answer;
    EXPECT_EQ(terminated, c.answer >= 0 && (c.answer & SelectActionTerminateFlag) != 0) << c.answer;
  }
  EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
}

TEST_F(StarterForceTest, CancelledPromptDoesNothing) {
  run.ActPrompt = true;
  run.WriteLog = true;
  run.LogOffMode = dmShutdown;
  run.ConfigList = QStringLiteral("Daily");
  run.LogList << QStringLiteral("earlier");
  run.Ui.SelectAction = [](const QString &) { return int(SelectActionCancelled); };
  EXPECT_TRUE(run.CheckForce());
  EXPECT_TRUE(standIn.calls().isEmpty());
  EXPECT_FALSE(QFile::exists(run.LogName));
  EXPECT_TRUE(actions().isEmpty());
}

TEST_F(StarterForceTest, RunLogAndLockScreen) {
  run.WriteLog = true;
  run.FLockScreen = true;
  run.ConfigList = QStringLiteral("daily,,Nowhere");
  Clock::SetNow(QDateTime(QDate(2024, 3, 1), QTime(22, 5, 9)));
  EXPECT_TRUE(run.CheckForce());
  Clock::Reset();
  ASSERT_EQ(standIn.calls().size(), 1);
  EXPECT_EQ(actions(), QStringList{"session.Lock"});

  const QString expected = GetProgramTitle(4) + QStringLiteral(
      "\r\n"
      "  ==> Start: 2024-03-01 22:05:09\r\n"
      "  ->  Backup group: Daily - User name: backup\r\n"
      "      Backup task: %1/A.buj\r\n"
      "  *** Unknown group: Nowhere\r\n"
      "  ==> End: 2024-03-01 22:05:09\r\n"
      "\r\n").arg(dir);
  EXPECT_EQ(QString::fromUtf8(bvtest::readFile(run.LogName)), expected);
  EXPECT_EQ(run.ErrCount, 1);

  // The next run is appended; without "logmode" nothing is written, but the
  // lines are there for the mail.
  EXPECT_TRUE(run.CheckForce());
  run.WriteLog = false;
  bvtest::SmtpTestServer smtp;
  ASSERT_TRUE(smtp.isRunning()) << smtp.error().toStdString();
  MailDlg::TMailData &mail = run.Settings.MailData;
  mail.SMTP = QStringLiteral("localhost");
  mail.Port = smtp.port(QStringLiteral("plain"));
  mail.ReplyTo = QStringLiteral("desk@example.org");
  mail.Recipients = QStringLiteral("alice@example.org");
  mail.Enabled = true;
  EXPECT_TRUE(run.CheckForce());
  EXPECT_EQ(QString::fromUtf8(bvtest::readFile(run.LogName)).count(QStringLiteral("  ==> Start: ")), 2);
  EXPECT_EQ(run.LogList.filter(QStringLiteral("Unknown group")).size(), 1);
  ASSERT_EQ(smtp.messageCount(), 1);
  EXPECT_TRUE(smtp.message(0)[QStringLiteral("body")].toString().contains(QStringLiteral("Unknown group: Nowhere")));
  // Without errors nothing is mailed.
  run.ConfigList = QStringLiteral("Daily");
  EXPECT_TRUE(run.CheckForce());
  EXPECT_EQ(smtp.messageCount(), 1);
}

TEST_F(StarterForceTest, UnknownGroupIsToldEvenWithoutTheLog) {
  // Without "logmode" and without mail, the log is the only place the run
  // would say it: a group name with a typo must not pass unnoticed.
  QStringList told;
  run.Ui.Tell = [&](const QString &Text) { told << Text; };
  run.WriteLog = false;
  run.LogOffMode = dmShutdown;
  run.ConfigList = QStringLiteral("Nowhere,Daily");
  EXPECT_TRUE(run.CheckForce());
  EXPECT_EQ(told, (QStringList{"Unknown group: Nowhere", "The system will be shut down!"}));
  EXPECT_FALSE(QFile::exists(run.LogName));
  EXPECT_EQ(run.ErrCount, 1);
  // The groups that exist still run, and the end action the run was started
  // for still comes.
  EXPECT_EQ(standIn.calls().size(), 1);
  EXPECT_EQ(actions(), QStringList{"PowerOff"});
}

// An end action that follows errors is told as well, so that a machine that
// goes down after a failed run does not do so without a word when the log is
// off; a run without errors tells nothing.
TEST_F(StarterForceTest, EndActionAfterErrorsIsTold) {
  struct Case {
    const char *groups;
    TDownMode down;
    TSuspendMode suspend;
    QStringList told;
    const char *actions;
  };
  const Case cases[] = {
      {"Nowhere", dmRestart, smNone, {"Unknown group: Nowhere", "The system will be restarted!"}, "Reboot"},
      {"Nowhere", dmPowerOff, smNone, {"Unknown group: Nowhere", "The system will be shut down!"}, "PowerOff"},
      {"Nowhere", dmNone, smStandby,
       {"Unknown group: Nowhere", "The system will enter the standby state!"}, "Suspend"},
      {"Nowhere", dmNone, smNone, {"Unknown group: Nowhere"}, ""},
      {"Daily", dmRestart, smNone, {}, "Reboot"},
  };
  for (const Case &c : cases) {
    clearCalls();
    QStringList told;
    run.Ui.Tell = [&](const QString &Text) { told << Text; };
    run.WriteLog = false;
    run.ConfigList = QString::fromLatin1(c.groups);
    run.LogOffMode = c.down;
    run.SuspendMode = c.suspend;
    EXPECT_TRUE(run.CheckForce());
    EXPECT_EQ(told, c.told) << c.groups << " " << int(c.down) << " " << int(c.suspend);
    EXPECT_EQ(actions().join(','), QString::fromUtf8(c.actions)) << c.groups;
  }
}

TEST_F(StarterForceTest, EndNoticesAndActions) {
  struct Case {
    TDownMode down;
    TSuspendMode suspend;
    const char *notice;  // empty: none
    const char *actions;
  };
  const Case cases[] = {
      {dmShutdown, smNone, "  ==> The system will be shut down!", "PowerOff"},
      {dmPowerOff, smNone, "", "PowerOff"},
      {dmRestart, smHibernate, "  ==> The system will be restarted!", "Reboot"},
      {dmLogOff, smHibernate, "  ==> The user will be logged off!", "session.Terminate"},
      {dmNone, smStandby, "  ==> The system will enter the standby state!", "Suspend"},
      {dmNone, smHibernate, "  ==> The system will enter the hibernate state!", "Hibernate"},
      {dmNone, smNone, "", ""},
  };
  run.ConfigList = QStringLiteral("Daily");
  for (const Case &c : cases) {
    clearCalls();
    run.LogOffMode = c.down;
    run.SuspendMode = c.suspend;
    EXPECT_TRUE(run.CheckForce());
    const QString last = run.LogList.last();
    if (*c.notice)
      EXPECT_EQ(last, QString::fromUtf8(c.notice));
    else
      EXPECT_TRUE(last.startsWith(QStringLiteral("  ==> End: "))) << last.toStdString();
    EXPECT_EQ(actions().join(','), QString::fromUtf8(c.actions)) << int(c.down) << int(c.suspend);
  }
  EXPECT_TRUE(shown.isEmpty());
}

TEST_F(StarterForceTest, FailuresOnTheWayDoNotStopTheRun) {
  // The password question of the first group is cancelled by a person: later
  // groups do not run, the log is written and the end action still comes.
  TTaskProperties *asks = addGroup(QStringLiteral("Asks"), false);
  asks->PwdPrompt = true;
  asks->AddTask(touch(dir + QStringLiteral("/B.buj")), true);
  logind->failMethod(QStringLiteral("PowerOff"), QStringLiteral("b"), QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                     QStringLiteral("Not allowed"));
  run.WriteLog = true;
  run.LogOffMode = dmShutdown;
  run.ConfigList = QStringLiteral("Asks,Daily");
  run.LogName = dir + QStringLiteral("/file/below");
  touch(dir + QStringLiteral("/file"));
  int pauses = 0;
  run.Ui.Pause = [&](int) { ++pauses; };
  EXPECT_TRUE(run.CheckForce());
  EXPECT_TRUE(standIn.calls().isEmpty());
  // Each group not run says why.
  EXPECT_EQ(run.LogList.filter(QStringLiteral("***")),
            (QStringList{"  *** Canceled by user", "  *** Backup group \"Daily\" was not run: the run was canceled.",
                         "  *** Error on shutting down or logging off!"}));
  EXPECT_EQ(run.ExitCode, reCancelled);
  // The log file could not be opened: one retry after the pause, then nothing;
  // the same for the failed end action that would have joined it.
  EXPECT_EQ(pauses, 2);
  EXPECT_FALSE(QFile::exists(run.LogName));
  // The failed end action is shown (answered by itself when nobody is there).
  ASSERT_EQ(shown.size(), 1);
  EXPECT_TRUE(shown[0].startsWith(QStringLiteral("  *** Error on shutting down or logging off!\r\n"))) << shown[0].toStdString();
  EXPECT_TRUE(shown[0].contains(QStringLiteral("Not allowed")));
}

// The log is written before the end action; its failure joins it, once.
TEST_F(StarterForceTest, FailedEndActionJoinsTheLog) {
  logind->failMethod(QStringLiteral("Reboot"), QStringLiteral("b"), QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                     QStringLiteral("Not allowed"));
  run.WriteLog = true;
  run.LogOffMode = dmRestart;
  run.ConfigList = QStringLiteral("Daily");
  EXPECT_TRUE(run.CheckForce());
  // Each part ends with an empty line, as every run does.
  const QString log = QString::fromUtf8(bvtest::readFile(run.LogName));
  EXPECT_TRUE(log.contains(QStringLiteral("  ==> The system will be restarted!\r\n\r\n"
                                          "  *** Error on shutting down or logging off!\r\n      ")))
      << log.toStdString();
  EXPECT_TRUE(log.endsWith(QStringLiteral("Not allowed\r\n\r\n"))) << log.toStdString();
  EXPECT_EQ(actions().filter(QStringLiteral("Reboot")).size(), 1) << "tried once, never again";
  EXPECT_EQ(shown.size(), 1);
}

TEST_F(StarterForceTest, MissingBackupProgram) {
  run.BvPath.clear();
  run.LogOffMode = dmShutdown;
  run.WriteLog = true;
  run.ConfigList = QStringLiteral("Daily");
  EXPECT_TRUE(run.CheckForce());
  EXPECT_EQ(shown, QStringList{BackupProgramNotFoundText()});
  EXPECT_TRUE(run.LogList.isEmpty());
  EXPECT_FALSE(QFile::exists(run.LogName));
  EXPECT_TRUE(actions().isEmpty());
  // An interactive start reports it too and goes on to the window.
  run.Force = false;
  EXPECT_FALSE(run.CheckForce());
  EXPECT_EQ(shown.size(), 2);
  run.BvPath = QStringLiteral("/x");
  EXPECT_FALSE(run.CheckForce());
}

// ---------------------------------------------------------------- other programs

// The guard of a made-up machine "here": user 1000 owns every process but 5000.
TEndGuard HereGuard() {
  TEndGuard g;
  g.PidMax = 32768;
  g.HostNames = {QStringLiteral("here")};
  g.Uid = 1000;
  g.ProcessUser = [](qint64 Pid, uint &Real, uint &Effective) {
    Real = Effective = Pid == 5000 ? 0 : 1000;
    return true;
  };
  return g;
}

// Every window is asked to close first; what is still there after the wait
// is ended, one attempt per program, when its window names a process that may
// be ended. This program, the ones that started it and the session's leader
// are left alone. Each window closed, program ended and refusal is logged.
TEST(StarterTerminate, CloseFirstThenEndWhatStayed) {
  TStarterRun r;
  r.CloseWaitMs = 200;
  r.CloseCheckMs = 0;
  const qint64 own = qint64(::getpid());
  const QString here = QStringLiteral("here");
  const QList<TTopWindow> all{{"Editor - notes.txt", 4711, 1, here},  {"Editor - other.txt", 4711, 2, here},
                              {"This program", own, 3, here},        {"Unknown owner", 0, 4, here},
                              {"Root's terminal", 5000, 5, here},    {"Mail", 4800, 6, here},
                              {"Terminal that started us", 300, 7, here}, {"Session", 200, 8, here},
                              {"Viewer", 4900, 9, here},             {"Locked", 5100, 10, here}};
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
    shownNow.erase(std::remove_if(shownNow.begin(), shownNow.end(),
                                  [&](const TTopWindow &w) { return w.Window == 6; }),
                   shownNow.end());
    return Window != 4;  // a window without a close protocol
  };
  r.Ui.Pause = [&](int) {
    if (lists >= 3)
      shownNow.erase(std::remove_if(shownNow.begin(), shownNow.end(),
                                    [&](const TTopWindow &w) { return w.Window == 9; }),
                     shownNow.end());
  };
  r.Desktop.ParentProcessId = [&](qint64 Pid) -> qint64 { return Pid == own ? 300 : Pid == 300 ? 250 : 0; };
  r.Desktop.SessionLeader = [] { return qint64(200); };
  r.Desktop.ProcessImageName = [](qint64 Pid) { return Pid == 4711 ? QStringLiteral("/usr/bin/editor") : QString(); };
  r.Desktop.TerminateProcess = [&](qint64 Pid, int &Code) {
    terminated << Pid;
    Code = Pid == 5100 ? 5 : 0;
    return Pid != 5100;
  };
  EXPECT_EQ(r.SparedProcesses(), (QList<qint64>{own, 300, 250, 200}));
  r.TerminatePrograms(false);
  EXPECT_EQ(asked, (QList<quint32>{1, 2, 4, 5, 6, 9, 10}));
  EXPECT_EQ(terminated, (QList<qint64>{4711, 5100}));
  EXPECT_EQ(r.LogList, (QStringList{"      Closed: \"Mail\"",
                                    "      Closed: \"Viewer\"",
                                    "      Terminated: \"/usr/bin/editor\" (process 4711)",
                                    "  *** Terminating of \"Unknown owner\" refused:",
                                    "      The window does not name its process.",
                                    "  *** Terminating of \"Root's terminal\" refused:",
                                    "      The process belongs to another user.",
                                    "  *** Terminating of \"Locked\" failed:",
                                    "      Access is denied"}));
  EXPECT_EQ(r.ErrCount, 3);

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
  EXPECT_EQ(terminated, (QList<qint64>{4711, 4800, 4900, 5100}));
  ASSERT_EQ(shown.size(), 3);
  EXPECT_EQ(shown[1], QStringLiteral("Terminating of \"Root's terminal\" refused:\r\nThe process belongs to another user."));
  EXPECT_EQ(shown[2], QStringLiteral("Terminating of \"Locked\" failed:\r\nAccess is denied"));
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
// when asked, one that stays is ended after the wait, and dock, desktop and
// the session leader's windows are left alone.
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
  // The editor closed when asked; the one that stayed was ended.
  ASSERT_EQ(r.LogList.size(), 2) << r.LogList.join('\n').toStdString();
  EXPECT_EQ(r.LogList[0], QStringLiteral("      Closed: \"Editor\""));
  EXPECT_TRUE(r.LogList[1].startsWith(QStringLiteral("      Terminated: \""))) << r.LogList[1].toStdString();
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
