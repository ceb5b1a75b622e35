// BvWatchdog's main window on the offscreen platform: the settings read at
// creation and written on close and at the end of the session, the interval
// controls, start on logon, the menu items and log buttons, the saved place,
// and a second start that hands its request over.
#include "BorvaneStandIn.h"
#include "platform/IniPath.h"
#include "DirectMainTest.h"
#include "FocusChain.h"
#include "watchdog/ForceRequest.h"
#include "watchdog/ui/InfoDlg.h"
#include "ui/lists/ListSelectDialog.h"
#include "TestEnv.h"

#include "ui/forms/BvDialog.h"
#include "suite/BvUtils.h"
#include "ui/controls/ClkProgress.h"
#include "IniFileUtils.h"
#include "ui/controls/KxButtons.h"
#include "ui/controls/NumUpDown.h"
#include "ui/controls/RangeEdit.h"
#include "ui/forms/ShowMessageDlg.h"
#include "ui/look/SvgIconList.h"
#include "ui/forms/TrayIcon.h"
#include "watchdog/ui/WatchdogIcons.h"
#include "watchdog/ui/WdStart.h"
#include "platform/WinShell.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>

#include <unistd.h>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace wdtest;

// The window reads its settings once, when it is created, so the folders, the task files and the
// ini file must all be on disk before MakeForm is called. The window then shows data from both
// sources: the folder, tick, backup count and waiting files come from the ini entry, the backup
// method from the task file.
TEST_F(DirectMainTest, SettingsAreReadAndTheListShowsNumbersAndTicks) {
  const QString a = MakeDir("photos"), b = MakeDir("letters");
  const QString ta = MakeTask("a.buj", {a}), tb = MakeTask("b.buj", {b});
  // The fields of an entry are the task file, the watched folder, the number of old backups to
  // retain, the tick and the files still waiting. The two entries differ in each field, so data
  // shown for the wrong row is noticed.
  WriteSettings({{ta, a, 3, true, {"x.txt", "sub/y.txt"}}, {tb, b, 0, false, {}}});
  auto form = MakeForm();
  form->show();
  ASSERT_EQ(form->lbDirs->count(), 2);
  // The number is the row counted from one and padded to two digits, so row 0 reads "01: " before
  // the folder.
  EXPECT_EQ(form->lbDirs->item(0)->text(), "01: " + a);
  EXPECT_EQ(form->lbDirs->item(1)->text(), "02: " + b);
  EXPECT_EQ(form->lbDirs->item(0)->checkState(), Qt::Checked);
  EXPECT_EQ(form->lbDirs->item(1)->checkState(), Qt::Unchecked);
  // The first task is selected and shown.
  EXPECT_EQ(form->lbDirs->currentRow(), 0);
  EXPECT_EQ(form->edTask->text(), ta);
  EXPECT_EQ(form->edBakCount->Value(), 3);
  // WriteTask gives its folders BackupMode 1, which is why the label has to end with the text of
  // method 1.
  EXPECT_TRUE(form->laBuMethod->text().endsWith(MethodText(1)));
  // The waiting files come back in alphabetical order, not in that of the settings: x.txt was
  // stored first, yet sub/y.txt leads.
  EXPECT_EQ(form->Run().Task(0)->FileList.Items(), (QStringList{"sub/y.txt", "x.txt"}));
  // Selecting the second shows its task.
  form->lbDirs->setCurrentRow(1);
  EXPECT_EQ(form->edTask->text(), tb);
  // The first task left a 3 in this box. A 0 shows that changing the row loads the value of the
  // new task, even when that value is zero.
  EXPECT_EQ(form->edBakCount->Value(), 0);
}

