// Starting a program under another account through su on a pseudo-terminal.
// The tests put a stand-in su in place (tests/support/fake-su): it asks for
// the password on its terminal the way su does and runs the command as the
// current user. The real su runs only in the opt-in test at the end.
#include "platform/RunAsUser.h"

#include "BorvaneStandIn.h"
#include "ErrorCodes.h"
#include "TestEnv.h"
#include "platform/WinApiUtils.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>



using bvtest::BorvaneStandIn;

namespace {

const QString kFakeSu = QStringLiteral(BV_FAKE_SU);


class RunAsUserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = bvtest::newTempDir(QStringLiteral("runas"));
    suLog = dir + QStringLiteral("/su.log");
  }

  // What the stand-in su was asked: one "login<TAB>password<TAB>kept variables" per call.
  QStringList suCalls() const {
    if (!QFile::exists(suLog)) return {};
    return QString::fromUtf8(bvtest::readFile(suLog)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }

  QString dir;
  QString suLog;
  bvtest::ScopedEnv su{SuProgramTestVariable, QFile::encodeName(kFakeSu)};
  bvtest::ScopedEnv log{"BV_TEST_SU_LOG", QByteArray()};
  bvtest::ScopedEnv wrong{"BV_TEST_SU_WRONG_PASSWORD", "wrong-one"};
  bvtest::ScopedEnv display{"DISPLAY", QByteArray()};

  void SetLog() { qputenv("BV_TEST_SU_LOG", QFile::encodeName(suLog)); }
};

}  // namespace

TEST(RunAsUserAccounts, DomainAndUserName) {
  struct Case {
    const char *account, *user, *domain, *login;
  };
  const Case cases[] = {
      {"backup", "backup", "", "backup"},
      {"OFFICE\\backup", "backup", "OFFICE", "OFFICE\\backup"},
      {".\\backup", "backup", ".", "backup"},
      {"a\\b\\c", "b\\c", "a", "a\\b\\c"},
      {"", "", "", ""},
  };
  for (const Case &c : cases) {
    QString user, domain;
    SplitAccount(QString::fromUtf8(c.account), user, domain);
    EXPECT_EQ(user, QString::fromUtf8(c.user)) << c.account;
    EXPECT_EQ(domain, QString::fromUtf8(c.domain)) << c.account;
    EXPECT_EQ(AccountLoginName(user, domain), QString::fromUtf8(c.login)) << c.account;
  }
  // This computer's own name counts as no domain, in any case.
  EXPECT_EQ(AccountLoginName(QStringLiteral("backup"), GetComputerName().toUpper()), QStringLiteral("backup"));
}

TEST(RunAsUserCommand, QuotingSurvivesTheShell) {
  // Every argument reaches the program unchanged, whatever the shell would make of it.
  const QStringList args{QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                         QStringLiteral("printf '%s\\n' \"$@\" > \"$0\""),
                         bvtest::newTempDir() + QStringLiteral("/out"),
                         QStringLiteral("it's"),
                         QStringLiteral("$HOME `id` $(id)"),
                         QStringLiteral("a \"quoted\" \\ text"),
                         QStringLiteral("*"),
                         QStringLiteral("; exit 3"),
                         QStringLiteral("Grüße")};
  QString quoted;
  for (const QString &a : args.mid(4)) quoted += QLatin1Char(' ') + ShellQuote(a);
  const auto r = bvtest::run(QStringLiteral("/bin/sh"),
                             {QStringLiteral("-c"), QStringLiteral("printf '%s\\n' ") + quoted});
  EXPECT_EQ(QString::fromUtf8(r.out), args.mid(4).join(QLatin1Char('\n')) + QLatin1Char('\n'));

  const QStringList su = SuArguments(QStringLiteral("-backup"), args, QString(), QStringLiteral("TOKEN"));
  // The login name comes after "--", so a name like an option stays a name.
  ASSERT_GE(su.size(), 4);
  EXPECT_EQ(su.first(), QStringLiteral("--login"));
  EXPECT_EQ(su.at(su.size() - 2), QStringLiteral("--"));
  EXPECT_EQ(su.last(), QStringLiteral("-backup"));
  // The start line never appears whole in the command, so an error message
  // quoting the command cannot pass for it.
  EXPECT_FALSE(su.join(QLatin1Char(' ')).contains(QStringLiteral("TOKENSTART")));
}

