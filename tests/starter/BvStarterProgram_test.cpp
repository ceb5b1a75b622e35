// The built BvStarter, started the way a scheduled task starts it: group names
// and "/force", no display (BvStarterProgramFixture.h). Its exit codes are
// checked here as well; BvStarterUnattended_test.cpp has the runs that stop
// half way and the task runner.
#include "BvStarterProgramFixture.h"
#include "mail/MailTypes.h"
#include "platform/WinApiUtils.h"

#include <QSysInfo>

namespace {

class BvStarterProgram : public BvStarterProgramFixture {};

}  // namespace

TEST_F(BvStarterProgram, ParallelGroupWithLogAndShutdown) {
  TTaskProperties *g = addGroup(QStringLiteral("Daily"), true);
  g->StartDelay = 30;
  g->Status = 4;
  const QString a = touch(dir + QStringLiteral("/jobs/A.buj"));
  const QString b = touch(dir + QStringLiteral("/jobs/B.buj"));
  const QString c = touch(dir + QStringLiteral("/jobs/C d.buj"));
  g->AddTask(a, false);
  g->AddTask(b, true);
  g->AddTask(c, true);
  // Both tasks wait for the test: they must be running side by side.
  const QString release = dir + QStringLiteral("/release");
  standIn.setWaitForFile(release);
  standIn.setExitCode(5, QStringLiteral("C d"));
  saveSettings();

  QProcess p;
  p.setWorkingDirectory(dir);
  p.start(kProgram, {QStringLiteral("Daily"), QStringLiteral("/force"), QStringLiteral("/logmode:1"),
                     QStringLiteral("/end:shutdown"), QStringLiteral("/ini:") + cfg});
  ASSERT_TRUE(standIn.waitForCalls(2, false, 60000)) << p.readAllStandardError().toStdString();
  for (const auto &call : standIn.calls()) EXPECT_FALSE(call.finished);
  EXPECT_TRUE(actions().isEmpty()) << "the end action waits for the backups";
  bvtest::writeFile(release, "go");
  ASSERT_TRUE(p.waitForFinished(bvtest::kWaitGuardMs));
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), reFailed) << "a task reported an error";

  QMap<QString, BorvaneStandIn::Call> byTask;
  for (const auto &call : standIn.calls()) byTask[call.positional.value(0)] = call;
  ASSERT_EQ(byTask.keys(), (QStringList{b, c}));
  EXPECT_EQ(byTask[b].args, (QStringList{"/startapp:bvstarter", "/prompt:silent", "/ini:" + cfg, "/nosound",
                                         "/force", "/noaction", "/delay:30", "/xinst:2", b}));
  EXPECT_EQ(byTask[c].optionValue("delay"), QStringLiteral("60"));
  EXPECT_EQ(byTask[c].optionValue("xinst"), QStringLiteral("3"));

  EXPECT_EQ(runLogBody(), (QStringList{"  ->  Backup group: Daily - User name: backup",
                                       "      Backup task: " + b, "      Backup task: " + c,
                                       "  *** Error reported by Borvane: The backup was aborted by the user or due "
                                       "to an error! - Backup task: " + c,
                                       "  ==> The system will be shut down!"}));
  EXPECT_TRUE(runLog().startsWith(QStringLiteral("BvStarter - ")));
  EXPECT_EQ(actions(), QStringList{"PowerOff"});
  for (const auto &call : logind->managerCalls())
    if (call.method == QLatin1String("PowerOff")) {
      EXPECT_EQ(call.args, QVariantList{false}) << "no question to anybody";
    }
  EXPECT_EQ(suCalls(), (QStringList{"backup\tpw\t", "backup\tpw\t"}));
}

