// The stand-in of the main backup program: what it records, how it ends, and
// what it writes back into task files.
#include "BorvaneStandIn.h"
#include "IniFileUtils.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

using namespace bvtest;

namespace {

// A backup-task file as the suite writes it.
QString writeTask(const QString &path, const QString &name) {
  // Returns the path it was given, so a test can write the file and name it in one expression.
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(path, true);
  ini.WriteProgramInfo("Program", "Borvane");
  ini.WriteString("Global", "Name", name);
  ini.WriteString("Dir000", "Source", "/home/u/Mail");
  ini.UpdateFile();
  return path;
}

}  // namespace

TEST(BorvaneStandIn, RecordsTheCall) {
  BorvaneStandIn standIn;
  // The second variable is left unset on purpose, to check below that it is absent from the map
  // and not just empty.
  standIn.setRecordedEnvironment({"BV_PROBE", "BV_NOT_SET"});
  const QString work = newTempDir("work");
  const QString task = writeTask(work + "/Mail backup.buj", "Mail backup");
  const QStringList args{task,          "/startapp:mailkeep", "/prompt:wait", "-force",
                         "/ini:/home/u/My Files/x.ini", "/hide", "/home/u/other"};
  RunResult r;
  {
    // The child takes its environment when it starts, so the variable is needed only around the
    // run.
    ScopedEnv probe("BV_PROBE", "probe value");
    r = run(BorvaneStandIn::program(), args, {}, bvtest::kWaitGuardMs, work);
  }
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();

  const QList<BorvaneStandIn::Call> calls = standIn.calls();
  ASSERT_EQ(calls.size(), 1);
  const BorvaneStandIn::Call &c = calls.first();
  EXPECT_EQ(c.number, 1);
  EXPECT_TRUE(c.finished);
  EXPECT_EQ(c.exitCode, 0);
  EXPECT_EQ(c.args, args);
  EXPECT_EQ(c.positional, (QStringList{task, "/home/u/other"}));
  // The child reports its directory with links resolved, so the expected path must be resolved
  // too, or a linked temporary folder would fail the check.
  EXPECT_EQ(c.workDir, QFileInfo(work).canonicalFilePath());
  EXPECT_EQ(c.optionValue("startapp"), "mailkeep");
  EXPECT_EQ(c.optionValue("PROMPT"), "wait");
  EXPECT_EQ(c.optionValue("ini"), "/home/u/My Files/x.ini");
  EXPECT_TRUE(c.hasOption("force"));
  EXPECT_TRUE(c.hasOption("hide"));
  EXPECT_FALSE(c.hasOption("quiet"));
  // These are startapp, prompt, force, ini and hide in the order given, which puts -force at index
  // 2.
  ASSERT_EQ(c.options.size(), 5);
  EXPECT_FALSE(c.options[2].hasValue);  // -force
  EXPECT_EQ(c.env.value("BV_PROBE"), "probe value");
  EXPECT_FALSE(c.env.contains("BV_NOT_SET"));
  EXPECT_LE(c.start, c.end);
  EXPECT_EQ(c.taskFiles, QStringList{task});
  // Nothing is written back in this test, so the file still equals the copy made at the start.
  EXPECT_EQ(c.taskCopy(), readFile(task));
}

TEST(BorvaneStandIn, ExitCodePerTaskFile) {
  BorvaneStandIn standIn;
  standIn.setExitCode(4, "Failing.buj");
  // Restore.rsj is looked up as "restore.rsj" first, then as "restore", which matches.
  standIn.setExitCode(6, "restore");  // the name without extension matches too
  const QString dir = newTempDir();
  struct Case {
    QString task;
    int exit;
  };
  const Case cases[] = {
      {writeTask(dir + "/ok.buj", "ok"), 0},
      {writeTask(dir + "/FAILING.BUJ", "f"), 4},
      {writeTask(dir + "/Restore.rsj", "r"), 6},
  };
  for (const Case &c : cases) EXPECT_EQ(run(BorvaneStandIn::program(), {c.task, "/force"}).exitCode, c.exit);
  // ok.buj has no entry and moves from 0 to 2, FAILING.BUJ keeps its 4, and "/edit" brings no task
  // file and so gets the default of 2.
  standIn.setExitCode(2);  // the default changes, the named ones stay
  EXPECT_EQ(run(BorvaneStandIn::program(), {cases[0].task}).exitCode, 2);
  EXPECT_EQ(run(BorvaneStandIn::program(), {cases[1].task}).exitCode, 4);
  EXPECT_EQ(run(BorvaneStandIn::program(), {"/edit"}).exitCode, 2);

  const QList<BorvaneStandIn::Call> calls = standIn.calls();
  // Three calls from the loop and three after it; index 1 is FAILING.BUJ, and the last record has
  // number 6.
  ASSERT_EQ(calls.size(), 6);
  EXPECT_EQ(calls[1].exitCode, 4);
  EXPECT_EQ(calls[5].number, 6);
}

