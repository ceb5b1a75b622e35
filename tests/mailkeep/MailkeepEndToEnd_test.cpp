// The built Mailkeep program started the way a scheduled task starts it: no
// display, a private home with a Thunderbird folder, the stand-in of the main
// backup program, and a mock login manager that receives the end action.
#include "mailkeep/MailkeepSettings.h"
#include "suite/RunExit.h"

#include "BorvaneStandIn.h"
#include "IniFileUtils.h"
#include "MailkeepFixture.h"
#include "MockLogind.h"
#include "StopAtStart.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringDecoder>

#include <memory>

#include <csignal>
#include <unistd.h>

using bvtest::BorvaneStandIn;
using bvtest::MockCall;
using bvtest::MockLogind;

namespace {

QString mailkeepProgram() { return QStringLiteral(BV_BIN_DIR) + QStringLiteral("/Mailkeep"); }

QString utf16Text(const QString &file) {
  const QByteArray bytes = bvtest::readFile(file);
  EXPECT_TRUE(bytes.startsWith("\xFF\xFE")) << file.toStdString();
  QStringDecoder dec(QStringConverter::Utf16LE);
  return dec.decode(bytes.mid(2));
}

class MailkeepEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QFileInfo(mailkeepProgram()).isExecutable()) << mailkeepProgram().toStdString();
    root = bvtest::newTempDir(QStringLiteral("e2e"));
    home = root + QStringLiteral("/home");
    tb = home + QStringLiteral("/.thunderbird");
    mkfix::copyTree(mkfix::dataDir() + QStringLiteral("/thunderbird"), tb);
    runtime = root + QStringLiteral("/run");
    ASSERT_TRUE(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    dest = root + QStringLiteral("/backup");
    jobs = home + QStringLiteral("/Documents/Borvane");
  }

  // The machine registry names the stand-in, as an installation would.
  void registerBackupProgram(const QString &program) {
    bvtest::writeFile(root + QStringLiteral("/etc/xdg/borvane/registry.ini"),
                      ("[Software\\Borvane6]\nProgram=" + program + "\n").toUtf8());
  }

  void startLogind() {
    logind = std::make_unique<MockLogind>();
    ASSERT_TRUE(logind->isRunning()) << logind->error().toStdString();
  }
  QStringList machineActions() { return logind ? logind->machineActions() : QStringList(); }

  // The environment of a scheduled run with the test's own home,
  // configuration and buses, and what the test adds.
  QProcessEnvironment environment() const {
    QProcessEnvironment env =
        bvtest::scheduledRunEnvironment(root, home, runtime, logind ? logind->bus().address() : QString());
    env.insert(QStringLiteral("BORVANE_STANDIN_DIR"), standin.recordDir());
    for (const auto &[name, value] : extraEnv) env.insert(name, value);
    return env;
  }

  bvtest::RunResult runMailkeep(const QStringList &args, const QString &program = mailkeepProgram()) {
    QProcess p;
    p.setProcessEnvironment(environment());
    p.setWorkingDirectory(root);
    p.start(program, args);
    bvtest::RunResult r;
    if (!p.waitForStarted(bvtest::kWaitGuardMs)) {
      ADD_FAILURE() << "Mailkeep did not start";
      return r;
    }
    p.closeWriteChannel();
    if (!p.waitForFinished(120000)) {
      p.kill();
      p.waitForFinished();
      ADD_FAILURE() << "Mailkeep did not end";
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
  }

  // A golden file with its placeholders filled, in the line breaks of the suite's files.
  QString golden(const QString &name, const QString &destination, const QString &mailDir) const {
    QString text = QString::fromUtf8(bvtest::readFile(mkfix::dataDir() + QStringLiteral("/golden/") + name));
    text.replace(QStringLiteral("@VERSION@"), QStringLiteral(BV_VERSION));
    text.replace(QStringLiteral("@DEST@"), destination);
    text.replace(QStringLiteral("@MAILDIR@"), mailDir);
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text;
  }

  BorvaneStandIn standin;
  std::unique_ptr<MockLogind> logind;
  QList<QPair<QString, QString>> extraEnv;
  QString root, home, tb, runtime, dest, jobs;
};

}  // namespace