TEST_F(BvStarterProgram, SequentialGroupsAndExitCodeMessages) {
  TTaskProperties *week = addGroup(QStringLiteral("Week End"), false);
  const QString a = touch(dir + QStringLiteral("/My jobs/A b.buj"));
  const QString b = touch(dir + QStringLiteral("/jobs/B.buj"));
  week->AddTask(a, true);
  week->AddTask(b, true);
  TTaskProperties *other = addGroup(QStringLiteral("Other"), false);
  const QString c = touch(dir + QStringLiteral("/jobs/C.buj"));
  other->AddTask(c, true);
  standIn.setExitCode(4, QStringLiteral("A b"));
  standIn.setExitCode(6, QStringLiteral("C"));

  const auto r = start({QStringLiteral("Week End,other"), QStringLiteral("/force"), QStringLiteral("/logmode:1"),
                        QStringLiteral("/end:logoff")});
  EXPECT_EQ(r.exitCode, reFailed) << r.err.toStdString();
  const auto calls = standIn.calls();
  ASSERT_EQ(calls.size(), 2);
  // One process per group, the task files as single arguments after the options.
  EXPECT_EQ(calls[0].positional, (QStringList{a, b}));
  EXPECT_FALSE(calls[0].hasOption(QStringLiteral("xinst")));
  EXPECT_EQ(calls[0].optionValue("wait"), QStringLiteral("5"));
  EXPECT_EQ(calls[1].positional, QStringList{c});
  EXPECT_EQ(runLogBody(), (QStringList{"  ->  Backup group: Week End - User name: backup",
                                       "      Backup task: " + a, "      Backup task: " + b,
                                       "  *** Error reported by Borvane: Errors during backup!",
                                       "  ->  Backup group: Other - User name: backup",
                                       "      Backup task: " + c,
                                       "  *** Error reported by Borvane: Invalid task configuration!",
                                       "  ==> The user will be logged off!"}));
  EXPECT_EQ(actions(), QStringList{"session.Terminate"});
}

TEST_F(BvStarterProgram, WrongPasswordIsToldApartFromTheProgramsExitCode) {
  TTaskProperties *g = addGroup(QStringLiteral("Daily"), false, QStringLiteral("wrong-one"));
  g->AddTask(touch(dir + QStringLiteral("/jobs/A.buj")), true);
  standIn.setExitCode(1);  // what su itself ends with when it refuses a password
  const auto r = start({QStringLiteral("Daily"), QStringLiteral("/force"), QStringLiteral("/logmode:1"),
                        QStringLiteral("/suspend:hibernate")});
  EXPECT_EQ(r.exitCode, reNoBackupProgram) << "the backup program could not be started";
  EXPECT_TRUE(standIn.calls().isEmpty());
  EXPECT_EQ(runLogBody().mid(2), (QStringList{"  *** Error on starting Borvane: su: Authentication failure",
                                              "  ==> The system will enter the hibernate state!"}));
  EXPECT_EQ(actions(), QStringList{"Hibernate"});
}

TEST_F(BvStarterProgram, PromptWithoutDisplayKeepsTheCommandLineAndLocksTheScreen) {
  addGroup(QStringLiteral("Daily"), true)->AddTask(touch(dir + QStringLiteral("/jobs/A.buj")), true);
  const auto r = start({QStringLiteral("Daily"), QStringLiteral("/force"), QStringLiteral("/prompt"),
                        QStringLiteral("/end:lockdown"), QStringLiteral("/term"), QStringLiteral("/logmode:0")});
  EXPECT_EQ(r.exitCode, reDone);
  EXPECT_TRUE(r.err.contains("Start configured backups as different user:")) << r.err.toStdString();
  ASSERT_EQ(standIn.calls().size(), 1);
  EXPECT_EQ(standIn.calls()[0].optionValue("xinst"), QStringLiteral("1"));
  // No log file with "logmode" 0; the screen is locked before the backups and
  // the machine shut down after them; no desktop, so no program to end.
  EXPECT_EQ(runLog(), QString());
  EXPECT_EQ(actions(), (QStringList{"PowerOff", "session.Lock"}));
}