TEST_F(RunAsUserTest, RunsTheProgramWithItsArgumentsAndExitCode) {
  SetLog();
  BorvaneStandIn standIn;
  standIn.setExitCode(4);
  const QString task = dir + QStringLiteral("/Week End.buj");
  bvtest::writeFile(task, "[Global]\r\n");
  const QStringList cmd{BorvaneStandIn::program(), QStringLiteral("/startapp:bvstarter"),
                        QStringLiteral("/ini:/home/u/My Files/"), task};

  TUserProcess p = StartProcessAsUser(QStringLiteral("backup"), QString(), QStringLiteral("se cret"), cmd, QString());
  ASSERT_TRUE(p.IsOpen());
  const int result = WaitForUserProcess(p, 0, false);
  EXPECT_EQ(result, 4 | PROCESS_EXIT_CODE_FLAG);
  EXPECT_FALSE(p.IsOpen());

  const auto calls = standIn.calls();
  ASSERT_EQ(calls.size(), 1);
  EXPECT_EQ(calls[0].args, cmd.mid(1));
  EXPECT_EQ(suCalls(), QStringList{QStringLiteral("backup\tse cret\t")});
}

TEST_F(RunAsUserTest, ExitCodeOneOfTheProgramIsNoLogonFailure) {
  // su ends with 1 when it refuses the password: the same number from the
  // program itself must still read as the program's.
  BorvaneStandIn standIn;
  standIn.setExitCode(1);
  TUserProcess p = StartProcessAsUser(QStringLiteral("backup"), QString(), QStringLiteral("pw"),
                                      {BorvaneStandIn::program(), QStringLiteral("/force")}, QString());
  EXPECT_EQ(WaitForUserProcess(p, 0, false), 1 | PROCESS_EXIT_CODE_FLAG);
}

TEST_F(RunAsUserTest, RefusedLogonsAreStartErrors) {
  SetLog();
  bvtest::ScopedEnv unknown("BV_TEST_SU_UNKNOWN_USER", "nobody-here");
  BorvaneStandIn standIn;
  struct Case {
    const char *user;
    const char *password;
    const char *second;  // a second question after the password
    const char *text;
    int code;
  };
  const Case cases[] = {
      {"backup", "wrong-one", "", "su: Authentication failure", ERROR_LOGON_FAILURE_CODE},
      {"nobody-here", "pw", "", "su: user nobody-here does not exist", ERROR_LOGON_FAILURE_CODE},
      {"backup", "pw", "1", "Current password:", ERROR_LOGON_FAILURE_CODE},
      // Without a name su would log on as root: refused before su runs.
      {"", "pw", "", "The user name or password is incorrect", ERROR_LOGON_FAILURE_CODE},
      {"  ", "pw", "", "The user name or password is incorrect", ERROR_LOGON_FAILURE_CODE},
  };
  for (const Case &c : cases) {
    bvtest::ScopedEnv second("BV_TEST_SU_SECOND_PROMPT", c.second);
    try {
      StartProcessAsUser(QString::fromUtf8(c.user), QString(), QString::fromUtf8(c.password),
                         {BorvaneStandIn::program(), QStringLiteral("/force")}, QString());
      ADD_FAILURE() << "started: " << c.user << " " << c.password;
    } catch (const EProcessError &e) {
      // (A second question is given up at once: the start's time limit would give 1460.)
      EXPECT_EQ(e.ErrorCode(), c.code) << c.user;
      EXPECT_TRUE(e.Message().startsWith(QString::fromUtf8(c.text))) << e.Message().toStdString();
      // The reason says it all: no error number beside it.
      EXPECT_FALSE(e.Message().contains(QStringLiteral("0x"))) << e.Message().toStdString();
    }
  }
  EXPECT_TRUE(standIn.calls().isEmpty());
  // su asked for two passwords (the wrong one and the one before the second
  // question); the unknown and the empty account were never asked.
  const QStringList calls = suCalls();
  ASSERT_EQ(calls.size(), 2);
  EXPECT_EQ(calls[0], QStringLiteral("backup\twrong-one\t"));
}