// Follows an interval from the file to the controls and back. 7300 s is shown as 2 hours and
// written as 2 * 3600 = 7200, so the odd 100 s are lost. 1800 s is shown as 30 minutes, and 90 s
// stays in seconds because one minute would not hold it. Both 0 and -1 mean no periodic backup:
// the box is unticked, 10 minutes is only offered, and -1 is written.
TEST_F(DirectMainTest, IntervalControlsShowTheStoredInterval) {
  struct Case {
    int stored;
    bool ticked;
    int value;
    // The unit is the row of the combo box: 0 for seconds, 1 for minutes, 2 for hours.
    int unit;
    int min, max, step;
    int written;
  } cases[] = {
      {7300, true, 2, 2, 1, 12, 1, 7200}, {1800, true, 30, 1, 1, 360, 1, 1800}, {90, true, 90, 0, 5, 295, 5, 90},
      {0, false, 10, 1, 1, 360, 1, -1},   {-1, false, 10, 1, 1, 360, 1, -1},
  };
  for (const Case &c : cases) {
    // A window does not take up a later change of the file in this test, so each case saves its
    // own settings and creates its own window.
    WriteSettings({}, c.stored);
    auto form = MakeForm();
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(form->cbInterval->isChecked(), c.ticked);
    EXPECT_EQ(form->edInterval->Value(), c.value);
    EXPECT_EQ(form->cbIntUnit->currentIndex(), c.unit);
    EXPECT_EQ(form->edInterval->MinValue(), c.min);
    EXPECT_EQ(form->edInterval->MaxValue(), c.max);
    EXPECT_EQ(form->udInterval->Increment(), c.step);
    EXPECT_EQ(form->edInterval->isEnabled(), c.ticked);
    EXPECT_EQ(form->cbIntUnit->isEnabled(), c.ticked);
    // The tick comes before the numbers: with the box unticked the result is -1, although the
    // value still reads 10 and the unit minutes.
    EXPECT_EQ(form->IntervalFromControls(), c.written);
    EXPECT_TRUE(form->edInterval->toolTip().startsWith("Number of "));
    // This is the window's own method, not the fixture's helper of the same name. Loading into a
    // new object then proves that the value reached the file.
    EXPECT_TRUE(form->WriteSettings());
    TWatchdogSettings back;
    back.Load(FIni);
    EXPECT_EQ(back.Interval, c.written);
  }
}

// The order of the cases shows that a new unit replaces the value and does not just limit it. From
// 30 seconds to hours, a limit of 1 to 12 would give 12, but 1 is expected. From 1 hour to
// minutes, 1 would be within range, but 10 is expected.
TEST_F(DirectMainTest, ChoosingAUnitSetsItsRangeAndStep) {
  WriteSettings({}, 1800);
  auto form = MakeForm();
  struct Case {
    int unit, value, min, max, step, seconds;
  } cases[] = {{0, 30, 5, 295, 5, 30}, {2, 1, 1, 12, 1, 3600}, {1, 10, 1, 360, 1, 600}};
  for (const Case &c : cases) {
    form->cbIntUnit->setCurrentIndex(c.unit);
    // Qt sends the signal for a user's choice, activated, only when a user picks an entry and not
    // on setCurrentIndex, so the test calls the handler itself.
    form->IntervalUnitChosen(c.unit);
    EXPECT_EQ(form->edInterval->Value(), c.value);
    EXPECT_EQ(form->edInterval->MinValue(), c.min);
    EXPECT_EQ(form->edInterval->MaxValue(), c.max);
    EXPECT_EQ(form->udInterval->Increment(), c.step);
    EXPECT_EQ(form->IntervalFromControls(), c.seconds);
  }
  // Seconds step by five and stop at the range's end.
  form->IntervalUnitChosen(0);
  form->udInterval->UpClick();
  // Choosing seconds starts at 30, and one step of 5 gives 35. At 295 the next step would be 300,
  // above the maximum, so the value stays.
  EXPECT_EQ(form->edInterval->Value(), 35);
  form->edInterval->SetValue(295);
  form->udInterval->UpClick();
  EXPECT_EQ(form->edInterval->Value(), 295);
  // Unticking means no periodic backup.
  form->cbInterval->setChecked(false);
  EXPECT_EQ(form->IntervalFromControls(), -1);
  EXPECT_FALSE(form->udInterval->isEnabled());
}