TEST(BorvaneStandIn, WritesBackIntoTheTaskFileAndKeepsTheOriginal) {
  BorvaneStandIn standIn;
  standIn.setWriteBack("Global", "LastBackup", "2024-05-01 10:00:00");
  standIn.setWriteBack("Global", "LogName", "/home/u/logs/Mail backup.log");
  // The first two values are defaults and this one belongs to mail.buj alone, so the single run
  // below must write all three.
  standIn.setWriteBack("Dir000", "Volume", "BACKUP", "mail");
  const QString task = writeTask(newTempDir() + "/mail.buj", "Mail");
  // Read before the run, as the run changes the file and the saved copy must match this earlier
  // state.
  const QByteArray before = readFile(task);
  ASSERT_EQ(run(BorvaneStandIn::program(), {task}).exitCode, 0);

  TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(task);
  EXPECT_EQ(ini.ReadString("Global", "LastBackup", ""), "2024-05-01 10:00:00");
  EXPECT_EQ(ini.ReadString("Global", "LogName", ""), "/home/u/logs/Mail backup.log");
  // Not among the values written back, so it shows that the rest of the file is kept.
  EXPECT_EQ(ini.ReadString("Global", "Name", ""), "Mail");
  EXPECT_EQ(ini.ReadString("Dir000", "Volume", ""), "BACKUP");
  // Still the suite's UTF-16 file, readable by another reader.
  const RunResult py = runPython(
      "import configparser,sys\n"
      "c=configparser.ConfigParser(interpolation=None)\n"
      "c.optionxform=str\n"
      "c.read(sys.argv[1],encoding='utf-16')\n"
      "print(c['Global']['LastBackup']+'|'+c['Unicode']['Encoding'])\n",
      {task});
  EXPECT_EQ(py.out.trimmed(), "2024-05-01 10:00:00|UTF-16LE") << py.err.toStdString();
  // The copy shows the file as it was given.
  const QList<BorvaneStandIn::Call> calls = standIn.calls();
  ASSERT_EQ(calls.size(), 1);
  EXPECT_EQ(calls[0].taskCopy(), before);
}

TEST(BorvaneStandIn, RunsUntilReleasedOrDelayed) {
  BorvaneStandIn standIn;
  const QString release = newTempDir() + "/release";
  // Bound to the task "long", so the last call below, which has no task file, does not wait for a
  // release.
  standIn.setWaitForFile(release, "long");
  standIn.setExitCode(5, "long");
  const QString task = writeTask(newTempDir() + "/long.buj", "long");

  QProcess p;
  p.start(BorvaneStandIn::program(), {task});
  ASSERT_TRUE(p.waitForStarted(kWaitGuardMs));
  // Asks for a started call, not a finished one: this call cannot finish before the release file
  // exists, so waiting for its end would use up the timeout.
  ASSERT_TRUE(standIn.waitForCalls(1, false));
  QList<BorvaneStandIn::Call> calls = standIn.calls();
  ASSERT_EQ(calls.size(), 1);
  EXPECT_FALSE(calls[0].finished);  // still running: the test decides when it ends
  EXPECT_EQ(calls[0].pid, p.processId());
  // Only the existence of the file is checked, so an empty one is enough.
  writeFile(release, "");
  ASSERT_TRUE(p.waitForFinished(kWaitGuardMs));
  EXPECT_EQ(p.exitCode(), 5);
  // The final record is written before the process exits, so after waitForFinished() it can be
  // read without polling.
  EXPECT_TRUE(standIn.calls()[0].finished);

  // A release that never comes ends the call with 99 after the timeout.
  standIn.setWaitForFile(newTempDir() + "/never", "long", 50);
  // The exit code 5 set above for "long" still applies, but the timeout of 50 ms overrides it.
  EXPECT_EQ(run(BorvaneStandIn::program(), {task}).exitCode, 99);

  // A default, so it reaches a call without a task file. The start time is taken before the delay
  // and the end time after it, so the two are at least 300 ms apart.
  standIn.setDelayMs(300);
  ASSERT_EQ(run(BorvaneStandIn::program(), {"/force"}).exitCode, 0);
  calls = standIn.calls();
  ASSERT_EQ(calls.size(), 3);
  EXPECT_GE(calls[2].start.msecsTo(calls[2].end), 300);
}

TEST(BorvaneStandIn, InstalledBesideAProgramWithoutTheEnvironment) {
  BorvaneStandIn standIn;
  standIn.setExitCode(3);
  const QString prgDir = newTempDir("prg");
  // The link comes first, then the copy, in the same folder, so the second install also has to
  // replace an existing entry.
  for (const bool copy : {false, true}) {
    const QString path = standIn.install(prgDir, copy);
    EXPECT_EQ(path, prgDir + "/Borvane");
    EXPECT_EQ(QFileInfo(path).isSymLink(), !copy);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The constructor of standIn set the variable in this process and the child would inherit it.
    // Without it, the record folder can be found only through "Borvane.standin".
    env.remove("BORVANE_STANDIN_DIR");
    p.setProcessEnvironment(env);
    p.start(path, {"/force"});
    ASSERT_TRUE(p.waitForFinished(kWaitGuardMs));
    EXPECT_EQ(p.exitCode(), 3);
  }
  const QList<BorvaneStandIn::Call> calls = standIn.calls();
  ASSERT_EQ(calls.size(), 2);
  // The first call ran through the link, and the record names the link rather than the program
  // behind it.
  EXPECT_EQ(calls[0].program, prgDir + "/Borvane");
}

TEST(BorvaneStandIn, CarriesTheSuiteVersionRecord) {
  const QString out = newTempDir() + "/section.bin";
  // Extracts just this section as raw bytes, so the check below cannot be met by the same text
  // elsewhere in the program.
  const RunResult r = run("objcopy", {"-O", "binary", "--only-section=.bvversion", BorvaneStandIn::program(), out});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  // The length of 21 is the 20 visible characters and the closing zero byte. Including that byte
  // means a longer name starting with "Borvane" does not match.
  EXPECT_TRUE(readFile(out).contains(QByteArray("InternalName=Borvane\0", 21)));
}