TEST_F(RunAsUserTest, ProgramTheAccountCannotRun) {
  BorvaneStandIn standIn;
  const QString plain = dir + QStringLiteral("/not-executable");
  bvtest::writeFile(plain, "#!/bin/sh\n");
  const QString aFile = dir + QStringLiteral("/file");
  bvtest::writeFile(aFile, "x");
  struct Case {
    QString program;
    QString curDir;
    int code;
  };
  const Case cases[] = {
      {dir + QStringLiteral("/missing"), QString(), ERROR_FILE_NOT_FOUND_CODE},
      {plain, QString(), ERROR_ACCESS_DENIED_CODE},
      {dir, QString(), ERROR_ACCESS_DENIED_CODE},  // a folder
      {BorvaneStandIn::program(), aFile + QStringLiteral("/below"), ERROR_DIRECTORY_CODE},
  };
  for (const Case &c : cases) {
    try {
      StartProcessAsUser(QStringLiteral("backup"), QString(), QStringLiteral("pw"), {c.program}, c.curDir);
      ADD_FAILURE() << "started " << c.program.toStdString();
    } catch (const EProcessError &e) {
      EXPECT_EQ(e.ErrorCode(), c.code) << c.program.toStdString() << ": " << e.Message().toStdString();
    }
  }
  EXPECT_TRUE(standIn.calls().isEmpty());
}

TEST_F(RunAsUserTest, MissingSuIsAStartError) {
  bvtest::ScopedEnv su(SuProgramTestVariable, QFile::encodeName(dir + QStringLiteral("/no-su")));
  try {
    StartProcessAsUser(QStringLiteral("backup"), QString(), QStringLiteral("pw"), {QStringLiteral("/bin/true")},
                       QString());
    ADD_FAILURE() << "started";
  } catch (const EProcessError &e) {
    EXPECT_EQ(e.ErrorCode(), ERROR_FILE_NOT_FOUND_CODE);
  }
}

TEST_F(RunAsUserTest, WorkingFolderAndTimedWait) {
  BorvaneStandIn standIn;
  const QString release = dir + QStringLiteral("/release");
  standIn.setWaitForFile(release);
  const QString work = bvtest::newTempDir(QStringLiteral("work"));
  TUserProcess p = StartProcessAsUser(QStringLiteral("backup"), QString(), QStringLiteral("pw"),
                                      {BorvaneStandIn::program(), QStringLiteral("/force")}, work);
  ASSERT_TRUE(standIn.waitForCalls(1, false));
  // Still running: a short wait reports the time-out and keeps the handle.
  EXPECT_EQ(WaitForUserProcess(p, 100, false), int(WAIT_TIMEOUT_CODE));
  EXPECT_TRUE(p.IsOpen());
  bvtest::writeFile(release, "go");
  EXPECT_EQ(WaitForUserProcess(p, INFINITE_TIMEOUT, false), 0);
  EXPECT_FALSE(p.IsOpen());
  EXPECT_EQ(WaitForUserProcess(p, 100, false), int(ERROR_INVALID_HANDLE_CODE));
  ASSERT_EQ(standIn.calls().size(), 1);
  EXPECT_EQ(standIn.calls()[0].workDir, QFileInfo(work).canonicalFilePath());
}