// The server in this test plays the program that is already running, and the real executable is
// started against it as a second process. That process must deliver one request and end with code
// 0 without opening a window of its own.
TEST_F(DirectMainTest, ASecondStartHandsItsRequestOverAndEnds) {
  const QString program = QStringLiteral(BV_BIN_DIR "/BvWatchdog");
  ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
  TForceRequestServer server;
  // The server must be listening before the first process starts, or that process would find
  // nobody to take its request and would carry on as the first one.
  ASSERT_EQ(server.Listen(), TForceRequestServer::lrListening) << server.ErrorText().toStdString();
  QList<int> got;
  QObject::connect(&server, &TForceRequestServer::Requested, [&](int r) { got << r; });
  struct Case {
    QStringList args;
    // Without arguments the second start asks for the window to be shown. With /force or its short
    // form -f it asks for a backup, even when /hide comes along.
    int request;
  } cases[] = {{{"/hide", "/force"}, frForce}, {{"-f"}, frForce}, {{}, frShow}};
  for (const Case &c : cases) {
    got.clear();
    QProcess second;
    second.start(program, c.args);
    QDeadlineTimer deadline(bvtest::kWaitGuardMs);
    // The server needs the event loop of this thread, so the loop processes events between short
    // waits for the process. One long blocking wait would leave the request unread. The deadline
    // turns a hanging process into a failed assertion, and the destructor of QProcess then kills
    // it.
    while (second.state() != QProcess::NotRunning && !deadline.hasExpired()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      second.waitForFinished(10);
    }
    ASSERT_EQ(second.state(), QProcess::NotRunning) << c.args.join(' ').toStdString();
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    // Comparing the whole list also catches a request that arrives twice or one of another kind
    // before the right one.
    EXPECT_EQ(got, QList<int>{c.request}) << c.args.join(' ').toStdString();
  }
  // It never got as far as its own settings.
  EXPECT_FALSE(QFileInfo::exists(FIni));
}

TEST_F(DirectMainTest, StartOnLogonWritesAValidAutostartEntryAndRemovesIt) {
  // The entry names the program as the build made it, with its icon beside it.
  bvtest::ScopedValue<QString> program(PrgFileName, QStringLiteral(BV_BIN_DIR "/BvWatchdog"));
  auto form = MakeForm();
  form->show();
  // SetUp has removed this file, so the menu item starts unticked and its first trigger is the one
  // that creates the entry.
  const QString file = ShortcutFileName(TfrmBvWatchdog::StartupLinkName());
  EXPECT_EQ(QFileInfo(file).absolutePath(), qEnvironmentVariable("XDG_CONFIG_HOME") + "/autostart");
  EXPECT_EQ(QFileInfo(file).fileName(), "BvWatchdog.desktop");
  form->pmiStartup->trigger();
  ASSERT_TRUE(form->pmiStartup->isChecked());
  ASSERT_TRUE(QFileInfo::exists(file));
  // The outside tool checks the entry against the desktop entry format, which reading it back with
  // ReadShortcut would not do, since writer and reader could share a mistake.
  const bvtest::RunResult v = bvtest::run("desktop-file-validate", {file});
  EXPECT_EQ(v.exitCode, 0) << v.out.toStdString() << v.err.toStdString();
  QString target, workDir, description;
  QStringList args;
  ASSERT_TRUE(ReadShortcut(TfrmBvWatchdog::StartupLinkName(), target, args, workDir, description));
  EXPECT_EQ(target, PrgFileName);
  EXPECT_TRUE(QFileInfo(target).isAbsolute());
  // These are the arguments of the first case in the test of a second start, so a logon while the
  // program runs ends in a backup request and not in a second window.
  EXPECT_EQ(args, (QStringList{"/hide", "/force"}));
  EXPECT_EQ(description, form->ProgVersName);
  // The Exec line starts the program by its absolute path.
  const QString text = QString::fromUtf8(bvtest::readFile(file));
  EXPECT_TRUE(text.contains("\nExec=")) << text.toStdString();
  // Its icon is one a desktop finds through the icon theme (pyxdg looks it up
  // as desktops do): the program's own, as the build laid it out.
  const QRegularExpression iconKey(QStringLiteral("\nIcon=([^\n]+)\n"));
  // Without a match captured(1) is empty, so the assertion below covers a missing Icon key as
  // well.
  const QString icon = iconKey.match(text).captured(1);
  ASSERT_FALSE(icon.isEmpty()) << text.toStdString();
  // getIconPath returns None for an icon it cannot find. The "or ''" prints an empty line for it,
  // as the word None would pass for a file name. If Python or the module fails, the output is
  // empty too and the error text is shown.
  const bvtest::RunResult found = bvtest::run(
      bvtest::python3(),
      {"-c", "import sys\nfrom xdg.IconTheme import getIconPath\nprint(getIconPath(sys.argv[1]) or '')", icon});
  const QString iconFile = QString::fromUtf8(found.out).trimmed();
  EXPECT_FALSE(iconFile.isEmpty()) << "Icon=" << icon.toStdString() << " " << found.err.toStdString();
  EXPECT_EQ(QFileInfo(iconFile).fileName(), "bvwatchdog.svg");

  // A new window finds the entry ticked.
  {
    auto again = MakeForm();
    EXPECT_TRUE(again->pmiStartup->isChecked());
  }
  form->pmiStartup->trigger();
  EXPECT_FALSE(form->pmiStartup->isChecked());
  EXPECT_FALSE(QFileInfo::exists(file));
}