TEST_F(BvStarterProgram, UnknownGroupAndMissingBackupProgram) {
  addGroup(QStringLiteral("Daily"), false)->AddTask(touch(dir + QStringLiteral("/jobs/A.buj")), true);
  auto r = start({QStringLiteral("Nightly"), QStringLiteral("/force"), QStringLiteral("/logmode:1"),
                  QStringLiteral("/suspend:standby")});
  EXPECT_EQ(r.exitCode, reNotRun);
  EXPECT_EQ(runLogBody(), (QStringList{"  *** Unknown group: Nightly", "  ==> The system will enter the standby state!"}));
  EXPECT_EQ(actions(), QStringList{"Suspend"});

  // Without the backup program nothing runs, nothing is logged, and the
  // machine is left alone.
  QFile::remove(cfg + QStringLiteral("BvStarter.log"));
  logind->bus().clearCalls(QStringLiteral("org.freedesktop.login1"), bvtest::MockLogind::managerPath());
  registerBackupProgram(QString());
  r = start({QStringLiteral("Daily"), QStringLiteral("/force"), QStringLiteral("/logmode:1"),
             QStringLiteral("/end:shutdown")});
  EXPECT_EQ(r.exitCode, reNoBackupProgram);
  EXPECT_TRUE(r.err.contains("The backup program \"Borvane\" was not found")) << r.err.toStdString();
  EXPECT_EQ(runLog(), QString());
  EXPECT_TRUE(actions().isEmpty());
  EXPECT_TRUE(standIn.calls().isEmpty());
}

TEST_F(BvStarterProgram, UnknownGroupIsToldOnStandardError) {
  addGroup(QStringLiteral("Daily"), false)->AddTask(touch(dir + QStringLiteral("/jobs/A.buj")), true);
  // No log file: standard error (the journal of a scheduled task) is all there is.
  const auto r = start({QStringLiteral("Dayly"), QStringLiteral("/force"), QStringLiteral("/end:restart")});
  EXPECT_EQ(r.exitCode, reNotRun);
  EXPECT_TRUE(r.err.contains("Unknown group: Dayly")) << r.err.toStdString();
  // The restart that follows all the same is no surprise either.
  EXPECT_TRUE(r.err.contains("The system will be restarted!")) << r.err.toStdString();
  EXPECT_EQ(runLog(), QString());
  EXPECT_TRUE(standIn.calls().isEmpty());
  EXPECT_EQ(actions(), QStringList{"Reboot"});
}

// Without "force" and without a display there is nobody to see the window:
// the program says how to run unattended and ends, leaving everything alone.
TEST_F(BvStarterProgram, WithoutForceAndWithoutDisplayItSaysSo) {
  addGroup(QStringLiteral("Daily"), false)->AddTask(touch(dir + QStringLiteral("/jobs/A.buj")), true);
  saveSettings();
  const QByteArray before = bvtest::readFile(cfg + QStringLiteral("BvStarter.ini"));
  bvtest::ScopedEnv display("DISPLAY", std::nullopt);
  bvtest::ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
  const auto r = bvtest::run(kProgram, {QStringLiteral("Daily"), QStringLiteral("/end:shutdown"), "/ini:" + cfg}, {},
                             120000, dir);
  EXPECT_EQ(r.exitCode, reNoDisplay);
  EXPECT_TRUE(r.err.contains("BvStarter needs a display for its window.")) << r.err.toStdString();
  EXPECT_EQ(bvtest::readFile(cfg + QStringLiteral("BvStarter.ini")), before);
  EXPECT_TRUE(standIn.calls().isEmpty());
  EXPECT_TRUE(actions().isEmpty());
}