TEST_F(MailkeepEndToEnd, ScheduledTaskBacksUpTheDefaultProfileAndShutsDown) {
  startLogind();
  registerBackupProgram(BorvaneStandIn::program());
  // What a scheduled task of the default profile hands over, plus the folder and end action.
  const bvtest::RunResult r = runMailkeep(
      {"/prompt:delay", "/wait:5", "/status:normal", "/hide", "/force", "/backupdir:" + dest, "/end:shutdown"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, QByteArray()) << r.err.constData();

  const QString buj = jobs + QStringLiteral("/tb-default-release.buj");
  const QString mailDir = tb + QStringLiteral("/cd34ef56.default-release");
  const QList<BorvaneStandIn::Call> calls = standin.calls();
  ASSERT_EQ(calls.size(), 1);
  EXPECT_EQ(calls[0].args,
            (QStringList{buj, "/startapp:mailkeep", "/prompt:delay", "/wait:5", "/status:normal", "/hide", "/force"}));
  EXPECT_TRUE(calls[0].finished);

  // The task file, as the suite writes it and as python reads it.
  const QString expected = golden(QStringLiteral("unattended-default-release.buj.txt"), dest, mailDir);
  EXPECT_EQ(utf16Text(buj), expected);
  const QString expectedFile = root + QStringLiteral("/expected.txt");
  bvtest::writeFile(expectedFile, expected.toUtf8());
  EXPECT_EQ(mkfix::pythonDump(buj, QStringLiteral("utf-16")), mkfix::pythonDump(expectedFile, QStringLiteral("utf-8")));
  EXPECT_EQ(mkfix::modeBits(buj), 0600u);
  // The main backup program got that very file.
  EXPECT_EQ(calls[0].taskCopy(), bvtest::readFile(buj));

  EXPECT_EQ(mkfix::pythonDump(dest + QStringLiteral("/bu-profiles.ini"), QStringLiteral("utf-16")),
            QStringLiteral("Unicode/Encoding=UTF-16LE\nUnicode/Program=Mailkeep\nUnicode/Version=%1\n"
                           "default-release/Path=%2\n")
                .arg(QStringLiteral(BV_VERSION), mailDir));

  // The computer is shut down, forced and without a question; nothing else happens to it.
  EXPECT_EQ(machineActions(), QStringList{QStringLiteral("PowerOff")});
  for (const MockCall &c : logind->managerCalls())
    if (c.method == QLatin1String("PowerOff")) {
      EXPECT_EQ(c.args, QVariantList{false}) << "no question to anybody";
    }
  // An unattended run leaves the settings file alone.
  EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/.config/Borvane6/Mailkeep.ini")));
}

TEST_F(MailkeepEndToEnd, AFailedBackupIsReportedOnStandardErrorAndTheComputerStillShutsDown) {
  startLogind();
  registerBackupProgram(BorvaneStandIn::program());
  standin.setExitCode(4);
  const bvtest::RunResult r = runMailkeep({"default-release", "/force", "/backupdir:" + dest, "/end:restart"});
  EXPECT_EQ(r.exitCode, int(reFailed));
  EXPECT_EQ(QString::fromLocal8Bit(r.err),
            QStringLiteral("Error: Mailkeep\nError reported by Borvane: Errors during backup!\n"));
  EXPECT_EQ(standin.calls().size(), 1);
  EXPECT_EQ(machineActions(), QStringList{QStringLiteral("Reboot")});
}

TEST_F(MailkeepEndToEnd, AnUnknownProfileIsReportedAndTheComputerStaysOn) {
  startLogind();
  registerBackupProgram(BorvaneStandIn::program());
  // A platform that needs a display gives way to the offscreen one.
  extraEnv << qMakePair(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  const bvtest::RunResult r = runMailkeep({"Work Mail", "/force", "/backupdir:" + dest, "/end:poweroff"});
  EXPECT_EQ(r.exitCode, int(reNotRun));
  EXPECT_EQ(QString::fromLocal8Bit(r.err), QStringLiteral("Error: Mailkeep\nProfile \"Work Mail\" not found!\n"));
  EXPECT_TRUE(standin.calls().isEmpty());
  EXPECT_EQ(machineActions(), QStringList());
  EXPECT_FALSE(QFileInfo::exists(dest));
}

TEST_F(MailkeepEndToEnd, ADamagedTaskEndsTheRunWithAnErrorAndIsLeftAsItIs) {
  registerBackupProgram(BorvaneStandIn::program());
  // A task saved as UTF-16 that lost its byte-order mark and its first line.
  const QString buj = jobs + QStringLiteral("/tb-default-release.buj");
  QByteArray bytes;
  for (const char c : QByteArray("Encoding=UTF-16LE\r\nProgram=Borvane\r\n")) bytes.append(c).append('\0');
  bvtest::writeFile(buj, bytes);
  const bvtest::RunResult r = runMailkeep({"default-release", "/force", "/backupdir:" + dest});
  EXPECT_EQ(r.exitCode, int(reNotRun));
  EXPECT_TRUE(QString::fromLocal8Bit(r.err).startsWith(
      QStringLiteral("Error: Mailkeep\nThe task \"%1\" is damaged!\n").arg(buj)))
      << r.err.constData();
  EXPECT_EQ(bvtest::readFile(buj), bytes);
  EXPECT_TRUE(standin.calls().isEmpty());
  EXPECT_FALSE(QFileInfo::exists(dest));
}

TEST_F(MailkeepEndToEnd, WithoutTheBackupProgramTheRunStillEndsWithItsAction) {
  startLogind();
  const bvtest::RunResult r = runMailkeep({"default", "/force", "/backupdir:" + dest, "/suspend:hibernate"});
  EXPECT_EQ(r.exitCode, int(reNoBackupProgram));
  const QString err = QString::fromLocal8Bit(r.err);
  EXPECT_TRUE(err.startsWith(QStringLiteral("Error: Mailkeep\nThe backup program \"Borvane\" was not found: ")))
      << qPrintable(err);
  EXPECT_TRUE(standin.calls().isEmpty());
  EXPECT_FALSE(QFileInfo::exists(jobs + QStringLiteral("/tb-default.buj")));
  EXPECT_EQ(machineActions(), QStringList{QStringLiteral("Hibernate")});
}

TEST_F(MailkeepEndToEnd, BackupProgramBesideTheProgramAndEveryOption) {
  startLogind();
  const QString session = logind->addSession(QStringLiteral("c2"), getuid(), QStringLiteral("anna"));
  ASSERT_TRUE(logind->setSessionOfThisProcess(session));
  logind->bus().clearCalls(QStringLiteral("org.freedesktop.login1"), MockLogind::managerPath());
  // A program folder of its own with the stand-in beside the program.
  const QString prog = root + QStringLiteral("/opt/borvane");
  ASSERT_TRUE(QDir().mkpath(prog));
  ASSERT_TRUE(QFile::copy(mailkeepProgram(), prog + QStringLiteral("/Mailkeep")));
  QFile::setPermissions(prog + QStringLiteral("/Mailkeep"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QString backupProgram = standin.install(prog);
  // A registered program elsewhere must lose against the one beside the program.
  registerBackupProgram(QStringLiteral("/bin/false"));

  const QString tasks = root + QStringLiteral("/My Tasks");
  const QString logs = root + QStringLiteral("/logs");
  ASSERT_TRUE(QDir().mkpath(tasks));
  const bvtest::RunResult r =
      runMailkeep({"default", "other", "/f", "/p:error", "/w:12", "/e:temp*,old", "/logmode:0", "/logdir:" + logs,
                   "/taskdir:" + tasks, "/b:" + dest, "/end:logoff", "/suspend:hibernate"},
                  prog + QStringLiteral("/Mailkeep"));
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, QByteArray()) << r.err.constData();

  const QString buj = tasks + QStringLiteral("/tb-default.buj");
  const QList<BorvaneStandIn::Call> calls = standin.calls();
  ASSERT_EQ(calls.size(), 1);
  EXPECT_EQ(QFileInfo(calls[0].program).absoluteFilePath(), backupProgram);
  EXPECT_EQ(calls[0].args,
            (QStringList{buj, "/startapp:mailkeep", "/prompt:error", "/wait:12", "/status:normal", "/hide", "/force"}));

  const QString dump = mkfix::pythonDump(buj, QStringLiteral("utf-16"));
  for (const QString &line :
       {QStringLiteral("Global/Destination=") + dest, QStringLiteral("Global/LogFile=0"),
        QStringLiteral("Global/LogName=") + logs + QStringLiteral("/%taskname%.log"),
        QStringLiteral("DirFilter/Count=8"), QStringLiteral("DirFilter/Mask006=temp*"),
        QStringLiteral("DirFilter/Mask007=old"),
        QStringLiteral("Dir000/DirFilter=*cache*,log*,crash*,calendar-data,backup,datareporting,temp*,old"),
        QStringLiteral("Dir000/Source=") + tb + QStringLiteral("/ab12cd34.default")})
    EXPECT_TRUE(dump.contains(line + QLatin1Char('\n'))) << line.toStdString() << "\n" << dump.toStdString();

  // Logging off wins over hibernating, and it ends this session only.
  EXPECT_EQ(machineActions(), QStringList());
  QStringList sessionCalls;
  for (const MockCall &c : logind->sessionCalls(session)) sessionCalls << c.method;
  EXPECT_EQ(sessionCalls, QStringList{QStringLiteral("Terminate")});
}

TEST_F(MailkeepEndToEnd, SettingsFileAndTheMainProgramsTaskFolder) {
  registerBackupProgram(BorvaneStandIn::program());
  const QString settings = home + QStringLiteral("/.config/Borvane6");
  const QString mainJobs = root + QStringLiteral("/main jobs");
  ASSERT_TRUE(QDir().mkpath(mainJobs));
  ASSERT_TRUE(QDir().mkpath(settings));
  {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(settings + QStringLiteral("/Borvane.ini"), true);
    ini.WriteString(QStringLiteral("Config"), QStringLiteral("JobDir"), mainJobs);
    ini.UpdateFile();
  }
  TMailkeepConfig c;
  c.BackupDirectory = dest + QStringLiteral("/from settings");
  c.MailProfile = QStringLiteral("default");  // the window's last choice: not for unattended runs
  c.BackupCalendar = false;
  c.WaitTime = 30;
  c.StatusWindow = 2;
  c.ExcludedFiles = QStringLiteral("parent.lock,secret.txt");
  const QString mine = settings + QStringLiteral("/mine.ini");
  WriteMailkeepConfig(mine, c);
  const QByteArray before = bvtest::readFile(mine);

  const bvtest::RunResult r = runMailkeep({"/force", "/ini:mine", "/taskdir:" + root + QStringLiteral("/missing")});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, QByteArray()) << r.err.constData();

  const QString buj = mainJobs + QStringLiteral("/tb-default-release.buj");
  const QString dump = mkfix::pythonDump(buj, QStringLiteral("utf-16"));
  for (const QString &line :
       {QStringLiteral("Global/Destination=") + dest + QStringLiteral("/from settings"),
        QStringLiteral("Dir001/Enabled=0"), QStringLiteral("Dir000/Filter=parent.lock|secret.txt")})
    EXPECT_TRUE(dump.contains(line + QLatin1Char('\n'))) << line.toStdString() << "\n" << dump.toStdString();
  EXPECT_TRUE(QFileInfo::exists(dest + QStringLiteral("/from settings/bu-profiles.ini")));
  ASSERT_EQ(standin.calls().size(), 1);
  // The status options of an unattended run come from its command line alone.
  EXPECT_EQ(standin.calls()[0].args.mid(2),
            (QStringList{"/prompt:delay", "/wait:5", "/status:normal", "/hide", "/force"}));
  EXPECT_EQ(bvtest::readFile(mine), before);
  EXPECT_FALSE(QFileInfo::exists(settings + QStringLiteral("/Mailkeep.ini")));
}

TEST_F(MailkeepEndToEnd, ARotationOfFoldersGetsTheProfileListOfEachBackup) {
  registerBackupProgram(BorvaneStandIn::program());
  // The backup program leaves the number of the backup it made in the task.
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    standin.setWriteBack(QStringLiteral("Global"), QStringLiteral("BackupCount"), QString::number(run));
    const bvtest::RunResult r = runMailkeep({"default-release", "/force", "/backupdir:" + dest + "/Set%v#3%"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, QByteArray()) << r.err.constData();
    const QString list = dest + QStringLiteral("/Set%1/bu-profiles.ini").arg(run);
    EXPECT_TRUE(
        mkfix::pythonDump(list, QStringLiteral("utf-16"))
            .contains(QStringLiteral("default-release/Path=") + tb + QStringLiteral("/cd34ef56.default-release\n")))
        << list.toStdString();
  }
  EXPECT_EQ(QDir(dest).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), (QStringList{"Set1", "Set2"}));
  ASSERT_EQ(standin.calls().size(), 2);
}

TEST_F(MailkeepEndToEnd, AnInteractiveStartWithoutDisplayEndsAtOnce) {
  registerBackupProgram(BorvaneStandIn::program());
  const bvtest::RunResult r = runMailkeep({"default"});
  EXPECT_EQ(r.exitCode, int(reNoDisplay));
  EXPECT_TRUE(r.err.contains("/force")) << r.err.constData();
  EXPECT_TRUE(standin.calls().isEmpty());
}

TEST_F(MailkeepEndToEnd, EachFailureEndsTheRunWithItsOwnExitCode) {
  registerBackupProgram(BorvaneStandIn::program());
  // A runnable file whose interpreter is missing: found, but it cannot start.
  const QString notProgram = root + QStringLiteral("/Borvane-not-a-program");
  bvtest::writeFile(notProgram, "#!/nonexistent/interpreter\n");
  QFile::setPermissions(notProgram, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  // A file where the backup folder should be made.
  const QString blocked = root + QStringLiteral("/plain-file");
  bvtest::writeFile(blocked, "x");
  struct Case {
    const char *name;
    QStringList args;
    QString program;  // registered as the backup program
    int exitCode;
    int standinExit;
    QString message;  // the line standard error ends with
  } cases[] = {
      {"done", {"default", "/force", "/backupdir:" + dest}, BorvaneStandIn::program(), reDone, 0, QString()},
      {"backup failed",
       {"default", "/force", "/backupdir:" + dest},
       BorvaneStandIn::program(),
       reFailed,
       3,
       QStringLiteral("Error reported by Borvane: Source directory not found!")},
      {"no destination",
       {"default", "/force", "/backupdir:" + blocked + "/sub"},
       BorvaneStandIn::program(),
       reNotRun,
       0,
       QStringLiteral("Could not create directory:\n\"%1/sub\"").arg(blocked)},
      {"program cannot start",
       {"default", "/force", "/backupdir:" + dest},
       notProgram,
       reNoBackupProgram,
       0,
       QString()},
      {"no profiles",
       {"default", "/force", "/backupdir:" + dest},
       BorvaneStandIn::program(),
       reNotRun,
       0,
       QStringLiteral("No Thunderbird profiles found!")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    registerBackupProgram(c.program);
    standin.setExitCode(c.standinExit);
    if (c.message == QStringLiteral("No Thunderbird profiles found!"))
      QFile::rename(tb + QStringLiteral("/profiles.ini"), tb + QStringLiteral("/profiles.ini.away"));
    const bvtest::RunResult r = runMailkeep(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err.constData();
    const QString err = QString::fromLocal8Bit(r.err);
    if (c.exitCode == reDone) EXPECT_TRUE(err.isEmpty()) << qPrintable(err);
    if (!c.message.isEmpty()) EXPECT_TRUE(err.endsWith(c.message + QLatin1Char('\n'))) << qPrintable(err);
    if (c.exitCode == reNoBackupProgram)
      EXPECT_TRUE(err.contains(QStringLiteral("Error on starting Borvane: "))) << qPrintable(err);
  }
}

TEST_F(MailkeepEndToEnd, AFailedEndActionIsReportedWithoutTheLogMark) {
  registerBackupProgram(BorvaneStandIn::program());
  // No login manager answers: the computer cannot be shut down.
  const bvtest::RunResult r = runMailkeep({"default", "/force", "/backupdir:" + dest, "/end:shutdown"});
  EXPECT_EQ(r.exitCode, int(reEndActionFailed));
  const QString err = QString::fromLocal8Bit(r.err);
  EXPECT_TRUE(err.startsWith(QStringLiteral("Error: Mailkeep\nError on shutting down or logging off!\n")))
      << qPrintable(err);
  EXPECT_FALSE(err.contains(QStringLiteral("***"))) << qPrintable(err);
  EXPECT_EQ(standin.calls().size(), 1);

  // A failed backup stays the run's result when the end action fails too.
  standin.setExitCode(4);
  EXPECT_EQ(runMailkeep({"default", "/force", "/backupdir:" + dest, "/end:shutdown"}).exitCode, int(reFailed));
}

// A mistyped end action is refused before anything runs: no task file, no
// backup folder, no backup, and the computer stays as it is.
TEST_F(MailkeepEndToEnd, AnUnknownEndActionIsRefusedBeforeAnythingRuns) {
  startLogind();
  registerBackupProgram(BorvaneStandIn::program());
  const bvtest::RunResult r = runMailkeep({"default", "/force", "/backupdir:" + dest, "/end:suspend"});
  EXPECT_EQ(r.exitCode, int(reNotRun));
  EXPECT_EQ(QString::fromLocal8Bit(r.err),
            QStringLiteral("Error: Mailkeep\nUnknown value \"suspend\" of the option \"/end\". Accepted values: "
                           "shutdown, lockdown, logoff, restart, poweroff, hybrid. Nothing was run.\n"));
  const bvtest::RunResult suspend = runMailkeep({"default", "/force", "/backupdir:" + dest, "/suspend:Nap"});
  EXPECT_EQ(suspend.exitCode, int(reNotRun));
  EXPECT_TRUE(suspend.err.contains("Unknown value \"Nap\" of the option \"/suspend\"")) << suspend.err.constData();
  EXPECT_TRUE(standin.calls().isEmpty());
  EXPECT_FALSE(QFileInfo::exists(dest));
  EXPECT_FALSE(QFileInfo::exists(jobs + QStringLiteral("/tb-default.buj")));
  EXPECT_EQ(machineActions(), QStringList());

  // What the desktop-shortcut dialog writes for "Hybrid shutdown" powers off.
  const bvtest::RunResult hybrid = runMailkeep({"default", "/force", "/backupdir:" + dest, "/end:hybrid"});
  EXPECT_EQ(hybrid.exitCode, int(reDone)) << hybrid.err.constData();
  EXPECT_EQ(machineActions(), QStringList{QStringLiteral("PowerOff")});
}

// A mistyped option name is refused too, and so is a shortening that fits
// two options: taken for the one, "/e:hybrid" would exclude folders and
// leave the computer on. What the message names is the argument as given.
TEST_F(MailkeepEndToEnd, AMistypedOptionIsRefusedBeforeAnythingRuns) {
  startLogind();
  registerBackupProgram(BorvaneStandIn::program());
  struct Case {
    QStringList args;
    const char *message;
  } cases[] = {
      {{"/edn:shutdown"}, "Unknown option \"/edn:shutdown\"."},
      {{"/endx:shutdown"}, "Unknown option \"/endx:shutdown\"."},
      {{"--end=shutdown"}, "Unknown option \"--end=shutdown\"."},
      {{"/shutdown"}, "Unknown option \"/shutdown\"."},
      {{"/end"}, "The option \"/end\" needs a value after a colon (/end:...)."},
      {{"/end", "shutdown"}, "The option \"/end\" needs a value after a colon (/end:...)."},
      {{"/e:hybrid"}, "The option \"/e:hybrid\" is short for more than one option (/exclude, /end, /erractions)"},
      {{"/end:\u017Fhutdown"}, "Unknown value \"\u017Fhutdown\" of the option \"/end\"."},
      {{"/end:loc\u212Adown"}, "Unknown value \"loc\u212Adown\" of the option \"/end\"."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args.join(u' ').toStdString());
    const bvtest::RunResult r = runMailkeep(QStringList{"default", "/force", "/backupdir:" + dest} + c.args);
    EXPECT_EQ(r.exitCode, int(reNotRun));
    EXPECT_TRUE(QString::fromLocal8Bit(r.err).contains(QString::fromUtf8(c.message))) << r.err.constData();
    EXPECT_TRUE(standin.calls().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dest));
    EXPECT_FALSE(QFileInfo::exists(jobs + QStringLiteral("/tb-default.buj")));
    EXPECT_EQ(machineActions(), QStringList());
  }
  // Shortenings that fit one option, and what its scheduled tasks hand it.
  const bvtest::RunResult r = runMailkeep(
      {"default", "/f", "/backupdir:" + dest, "/en:poweroff", "/ex:old*", "/st:normal", "/hide", "/p:quiet"});
  EXPECT_EQ(r.exitCode, int(reDone)) << r.err.constData();
  EXPECT_EQ(standin.calls().size(), 1);
  EXPECT_EQ(machineActions(), QStringList{QStringLiteral("PowerOff")});
}

// Stopped while it starts up, before it knows what it runs: nothing is
// backed up or ended, and standard error says why it ends as cancelled.
TEST_F(MailkeepEndToEnd, AStopWhileItStartsIsNotLost) {
  startLogind();
  registerBackupProgram(BorvaneStandIn::program());
  QProcess p;
  p.setProcessEnvironment(environment());
  p.setWorkingDirectory(root);
  ASSERT_TRUE(bvtest::startAndStopAtStart(p, mailkeepProgram(),
                                          {"default", "/force", "/backupdir:" + dest, "/end:shutdown"}, SIGTERM));
  ASSERT_TRUE(p.waitForFinished(bvtest::kWaitGuardMs));
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), int(reCancelled));
  EXPECT_EQ(QString::fromLocal8Bit(p.readAllStandardError()),
            QStringLiteral("Mailkeep: The run was stopped (SIGTERM).\n"));
  EXPECT_TRUE(standin.calls().isEmpty());
  // Stopped before its run began: no backup folder, no task file.
  EXPECT_FALSE(QFileInfo::exists(dest));
  EXPECT_FALSE(QFileInfo::exists(jobs + QStringLiteral("/tb-default.buj")));
  EXPECT_EQ(machineActions(), QStringList());

  // So is a start for the window, before it has one.
  QProcess window;
  window.setProcessEnvironment(environment());
  window.setWorkingDirectory(root);
  ASSERT_TRUE(bvtest::startAndStopAtStart(window, mailkeepProgram(), {"default"}, SIGHUP));
  ASSERT_TRUE(window.waitForFinished(bvtest::kWaitGuardMs));
  EXPECT_EQ(window.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(window.exitCode(), int(reCancelled));
  EXPECT_EQ(QString::fromLocal8Bit(window.readAllStandardError()),
            QStringLiteral("Mailkeep: The run was stopped (SIGHUP).\n"));
}

// Stopped while the backup program runs: it is asked to stop too, the run
// says so and ends as cancelled, and the computer is not shut down.
TEST_F(MailkeepEndToEnd, AStoppedRunStopsTheBackupAndSkipsTheEndAction) {
  startLogind();
  registerBackupProgram(BorvaneStandIn::program());
  standin.setWaitForFile(root + QStringLiteral("/never"));
  QProcess p;
  p.setProcessEnvironment(environment());
  p.setWorkingDirectory(root);
  p.start(mailkeepProgram(), {"default", "/force", "/backupdir:" + dest, "/end:shutdown"});
  ASSERT_TRUE(standin.waitForCalls(1, false)) << p.readAllStandardError().constData();
  p.terminate();
  ASSERT_TRUE(p.waitForFinished(bvtest::kWaitGuardMs));
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), int(reCancelled));
  EXPECT_EQ(QString::fromLocal8Bit(p.readAllStandardError()),
            QStringLiteral("Mailkeep: The run was stopped (SIGTERM).\n"));
  const BorvaneStandIn::Call call = standin.calls().value(0);
  EXPECT_FALSE(call.finished);
  EXPECT_TRUE(bvtest::waitForProcessGone(call.pid)) << "the backup program was asked to stop too";
  EXPECT_EQ(machineActions(), QStringList());
}

