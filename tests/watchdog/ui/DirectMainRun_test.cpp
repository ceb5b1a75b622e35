// BvWatchdog's main window and the monitoring run: starting and stopping,
// waiting files, the requests of other programs, the notification icon with
// its information box, and the start into the background.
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
#include <QScreen>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>

#include <unistd.h>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace wdtest;

TEST_F(DirectMainTest, StartAndStopButtonsAndMenuCaptions) {
  const QString a = MakeDir("watched");
  // The fields used here are the task file, the watched directory and, as the fourth, whether it
  // is ticked. The 90 behind the list is the backup interval; it has to come back from
  // Run().BuInterval() once monitoring has started.
  WriteSettings({{MakeTask("a.buj", {a}), a, 0, true, {}}}, 90);
  TestRun *run = nullptr;
  auto form = MakeForm(&run);
  form->show();
  EXPECT_FALSE(form->bbStop->isEnabled());
  EXPECT_TRUE(form->laNotScheduled->isVisible());
  EXPECT_EQ(StripMnemonic(form->pmiStartStop->text()), "Start monitoring");

  // Checked before the start as well, so that the same check after the click shows that the start
  // has set the icon.
  EXPECT_FALSE(ShowsIcon(*form, 0, tiWatch));
  form->bbStart->click();
  ASSERT_TRUE(run->Monitoring());
  EXPECT_TRUE(ShowsIcon(*form, 0, tiWatch));
  EXPECT_TRUE(form->bbStop->isEnabled());
  EXPECT_FALSE(form->bbRemove->isEnabled());
  EXPECT_FALSE(form->cbInterval->isEnabled());
  EXPECT_FALSE(form->laNotScheduled->isVisible());
  EXPECT_TRUE(form->cpWait->isVisible());
  EXPECT_EQ(StripMnemonic(form->pmiStartStop->text()), "Stop monitoring");
  // While monitoring, the same button has another job: it no longer starts the watching but asks
  // for a backup, and its hint has to say so.
  EXPECT_EQ(form->bbStart->toolTip(), "Start immediate backup");
  EXPECT_FALSE(form->bbEdit->isEnabled());
  EXPECT_EQ(form->Run().BuInterval(), 90);

  // A tick shows the countdown and the waiting files.
  run->Tick();
  // Compared with the run's own text instead of a fixed one, so the test assumes no particular
  // time left.
  EXPECT_EQ(form->laCount->text(), run->CountdownText());
  EXPECT_EQ(form->laFiles->text(), "No files");
  EXPECT_FALSE(form->sbViewFiles->isVisible());
  // With no file waiting there is nothing to back up at once, so this menu item stays off although
  // monitoring runs.
  EXPECT_FALSE(form->pmiStartImm->isEnabled());

  // While monitoring, ticks cannot change.
  form->lbDirs->item(0)->setCheckState(Qt::Unchecked);
  // The item was changed directly, past anything that could stop a mouse click, so the window
  // itself has to put the tick back.
  EXPECT_EQ(form->lbDirs->item(0)->checkState(), Qt::Checked);

  form->bbStop->click();
  EXPECT_FALSE(run->Monitoring());
  EXPECT_FALSE(ShowsIcon(*form, 0, tiWatch));
  EXPECT_FALSE(form->bbStop->isEnabled());
  EXPECT_TRUE(form->bbRemove->isEnabled());
  EXPECT_TRUE(form->laNotScheduled->isVisible());
  EXPECT_FALSE(form->cpWait->isVisible());
  // After a stop the label is empty. "No files" would still be a statement about a running watch.
  EXPECT_TRUE(form->laFiles->text().isEmpty());
  EXPECT_EQ(StripMnemonic(form->pmiStartStop->text()), "Start monitoring");
  EXPECT_EQ(form->bbStart->toolTip(), "Start monitoring the selected directories");
  EXPECT_TRUE(form->bbEdit->isEnabled());

  // The notification menu's item does the same both ways.
  form->pmiStartStop->trigger();
  EXPECT_TRUE(run->Monitoring());
  form->pmiStartStop->trigger();
  EXPECT_FALSE(run->Monitoring());
}