#ifdef BV_TEST_WINDOW_PROGRAM
// Without "force" the window opens (on a private X server), nothing runs, and
// closing the window saves the settings and ends the program.
TEST_F(BvStarterProgram, WithoutForceTheWindowOpensAndNothingRuns) {
  addGroup(QStringLiteral("Daily"), false)->AddTask(touch(dir + QStringLiteral("/jobs/A.buj")), true);
  saveSettings();
  const QString ini = cfg + QStringLiteral("BvStarter.ini");
  QFile::remove(ini);
  saveSettings();
  const QByteArray before = bvtest::readFile(ini);
  bvtest::XvfbServer server(true);
  ASSERT_FALSE(server.display().isEmpty()) << server.error().toStdString();
  bvtest::ScopedEnv display("DISPLAY", server.display());
  bvtest::ScopedEnv platform("QT_QPA_PLATFORM", "xcb");
  bvtest::ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
  bvtest::ScopedEnv sessionType("XDG_SESSION_TYPE", std::nullopt);
  QProcess p;
  p.setWorkingDirectory(dir);
  p.start(kProgram, {QStringLiteral("Daily"), QStringLiteral("/end:shutdown"), QStringLiteral("/ini:") + cfg});
  ASSERT_TRUE(p.waitForStarted());
  quint32 window = 0;
  const QDeadlineTimer deadline(60000);
  while (window == 0 && !deadline.hasExpired() && p.state() == QProcess::Running) {
    QList<TTopWindow> windows;
    QString reason;
    GetTopWindowList(windows, reason);
    for (const TTopWindow &w : windows)
      if (w.Title == QStringLiteral("Start Borvane under different user account") && w.ProcessId == p.processId())
        window = w.Window;
    p.waitForFinished(50);
  }
  ASSERT_NE(window, 0u) << p.readAllStandardError().toStdString();
  EXPECT_TRUE(CloseTopWindow(window));
  ASSERT_TRUE(p.waitForFinished(60000));
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 0);
  EXPECT_TRUE(standIn.calls().isEmpty());
  EXPECT_TRUE(actions().isEmpty());
  EXPECT_EQ(runLog(), QString());
  // Saved when the window closed: the group as it was, the window's place.
  EXPECT_NE(bvtest::readFile(ini), before);
  TStarterSettings again;
  ReadStarterSettings(ini, again, false);
  ASSERT_EQ(again.Groups.Count(), 1);
  EXPECT_EQ(again.Groups.At(0)->Tasks.size(), 1);
  EXPECT_EQ(again.LastTask, QStringLiteral("Daily"));
  EXPECT_EQ(QFileInfo(ini).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
}
#endif

// An error in one task: the run log is mailed to the local server (read back
// by python's email package), the end action reaches logind exactly once,
// and the program ends.
TEST_F(BvStarterProgram, ErrorReportByMailAndOneEndAction) {
  bvtest::SmtpTestServer smtp;
  ASSERT_TRUE(smtp.isRunning()) << smtp.error().toStdString();
  const QString a = touch(dir + QStringLiteral("/jobs/A.buj"));
  const QString b = touch(dir + QStringLiteral("/jobs/B.buj"));
  addGroup(QStringLiteral("Daily"), true, QStringLiteral("Gr0up-Secret"))->AddTask(a, true);
  settings.Groups.At(0)->AddTask(b, true);
  standIn.setExitCode(4, QStringLiteral("B"));
  MailDlg::TMailData &m = settings.MailData;
  m.SMTP = QStringLiteral("localhost");
  m.Port = smtp.port(QStringLiteral("plain"));
  m.Username = bvtest::SmtpTestServer::user();
  m.Password = bvtest::SmtpTestServer::password();
  m.Sender = QStringLiteral("night@example.org");
  m.Recipients = QStringLiteral("admin@example.org");
  m.Enabled = true;

  const auto r = start({QStringLiteral("Daily"), QStringLiteral("/force"), QStringLiteral("/logmode:1"),
                        QStringLiteral("/end:restart")});
  EXPECT_EQ(r.exitCode, reFailed) << r.err.toStdString();
  ASSERT_EQ(smtp.messageCount(), 1) << r.err.toStdString();
  const QJsonObject mail = smtp.message(0);
  EXPECT_EQ(mail[QStringLiteral("subject")].toString(), QStringLiteral("BvStarter error report"));
  EXPECT_EQ(mail[QStringLiteral("rcpt_tos")].toArray().at(0).toString(), QStringLiteral("admin@example.org"));
  EXPECT_EQ(mail[QStringLiteral("from")].toArray().at(0).toArray().at(1).toString(), QStringLiteral("night@example.org"));
  const QStringList body = mail[QStringLiteral("body")].toString().split(QLatin1Char('\n'));
  ASSERT_GE(body.size(), 4);
  EXPECT_EQ(body[0], QStringLiteral("BvStarter error report - 1 error:"));
  EXPECT_EQ(body[1], QString());
  EXPECT_TRUE(body[2].startsWith(QStringLiteral("BvStarter - "))) << body[2].toStdString();
  EXPECT_TRUE(body.contains(QStringLiteral("  *** Error reported by Borvane: Errors during backup! - Backup task: ") + b))
      << body.join('\n').toStdString();
  EXPECT_TRUE(body.contains(QStringLiteral("  ==> The system will be restarted!")));
  // The log file holds the same lines; neither holds a stored password.
  EXPECT_TRUE(runLogBody().contains(QStringLiteral("  ==> The system will be restarted!")));
  const QByteArray raw = smtp.rawMessage(0);
  EXPECT_FALSE(raw.contains("Gr0up-Secret"));
  EXPECT_FALSE(raw.contains(bvtest::SmtpTestServer::password().toUtf8()));
  EXPECT_EQ(actions(), QStringList{"Reboot"});
}