TEST_F(RunAsUserTest, ClosingTheHandleLeavesTheProgramRunning) {
  BorvaneStandIn standIn;
  const QString release = dir + QStringLiteral("/release");
  standIn.setWaitForFile(release);
  qint64 suPid = 0;
  {
    TUserProcess p = StartProcessAsUser(QStringLiteral("backup"), QString(), QStringLiteral("pw"),
                                        {BorvaneStandIn::program(), QStringLiteral("/force")}, QString());
    suPid = p.ProcessId();
    ASSERT_TRUE(standIn.waitForCalls(1, false));
    EXPECT_EQ(WaitForUserProcess(p, 50, true), int(WAIT_TIMEOUT_CODE));
    EXPECT_FALSE(p.IsOpen());
  }
  bvtest::writeFile(release, "go");
  ASSERT_TRUE(standIn.waitForCalls(1, true));
  EXPECT_EQ(standIn.calls()[0].exitCode, 0);
  // su is collected once it ends, without another start or wait: no zombie.
  const QString entry = QStringLiteral("/proc/%1").arg(suPid);
  for (QDeadlineTimer gone(bvtest::kWaitGuardMs); QFileInfo::exists(entry) && !gone.hasExpired();) ::usleep(10 * 1000);
  EXPECT_FALSE(QFileInfo::exists(entry)) << "left as a zombie: " << bvtest::readFile(entry + "/stat").constData();
}