TEST_F(DirectMainTest, AnAutostartEntryThatCannotBeWrittenIsReportedAndUnticked) {
  auto form = MakeForm();
  form->show();
  // A plain file takes the place of the autostart folder, so no entry can be created below it.
  // Unlike removed write permission, this also stops a test that runs as root.
  const QString folder = GetStartupFolder();
  QDir(folder).removeRecursively();
  bvtest::writeFile(folder, "not a folder");
  form->pmiStartup->trigger();
  // The trigger ticks the item first, so an unticked item here means that the failed write took
  // the tick back.
  EXPECT_FALSE(form->pmiStartup->isChecked());
  EXPECT_TRUE(ContainsText(Messages(), "Error creating desktop shortcut!"));
  // The file has to go again, or later tests that use the same folder could not create an entry in
  // it.
  QFile::remove(folder);
}

TEST_F(DirectMainTest, SettingsAreWrittenOnClose) {
  const QString a = MakeDir("kept");
  const QString ta = MakeTask("k.buj", {a});
  WriteSettings({{ta, a, 0, true, {"w.txt"}}});
  auto form = MakeForm();
  form->show();
  form->cbWriteLog->setChecked(true);
  // The count belongs to the selected task, which is the first one after creation, so it is
  // expected in Monitors[0] below.
  form->edBakCount->SetValue(4);
  form->IntervalUnitChosen(2);
  form->lbDirs->item(0)->setCheckState(Qt::Unchecked);
  // The spy has to be connected before the click, because Closed is sent while the click is being
  // handled.
  QSignalSpy closed(form.get(), &TfrmBvWatchdog::Closed);
  form->bbQuit->click();
  EXPECT_EQ(closed.count(), 1);
  EXPECT_FALSE(form->isVisible());
  TWatchdogSettings back;
  back.Load(FIni);
  EXPECT_TRUE(back.WriteLog);
  // The settings began with 1800 s. Choosing hours sets the value to 1, which gives 3600, so the
  // number can only come from the controls.
  EXPECT_EQ(back.Interval, 3600);
  ASSERT_EQ(back.Monitors.size(), 1);
  EXPECT_EQ(back.Monitors[0].RetainBak, 4);
  EXPECT_FALSE(back.Monitors[0].Enabled);
  // Unticking dropped the waiting files.
  EXPECT_TRUE(back.Monitors[0].Files.isEmpty());
}

// Runs the real executable, since the end of a session reaches a program as a signal to its
// process. It gets config and runtime folders of its own, so it neither meets the settings of the
// other tests nor hands over to a program that is already running.
TEST_F(DirectMainTest, TheEndOfTheSessionWritesTheSettings) {
  const QString program = QStringLiteral(BV_BIN_DIR "/BvWatchdog");
  ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
  const QString config = bvtest::newTempDir("cfg"), runtime = bvtest::newTempDir("run");
  QProcess p;
  // setProcessEnvironment replaces the whole environment, so the two folders are added to a copy
  // of the present one.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_CONFIG_HOME", config);
  env.insert("XDG_RUNTIME_DIR", runtime);
  p.setProcessEnvironment(env);
  p.start(program, {});
  ASSERT_TRUE(p.waitForStarted(bvtest::kWaitGuardMs));
  // Up once it listens for requests.
  const QString socket = runtime + QStringLiteral("/BvWatchdogForce-%1").arg(::getuid());
  // The signal must not come too early: before the program handles SIGTERM, the system's default
  // action would end it without saving. The socket file is the sign that it has come far enough.
  QDeadlineTimer up(bvtest::kWaitGuardMs);
  while (!QFileInfo::exists(socket) && !up.hasExpired()) p.waitForFinished(20);
  ASSERT_TRUE(QFileInfo::exists(socket));
  p.terminate();  // SIGTERM, as when the session ends
  ASSERT_TRUE(p.waitForFinished(bvtest::kWaitGuardMs));
  // Qt reports a process ended by a signal as CrashExit on Unix, so NormalExit shows that SIGTERM
  // was handled and led to an ordinary end.
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 0);
  TWatchdogSettings back;
  // Zero replaces the value the object was constructed with, so that value cannot be taken for one
  // that was loaded.
  back.Interval = 0;
  back.Load(config + "/Borvane6/BvWatchdog.ini");
  EXPECT_EQ(back.Interval, DefaultBuInterval);
  EXPECT_TRUE(QFileInfo::exists(config + "/Borvane6/BvWatchdog.ini"));
  EXPECT_FALSE(QFileInfo::exists(socket));
}