// The settings file's default sender ("BvStarter", no reply address) and
// "Write communication log to file" as the settings file keeps them: the
// unattended run mails from the SMTP user's address or the login name at this
// computer's name, and writes the conversation log without the password.
TEST_F(BvStarterProgram, ErrorMailFromTheDefaultSenderWithItsConversationLog) {
  bvtest::SmtpTestServer smtp;
  ASSERT_TRUE(smtp.isRunning()) << smtp.error().toStdString();
  addGroup(QStringLiteral("Daily"), false)->AddTask(touch(dir + QStringLiteral("/jobs/A.buj")), true);
  MailDlg::TMailData &m = settings.MailData;
  m.SMTP = QStringLiteral("localhost");
  m.Port = smtp.port(QStringLiteral("plain"));
  m.Username = bvtest::SmtpTestServer::user();
  m.Password = bvtest::SmtpTestServer::password();
  m.Sender = QStringLiteral("BvStarter");
  m.Recipients = QStringLiteral("admin@example.org");
  m.WriteLog = true;
  m.Enabled = true;

  const auto r = start({QStringLiteral("Nightly"), QStringLiteral("/force")});
  ASSERT_EQ(smtp.messageCount(), 1) << r.err.toStdString();
  const QJsonArray from = smtp.message(0)[QStringLiteral("from")].toArray().at(0).toArray();
  EXPECT_EQ(from.at(0).toString(), QStringLiteral("BvStarter"));
  EXPECT_EQ(from.at(1).toString(), GetLoginName() + QLatin1Char('@') + QSysInfo::machineHostName());
  const QByteArray log = bvtest::readFile(cfg + QStringLiteral("BvSmtp.log"));
  EXPECT_TRUE(log.contains("EHLO Borvane")) << log.constData();
  EXPECT_TRUE(log.contains("250 2.0.0 Message accepted for delivery")) << log.constData();
  EXPECT_FALSE(log.contains(bvtest::SmtpTestServer::password().toUtf8()));
  EXPECT_FALSE(log.contains(bvtest::SmtpTestServer::password().toUtf8().toBase64()));
}