TEST_F(DirectMainTest, StartIsOnlyThereWhileSomethingCanBeMonitored) {
  // An empty list: nothing to start.
  auto empty = MakeForm();
  empty->show();
  EXPECT_FALSE(empty->bbStart->isEnabled());
  EXPECT_FALSE(empty->pmiStartStop->isEnabled());
  // The first window is gone before the new settings are written, so the second one starts from
  // the list with the unticked directory.
  empty.reset();

  const QString a = MakeDir("off");
  WriteSettings({{MakeTask("a.buj", {a}), a, 0, false, {}}});
  TestRun *run = nullptr;
  auto form = MakeForm(&run);
  form->show();
  EXPECT_FALSE(form->bbStart->isEnabled()) << "nothing ticked";
  EXPECT_FALSE(form->pmiStartStop->isEnabled());
  // A start asked for all the same ("/force") says why nothing happens.
  EXPECT_FALSE(form->StartMonitoring());
  EXPECT_FALSE(run->Monitoring());
  EXPECT_FALSE(form->bbStop->isEnabled());
  // Reading the messages also empties their log. That is why the check at the end of this test can
  // expect none, although this refusal was reported.
  EXPECT_TRUE(ContainsText(Messages(), "Please specify at least one directory to be monitored!"));
  // Ticking it lets monitoring start; unticking takes Start away again.
  form->lbDirs->item(0)->setCheckState(Qt::Checked);
  // The tick reaches the run's task at once, not at the next start. The Start button depends on
  // it.
  EXPECT_EQ(run->Task(0)->MonStatus, mtEnabled);
  EXPECT_TRUE(form->bbStart->isEnabled());
  EXPECT_TRUE(form->pmiStartStop->isEnabled());
  form->bbStart->click();
  EXPECT_TRUE(run->Monitoring());
  // The menu item serves both directions, so it must stay usable while monitoring runs, or the run
  // could not be ended from the notification menu.
  EXPECT_TRUE(form->pmiStartStop->isEnabled()) << "it stops monitoring now";
  form->StopMonitoring();
  EXPECT_TRUE(form->bbStart->isEnabled());
  form->lbDirs->item(0)->setCheckState(Qt::Unchecked);
  EXPECT_FALSE(form->bbStart->isEnabled());
  EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(DirectMainTest, AStartThatFailsHalfWayShowsTheRolledBackStateAndWhy) {
  const QString a = MakeDir("first"), b = MakeDir("second");
  WriteSettings({{MakeTask("a.buj", {a}), a, 0, true, {}}, {MakeTask("b.buj", {b}), b, 0, true, {}}});
  TestRun *run = nullptr;
  auto form = MakeForm(&run);
  // The second watch fails, so the first directory is already being watched when the error comes.
  // With 1 there would be nothing to roll back. It has to be set before the click that starts the
  // run.
  run->FailAtWatch = 2;
  form->show();
  form->bbStart->click();
  EXPECT_FALSE(run->Monitoring());
  EXPECT_FALSE(form->bbStop->isEnabled());
  EXPECT_TRUE(form->bbRemove->isEnabled());
  EXPECT_TRUE(form->cbInterval->isEnabled());
  EXPECT_EQ(StripMnemonic(form->pmiStartStop->text()), "Start monitoring");
  EXPECT_TRUE(form->laNotScheduled->isVisible());
  EXPECT_FALSE(form->cpWait->isVisible());
  // The first task did start. It is off again only if the failed start also took back what had
  // already succeeded.
  EXPECT_EQ(run->Task(0)->GetRunStatus(), rsOff);
  // The reason goes two ways: as a message for the user at the screen and into the log, where it
  // can still be read later.
  EXPECT_TRUE(ContainsText(Messages(), "no more inotify watches"));
  EXPECT_TRUE(form->mmLog->toPlainText().contains("no more inotify watches"));
  // And a second try works.
  run->FailAtWatch = 0;
  EXPECT_TRUE(form->StartMonitoring());
  EXPECT_TRUE(form->bbStop->isEnabled());
  form->StopMonitoring();
}

TEST_F(DirectMainTest, ForceRequestOverTheSocketSetsTheImmediateBackup) {
  auto form = MakeForm();
  // The socket gets a new folder of its own, so the request cannot end up at a BvWatchdog that is
  // running on this machine.
  const QString name = bvtest::newTempDir("sock") + "/BvWatchdogForce-test";
  TForceRequestServer server;
  ASSERT_EQ(server.Listen(name), TForceRequestServer::lrListening);
  QObject::connect(&server, &TForceRequestServer::Requested, form.get(), &TfrmBvWatchdog::ForceRequested);
  // Sends one request line from another process and returns the answer that process printed. An
  // answer of "1" means that the request was taken.
  auto send = [&](TForceRequest r) {
    QProcess peer;
    // python3 stands for any other program that sends the request.
    peer.start(bvtest::python3(),
               {"-c",
                "import socket,sys\n"
                "s=socket.socket(socket.AF_UNIX);s.connect(sys.argv[1]);s.sendall(sys.argv[2].encode()+b'\\n')\n"
                "print(s.recv(8).decode().strip())",
                name, QString::fromLatin1(ForceRequestLine(r))});
    // The server lives in this thread and answers from its event loop, while the peer blocks in
    // recv until the answer comes. Waiting for the process alone would leave both sides hanging,
    // so events are handled between short waits. The deadline ends the loop if no answer arrives.
    QDeadlineTimer deadline(bvtest::kWaitGuardMs);
    while (peer.state() != QProcess::NotRunning && !deadline.hasExpired()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      peer.waitForFinished(10);
    }
    // After a timeout the peer has printed nothing, so the result is empty and the comparison with
    // "1" fails instead of the test hanging.
    return QString::fromLatin1(peer.readAllStandardOutput()).trimmed();
  };
  EXPECT_EQ(send(frForce), "1");
  EXPECT_TRUE(form->Run().InstantBackup());
  EXPECT_EQ(send(frClear), "1");
  EXPECT_FALSE(form->Run().InstantBackup());
  EXPECT_EQ(send(frShow), "1");
  // This window was not shown before, so its being visible comes from the request.
  EXPECT_TRUE(form->isVisible());
}

TEST_F(DirectMainTest, WithoutANotificationAreaTheWindowStaysAndQuitSaysWhy) {
  const QString a = MakeDir("bg");
  WriteSettings({{MakeTask("bg.buj", {a}), a, 0, true, {}}});
  TestRun *run = nullptr;
  auto form = MakeForm(&run, {"/hide"});
  // The "/hide" argument arrives in the window as the ticked box, and the picture and hint of the
  // Quit button follow from that box.
  EXPECT_TRUE(form->cbSysTray->isChecked());
  EXPECT_EQ(form->bbQuit->ImageIndex(), 1);
  EXPECT_EQ(form->bbQuit->toolTip(), "Move program to background");
  form->show();
  // No notification area: starting into the background leaves the window reachable.
  SetTrayAvailableOverride(0);
  // The 0 set above plays a desktop without a notification area. A window hidden now would leave
  // the user no way back to it.
  form->bbStart->click();
  ASSERT_TRUE(run->Monitoring());
  EXPECT_TRUE(form->isVisible());
  // Quit cannot hide it either: it says why and asks; "No" leaves all as it is.
  QSignalSpy closed(form.get(), &TfrmBvWatchdog::Closed);
  QueueMessageAnswer(mrNo);
  form->bbQuit->click();
  // Taking the log empties it. Exactly one entry shows that the click asked once and that the
  // start before it reported nothing.
  const QList<TMessageRequest> asked = TakeMessageLog();
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(asked[0].Type, mdtConfirm);
  EXPECT_TRUE(asked[0].Message.contains("no notification area")) << asked[0].Message.toStdString();
  EXPECT_EQ(closed.count(), 0);
  EXPECT_TRUE(run->Monitoring());
  EXPECT_TRUE(form->isVisible());
  // "Yes" stops monitoring and ends the program.
  QueueMessageAnswer(mrYes);
  form->bbQuit->click();
  // The count was still 0 after "No", so this one signal belongs to the "Yes".
  EXPECT_EQ(closed.count(), 1);
  EXPECT_FALSE(run->Monitoring());
  // The override does not belong to the window, so it is set back to -1 here; otherwise later
  // tests would also run without a notification area.
  SetTrayAvailableOverride(-1);
  form->cbSysTray->setChecked(false);
  EXPECT_EQ(form->bbQuit->ImageIndex(), 0);
  EXPECT_EQ(form->bbQuit->toolTip(), "Quit program and save settings");
}

TEST_F(DirectMainTest, ForceStartsMonitoringAndWithoutATickedDirectoryShowsTheWindow) {
  const QString a = MakeDir("f");
  WriteSettings({{MakeTask("f.buj", {a}), a, 0, true, {}}});
  {
    TestRun *run = nullptr;
    auto form = MakeForm(&run, {"/force"});
    // The argument is only noted while the window is built. Monitoring starts in CheckForce, which
    // has to be called afterwards.
    EXPECT_TRUE(form->Force);
    form->CheckForce();
    EXPECT_TRUE(run->Monitoring());
    EXPECT_TRUE(form->isVisible());  // not in the background: shown
    form->StopMonitoring();
  }
  WriteSettings({{MakeTask("f.buj", {a}), a, 0, false, {}}});
  TestRun *run = nullptr;
  // The argument also counts with a dash and in capitals. The message below proves it: without a
  // recognised force request nobody would have tried to start.
  auto form = MakeForm(&run, {"-FORCE"});
  form->CheckForce();
  EXPECT_FALSE(run->Monitoring());
  // The window comes up although the start was refused, so the user can tick a directory right
  // away.
  EXPECT_TRUE(form->isVisible());
  EXPECT_TRUE(ContainsText(Messages(), "Please specify at least one directory to be monitored!"));
}

TEST_F(DirectMainTest, WaitingFilesAreShownAndStartAsksForAnImmediateBackup) {
  const QString a = MakeDir("busy");
  WriteSettings({{MakeTask("busy.buj", {a}), a, 0, true, {}}}, 90);
  TestRun *run = nullptr;
  auto form = MakeForm(&run);
  form->show();
  ASSERT_TRUE(form->StartMonitoring());
  bvtest::writeFile(a + "/report.txt", "x");
  // The change is handed to the run directly instead of waiting for the system to report it. The
  // labels follow with the next Tick, so both calls are needed before the checks.
  run->OnFileChange(nullptr, 1, waAdded, "report.txt");
  run->Tick();
  EXPECT_EQ(form->laFiles->text(), "1 file");
  EXPECT_TRUE(form->sbViewFiles->isVisible());
  EXPECT_TRUE(form->pmiStartImm->isEnabled());
  EXPECT_TRUE(form->bbStart->isEnabled());

  form->sbViewFiles->click();
  ASSERT_EQ(form->ChangedFiles->Count(), 1);
  // Entries in the list of waiting files carry a two-digit number in front, like the rows of the
  // directory list.
  EXPECT_EQ(form->ChangedFiles->GetItem(0), "01: report.txt");
  form->ChangedFiles->close();

  // While monitoring, Start asks for the backup at once and waits for the tick.
  form->bbStart->click();
  EXPECT_TRUE(run->InstantBackup());
  // The request is just a flag until the next tick, and the button is off meanwhile because a
  // second click would add nothing. No tick follows here, so no backup begins.
  EXPECT_FALSE(form->bbStart->isEnabled());
  EXPECT_TRUE(run->Monitoring());
  // Cleared by hand, so that the flag seen after the menu item can only come from the menu item.
  run->SetInstantBackup(false);
  form->pmiStartImm->trigger();
  EXPECT_TRUE(run->InstantBackup());
  run->SetInstantBackup(false);
  form->StopMonitoring();
}

TEST_F(DirectMainTest, TheInformationBoxListsTheWatchedDirectories) {
  const QString a = MakeDir("info1"), b = MakeDir("info2");
  // The second directory is in the list but not ticked. The expected text further down names just
  // the first one, so the box must leave out what is not watched.
  WriteSettings({{MakeTask("i1.buj", {a}), a, 0, true, {}}, {MakeTask("i2.buj", {b}), b, 0, false, {}}});
  TestRun *run = nullptr;
  auto form = MakeForm(&run);
  // Hidden in the background: a left click opens the box.
  QueueMessageAnswer(mrCancel);
  form->TrayClicked(tcLeft, QPoint(10, 10));
  QList<TMessageRequest> asked = TakeMessageLog();
  ASSERT_EQ(asked.size(), 1);
  // Without a running watch, a sentence takes the place of the directories, even though one of
  // them is ticked.
  EXPECT_EQ(asked[0].Message, "Directories to be monitored\r\nThe monitoring is not active!");
  EXPECT_FALSE(form->isVisible());

  ASSERT_TRUE(form->StartMonitoring());
  // The answer has to be queued before the click, because the box is answered within TrayClicked.
  QueueMessageAnswer(mrStartBackup);
  form->TrayClicked(tcLeft, QPoint(10, 10));
  asked = TakeMessageLog();
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(asked[0].Message, "Directories to be monitored\r\n1st Directory: " + a);
  EXPECT_TRUE(run->InstantBackup());
  // Asking for a backup from the box also brings up the window, while cancelling it above left the
  // window hidden.
  EXPECT_TRUE(form->isVisible());
  run->SetInstantBackup(false);
  form->StopMonitoring();
}

TEST_F(DirectMainTest, TheNotificationIconCarriesTheHiddenWindow) {
  const QString a = MakeDir("tray");
  WriteSettings({{MakeTask("tray.buj", {a}), a, 0, true, {}}});
  SetTrayAvailableOverride(1);
  TestRun *run = nullptr;
  auto form = MakeForm(&run, {"/hide"});
  form->show();
  ASSERT_TRUE(form->StartMonitoring());
  QSignalSpy closed(form.get(), &TfrmBvWatchdog::Closed);
  form->bbQuit->click();
  // The same button asked and then ended the program in the test without a notification area. With
  // one, it only hides the window and the run goes on.
  EXPECT_EQ(closed.count(), 0);
  EXPECT_FALSE(form->isVisible());
  EXPECT_TRUE(run->Monitoring());
  QSystemTrayIcon *icon = FindTrayIcon(form.get(), 2);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->toolTip(), form->ProgVersName);
  // "Edit monitoring" brings it back; closing it again hides it again.
  form->pmiProg->trigger();
  EXPECT_TRUE(form->isVisible());
  form->close();
  // Closing the window counts as hiding while it lives in the background, so Closed must not be
  // sent; it would mean the end of the program.
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(closed.count(), 0);
  // "Quit monitoring" ends it all.
  form->pmiQuit->trigger();
  EXPECT_FALSE(run->Monitoring());
  EXPECT_EQ(closed.count(), 1);
  // The icon has to go together with the run, or it would offer a menu for a program that has
  // ended.
  EXPECT_EQ(FindTrayIcon(form.get(), 2), nullptr);
  SetTrayAvailableOverride(-1);
}