TEST_F(DirectMainTest, MenuItemsAndLogButtons) {
  auto form = MakeForm();
  form->show();
  // Version info: the about text at the menu button.
  form->pmiInfo->trigger();
  // SetUp turned headless messages on, so the trigger returns without a person and leaves its box
  // in the log. Taking the log also empties it.
  const QList<TMessageRequest> asked = TakeMessageLog();
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(asked[0].Title, form->ProgVersName);
  EXPECT_TRUE(asked[0].Message.startsWith(ProgramDisplayName())) << asked[0].Message.toStdString();
  EXPECT_TRUE(asked[0].Message.contains(GetRightsNoticeText()));

  // Back to the designed size.
  form->resize(form->DWidth + 150, form->DHeight + 120);
  form->pmiDefaultSize->trigger();
  EXPECT_EQ(form->size(), QSize(form->DWidth, form->DHeight));

  // Copy takes the whole log when nothing is selected, and leaves nothing selected.
  form->Run().AddLog("first line");
  form->Run().AddLog("second line");
  EXPECT_EQ(form->mmLog->toPlainText(), "first line\nsecond line");
  // Copy has to select the whole text to reach the clipboard, and the check after it makes sure
  // that this selection does not stay behind.
  form->bbCopy->click();
  EXPECT_EQ(QApplication::clipboard()->text(), "first line\nsecond line");
  EXPECT_FALSE(form->mmLog->textCursor().hasSelection());
  form->bbClear->click();
  EXPECT_TRUE(form->mmLog->toPlainText().isEmpty());

  // Choosing no log file opens nothing.
  QString askedDir;
  // The replaced function stands for the file dialog. It notes the folder it is given and returns
  // an empty name, which is how a cancelled choice looks to the window.
  form->ChooseFile = [&](const QString &dir, const QString &, const QString &filter) {
    askedDir = dir;
    EXPECT_TRUE(filter.contains("*.log"));
    return QString();
  };
  form->bbShowLog->click();
  EXPECT_EQ(askedDir, IniDir);
}

// The window's title, its version box and the settings file it writes name one
// version, the suite's.
TEST_F(DirectMainTest, TitleVersionBoxAndSettingsFileNameOneVersion) {
  const QString version = QStringLiteral(BV_VERSION);
  auto form = MakeForm();
  form->show();
  EXPECT_TRUE(form->windowTitle().endsWith(QStringLiteral("Version ") + version + QLatin1Char(')')))
      << form->windowTitle().toStdString();
  form->pmiInfo->trigger();
  const QList<TMessageRequest> asked = TakeMessageLog();
  ASSERT_EQ(asked.size(), 1);
  EXPECT_TRUE(asked[0].Title.endsWith(QStringLiteral("(Version ") + version + QLatin1Char(')')))
      << asked[0].Title.toStdString();
  EXPECT_TRUE(asked[0].Message.contains(QStringLiteral("(Version ") + version + QStringLiteral(") - ")))
      << asked[0].Message.toStdString();
  // Closing is what writes the settings file, so the version can be read from it only after this
  // click.
  form->bbQuit->click();
  EXPECT_EQ(TUnicodeIniFile::CreateForRead(FIni).ReadString(QStringLiteral("Unicode"), QStringLiteral("Version"), {}),
            version);
}

TEST_F(DirectMainTest, TheSavedPlaceIsKeptAndAPlaceOffTheScreenIsMovedOnIt) {
  TWatchdogSettings s;
  s.Left = 30;
  s.Top = 40;
  s.Width = 700;
  s.Height = 10;  // below the designed height: raised to it
  s.Save(FIni);
  {
    auto form = MakeForm();
    EXPECT_EQ(form->pos(), QPoint(30, 40));
    EXPECT_EQ(form->width(), 700);
    EXPECT_EQ(form->height(), form->DHeight);
  }
  // This place lies far beyond the screen of the offscreen platform. Only the top-left corner is
  // checked below: it must lie left of the right edge and above the bottom edge, while the rest of
  // the window may reach further.
  s.Left = 9000;
  s.Top = 7000;
  s.Save(FIni);
  auto form = MakeForm();
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_LT(form->x(), screen.right());
  EXPECT_LT(form->y(), screen.bottom());
}