TEST_F(RunAsUserTest, ProgramGetsNoDescriptorOfThisProcess) {
  // Only its standard streams, all on /dev/null. The shell looks at its own
  // descriptors without opening any (a listing of the folder would add one).
  // A descriptor opened without close-on-exec, as a library might leave one.
  const int leaky = ::open(QFile::encodeName(dir + QStringLiteral("/open-here")).constData(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(leaky, 0);
  const QString out = dir + QStringLiteral("/fds");
  const QString script = QStringLiteral(
      "r=; i=0; while [ $i -lt 1024 ]; do "
      "if [ -e /proc/$$/fd/$i ]; then if [ /proc/$$/fd/$i -ef /dev/null ]; then r=\"$r $i:null\"; "
      "else r=\"$r $i:other\"; fi; fi; i=$((i+1)); done; echo $r > \"$0\"");
  TUserProcess p = StartProcessAsUser(QStringLiteral("backup"), QString(), QStringLiteral("pw"),
                                      {QStringLiteral("/bin/sh"), QStringLiteral("-c"), script, out}, QString());
  EXPECT_EQ(WaitForUserProcess(p, 0, false), 0);
  EXPECT_EQ(QString::fromUtf8(bvtest::readFile(out)), QStringLiteral("0:null 1:null 2:null\n"));
  ::close(leaky);
}

TEST_F(RunAsUserTest, DisplayIsKeptForTheAccount) {
  SetLog();
  qputenv("DISPLAY", ":7");
  TUserProcess p = StartProcessAsUser(QStringLiteral("backup"), QString(), QStringLiteral("pw"),
                                      {QStringLiteral("/bin/true")}, QString());
  EXPECT_EQ(WaitForUserProcess(p, 0, false), 0);
  EXPECT_EQ(suCalls(), QStringList{QStringLiteral("backup\tpw\tDISPLAY")});
}

// The name of the account this test runs as.
QString ownAccount() {
  const passwd *pw = ::getpwuid(::geteuid());
  return pw ? QString::fromLocal8Bit(pw->pw_name) : QString();
}

// su asks even for one's own password: the account this program runs as gets
// the program started directly, and su is never called.
TEST_F(RunAsUserTest, OwnAccountIsStartedWithoutSu) {
  SetLog();
  const QString me = ownAccount();
  ASSERT_FALSE(me.isEmpty());
  EXPECT_TRUE(IsOwnAccount(me, QString()));
  EXPECT_TRUE(IsOwnAccount(me, GetComputerName()));
  EXPECT_FALSE(IsOwnAccount(QStringLiteral("no-such-account-here"), QString()));
  EXPECT_FALSE(IsOwnAccount(QString(), QString()));

  BorvaneStandIn standIn;
  standIn.setExitCode(3);
  const QString work = bvtest::newTempDir(QStringLiteral("own"));
  struct Case {
    QString domain;
    QString password;
    QString curDir;
    bool fallBack;
    QString workDir;  // where the program is expected to run
  };
  const Case cases[] = {
      {QString(), QString(), work, false, work},
      {QStringLiteral("."), QStringLiteral("wrong-one"), QString(), false, QDir::currentPath()},
      {GetComputerName(), QString(), dir + QStringLiteral("/missing"), true, QDir::currentPath()},
  };
  for (const Case &c : cases) {
    TUserProcess p = StartProcessAsUser(me, c.domain, c.password, {BorvaneStandIn::program(), QStringLiteral("/force")},
                                        c.curDir, c.fallBack);
    ASSERT_TRUE(p.IsOpen());
    EXPECT_GT(p.ProcessId(), 0);
    EXPECT_EQ(WaitForUserProcess(p, 0, false), 3 | PROCESS_EXIT_CODE_FLAG);
    EXPECT_FALSE(p.IsOpen());
  }
  const auto calls = standIn.calls();
  ASSERT_EQ(calls.size(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(calls[i].workDir, QFileInfo(cases[i].workDir).canonicalFilePath()) << i;
  EXPECT_TRUE(suCalls().isEmpty());

  // A working folder that is required but missing is still an error.
  try {
    StartProcessAsUser(me, QString(), QString(), {BorvaneStandIn::program()}, dir + QStringLiteral("/missing"));
    ADD_FAILURE() << "started in a missing folder";
  } catch (const EProcessError &e) {
    EXPECT_EQ(e.ErrorCode(), ERROR_DIRECTORY_CODE);
  }
}

// A working folder that the account may not use means its home folder when
// the caller allows that, instead of a failed start.
TEST_F(RunAsUserTest, WorkingFolderFallsBackToTheHomeFolder) {
  BorvaneStandIn standIn;
  const QString work = bvtest::newTempDir(QStringLiteral("work"));
  const QString aFile = dir + QStringLiteral("/file");
  bvtest::writeFile(aFile, "x");
  const QString home = QDir::homePath();
  struct Case {
    QString curDir;
    QString workDir;
  };
  const Case cases[] = {
      {work, work},
      {aFile, home},  // not a folder: refused for root too
      {dir + QStringLiteral("/missing"), home},
      {QString(), home},
  };
  for (const Case &c : cases) {
    TUserProcess p = StartProcessAsUser(QStringLiteral("backup"), QString(), QStringLiteral("pw"),
                                        {BorvaneStandIn::program(), QStringLiteral("/force")}, c.curDir, true);
    EXPECT_EQ(WaitForUserProcess(p, 0, false), 0) << c.curDir.toStdString();
  }
  const auto calls = standIn.calls();
  ASSERT_EQ(calls.size(), 4);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(calls[i].workDir, QFileInfo(cases[i].workDir).canonicalFilePath()) << cases[i].curDir.toStdString();
}

// The real su, for a person who wants to see it work on a machine where an
// account may be used for it. Never in CI.
//   BV_TEST_REAL_SU=1 BV_TEST_REAL_SU_USER=name BV_TEST_REAL_SU_PASSWORD=secret
TEST(RunAsUserRealSu, StartsAProgramAsAnotherAccount) {
  if (qEnvironmentVariable("BV_TEST_REAL_SU") != QLatin1String("1"))
    GTEST_SKIP() << "set BV_TEST_REAL_SU=1 (with BV_TEST_REAL_SU_USER and BV_TEST_REAL_SU_PASSWORD) to run";
  qunsetenv(SuProgramTestVariable);
  const QString user = qEnvironmentVariable("BV_TEST_REAL_SU_USER");
  const QString password = qEnvironmentVariable("BV_TEST_REAL_SU_PASSWORD");
  ASSERT_FALSE(user.isEmpty());
  TUserProcess p = StartProcessAsUser(user, QString(), password,
                                      {QStringLiteral("/bin/sh"), QStringLiteral("-c"), QStringLiteral("exit 3")},
                                      QString());
  EXPECT_EQ(WaitForUserProcess(p, 0, false), 3 | PROCESS_EXIT_CODE_FLAG);
  if (geteuid() != 0) {
    // root is never asked for a password, so only others can get it wrong.
    try {
      StartProcessAsUser(user, QString(), password + QStringLiteral("-wrong"), {QStringLiteral("/bin/true")},
                         QString());
      ADD_FAILURE() << "a wrong password was accepted";
    } catch (const EProcessError &e) {
      EXPECT_EQ(e.ErrorCode(), ERROR_LOGON_FAILURE_CODE) << e.Message().toStdString();
    }
  }
}