// Stopped while its end action waits for the login manager: the wait ends at
// once, and the run ends as stopped, not a minute later as one whose end
// action failed.
TEST_F(MailkeepEndToEnd, AStopWhileTheEndActionWaitsEndsTheRunAsStopped) {
  startLogind();
  ASSERT_TRUE(logind->holdMethod(MockLogind::managerPath(), QStringLiteral("org.freedesktop.login1.Manager"),
                                 QStringLiteral("PowerOff"), QStringLiteral("b")));
  registerBackupProgram(BorvaneStandIn::program());
  QProcess p;
  p.setProcessEnvironment(environment());
  p.setWorkingDirectory(root);
  p.start(mailkeepProgram(), {"default", "/force", "/backupdir:" + dest, "/end:shutdown"});
  ASSERT_TRUE(logind->waitForHeldCall()) << p.readAllStandardError().constData();
  p.terminate();
  ASSERT_TRUE(p.waitForFinished(bvtest::kWaitGuardMs));
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), int(reCancelled));
  EXPECT_EQ(QString::fromLocal8Bit(p.readAllStandardError()),
            QStringLiteral("Mailkeep: The run was stopped (SIGTERM).\n"));
  ASSERT_EQ(standin.calls().size(), 1);
  EXPECT_TRUE(standin.calls().at(0).finished);
}