TEST_F(DirectMainTest, ForceInTheBackgroundShowsOnlyTheStartScreenAndTheIcon) {
  const QString a = MakeDir("logon");
  WriteSettings({{MakeTask("logon.buj", {a}), a, 0, true, {}}});
  SetTrayAvailableOverride(1);
  TestRun *run = nullptr;
  auto form = MakeForm(&run, {"/hide", "/force"});
  // No show() comes before this call: whatever is visible afterwards was put there by CheckForce
  // itself.
  form->CheckForce();
  EXPECT_TRUE(run->Monitoring());
  EXPECT_TRUE(form->GoStandby);
  EXPECT_FALSE(form->isVisible());
  EXPECT_NE(FindTrayIcon(form.get(), 2), nullptr);
  // An ASSERT, because the next line uses the pointer.
  ASSERT_NE(form->StartScreen, nullptr);
  EXPECT_TRUE(form->StartScreen->isVisible());
  EXPECT_TRUE(form->tmStart->isActive());
  // Checked before the timer is restarted with 1 ms below, which replaces the interval. The
  // restart spares the test the three seconds.
  EXPECT_EQ(form->tmStart->interval(), 3000);
  // The start screen goes by itself.
  form->tmStart->start(1);
  QDeadlineTimer deadline(bvtest::kWaitGuardMs);
  while (form->StartScreen && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  // The pointer itself must become null, not just the screen hidden; the loop above and any later
  // use depend on it.
  EXPECT_EQ(form->StartScreen, nullptr);
  EXPECT_FALSE(form->tmStart->isActive());
  form->QuitMonitoring();
  SetTrayAvailableOverride(-1);
}


TEST_F(DirectMainTest, AFolderWhoseCopiesFailedShowsItUntilTheyAreMade) {
  const QString a = MakeDir("blocked");
  const QString task = MakeTask("blocked.buj", {a});
  WriteSettings({{task, a, 0, true, {}}}, 90);
  // A file where the copies' folder should be: no copy can be made, root or not.
  const QString blocker = FBase + "/dest-blocked" + a;
  // Creates the folders above the blocker but not the blocker itself, whose name has to stay free
  // for the file.
  ASSERT_TRUE(QDir().mkpath(QFileInfo(blocker).path()));
  bvtest::writeFile(blocker, "in the way");
  TestRun *run = nullptr;
  auto form = MakeForm(&run);
  form->show();
  ASSERT_TRUE(form->StartMonitoring());
  bvtest::writeFile(a + "/report.txt", "x");
  run->OnFileChange(nullptr, 1, waAdded, "report.txt");
  // Runs one backup to its end. The first tick starts the thread; the loop keeps handling events
  // and ticking until the task has let go of it.
  const auto backupNow = [&] {
    run->SetInstantBackup(true);
    run->Tick();
    QDeadlineTimer deadline(bvtest::kWaitGuardMs);
    while (run->Task(0)->BuThread && !deadline.hasExpired()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      run->Tick();
    }
    // A failed ASSERT leaves just this lambda, not the test, so the checks behind the call still
    // run.
    ASSERT_EQ(run->Task(0)->BuThread, nullptr);
  };
  backupNow();
  EXPECT_TRUE(ShowsIcon(*form, 0, tiFailed));
  EXPECT_TRUE(form->lbDirs->item(0)->toolTip().endsWith(
      "1 file could not be copied; it is tried again at every backup"))
      << form->lbDirs->item(0)->toolTip().toStdString();
  // The failed file still counts as waiting. The second backup relies on this, since no new change
  // is reported before it.
  EXPECT_EQ(form->laFiles->text(), "1 file");

  ASSERT_TRUE(QFile::remove(blocker));
  backupNow();
  EXPECT_TRUE(ShowsIcon(*form, 0, tiWatch));
  // Once the copy is made, the tooltip is the plain task path again, without the sentence about
  // failures.
  EXPECT_EQ(form->lbDirs->item(0)->toolTip(), task);
  EXPECT_EQ(bvtest::readFile(blocker + "/report.txt"), "x");
  form->StopMonitoring();
}
