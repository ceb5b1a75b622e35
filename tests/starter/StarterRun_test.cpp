// BvStarter's group runs inside the test process, against the stand-ins of su
// and of the backup program: parallel and sequential groups, passwords, the
// caller's folder, the own account and applications started as the account.
// The built program itself is tested in BvStarterProgram_test.cpp.
#include "StarterRunFixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <pwd.h>
#include <unistd.h>

using namespace startertest;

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
  EXPECT_EQ(optionsOf(byTask[b]), (QStringList{"/startapp:bvstarter", "/prompt:delay", "/nosound", "/wait:5", "/force",
                                               "/noaction", "/delay:30", "/xinst:2"}));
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
  for (const auto &call : standIn.calls())
    EXPECT_FALSE(call.optionValue("delay").size()) << call.args.join(' ').toStdString();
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
  EXPECT_EQ(calls[0].args,
            (QStringList{"/startapp:bvstarter", "/prompt:delay", "/nosound", "/wait:5", "/force", "/noaction", a, b}));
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