// "If available" and a server that offers no STARTTLS and only PLAIN: no mail,
// the server never sees the password, and standard error says which setting
// kept it back.
TEST_F(BvStarterProgram, ErrorMailNeverGivesThePasswordToAServerWithoutTls) {
  bvtest::SmtpTestServer smtp;
  ASSERT_TRUE(smtp.isRunning()) << smtp.error().toStdString();
  addGroup(QStringLiteral("Daily"), false)->AddTask(touch(dir + QStringLiteral("/jobs/A.buj")), true);
  MailDlg::TMailData &m = settings.MailData;
  m.SMTP = QStringLiteral("localhost");
  m.Port = smtp.port(QStringLiteral("only_PLAIN"));
  m.SecureMode = stExplicit;
  m.Username = bvtest::SmtpTestServer::user();
  m.Password = bvtest::SmtpTestServer::password();
  m.Sender = QStringLiteral("night@example.org");
  m.Recipients = QStringLiteral("admin@example.org");
  m.Enabled = true;

  const auto r = start({QStringLiteral("Nightly"), QStringLiteral("/force")});
  EXPECT_EQ(smtp.messageCount(), 0);
  EXPECT_TRUE(r.err.contains("The error report could not be mailed:")) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("\"If available (explicit)\"")) << r.err.toStdString();
  const QByteArray wire = smtp.wire(QStringLiteral("only_PLAIN"));
  EXPECT_TRUE(wire.contains("EHLO Borvane")) << wire.constData();
  EXPECT_FALSE(wire.contains(bvtest::SmtpTestServer::password().toUtf8().toBase64()));
  EXPECT_FALSE(wire.contains("AUTH"));
}

#ifdef BV_TEST_WINDOW_PROGRAM
// "Terminate other programs" on a private X server with a window manager: the
// test's own windows close, while a dock, a desktop, the session's leader and
// the terminal that started the run stay, the last two logged as spared.
TEST_F(BvStarterProgram, TerminatingOtherProgramsSparesTheDesktopAndTheRunsStarters) {
  bvtest::XvfbServer server(true);
  ASSERT_FALSE(server.display().isEmpty()) << server.error().toStdString();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(server.display()));
  env.remove(QStringLiteral("WAYLAND_DISPLAY"));
  env.remove(QStringLiteral("XDG_SESSION_TYPE"));
  using bvtest::TestWindow;
  TestWindow editor({"--title", "Editor"}, env);
  TestWindow viewer({"--title", "Viewer"}, env);
  TestWindow dock({"--title", "Panel", "--type", "DOCK"}, env);
  TestWindow desktop({"--title", "Desktop", "--type", "DESKTOP"}, env);
  TestWindow leader({"--title", "Session"}, env);
  ASSERT_TRUE(logind->setSessionLeader(session, quint32(leader.Pid())));
  addGroup(QStringLiteral("Daily"), false)->AddTask(touch(dir + QStringLiteral("/jobs/A.buj")), true);
  saveSettings();

  // The run is started from a "terminal" with a window of its own.
  TestWindow terminal({"--title", "Terminal", "--", kProgram, "Daily", "/force", "/term", "/logmode:1",
                       "/ini:" + cfg},
                      env);
  ASSERT_NE(terminal.Id(), 0u);
  ASSERT_TRUE(terminal.Ended(120000));
  EXPECT_TRUE(terminal.Output().contains("child-exit 0")) << terminal.Output().constData();
  EXPECT_FALSE(terminal.Output().contains("close-request"));

  EXPECT_TRUE(editor.Ended());
  EXPECT_TRUE(viewer.Ended());
  EXPECT_TRUE(editor.Output().contains("close-request"));
  for (TestWindow *w : {&dock, &desktop, &leader}) {
    EXPECT_FALSE(w->Ended(0)) << w->Output().constData();
    EXPECT_FALSE(w->Output().contains("close-request"));
  }
  EXPECT_EQ(standIn.calls().size(), 1);
  QStringList body = runLogBody();
  ASSERT_EQ(body.size(), 6) << body.join('\n').toStdString();
  const QStringList spared = body.mid(0, 2);
  for (const char *title : {"Terminal", "Session"})
    EXPECT_TRUE(spared.contains(QStringLiteral("      Spared: \"%1\" (a program that started this run)").arg(title)))
        << spared.join('\n').toStdString();
  const QStringList closed = body.mid(2, 2);
  EXPECT_TRUE(closed.contains(QStringLiteral("      Closed: \"Editor\""))) << closed.join('\n').toStdString();
  EXPECT_TRUE(closed.contains(QStringLiteral("      Closed: \"Viewer\""))) << closed.join('\n').toStdString();
  EXPECT_EQ(body.mid(4), (QStringList{"  ->  Backup group: Daily - User name: backup",
                                      "      Backup task: " + dir + "/jobs/A.buj"}));
}
#endif
