// BvWatchdog's main window: the list of monitored directories, adding,
// removing and editing them, and the tasks whose files or folders are gone.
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

TEST_F(DirectMainTest, ATaskWhoseFileIsGoneIsMarkedAndKept) {
  const QString a = MakeDir("docs");
  const QString ta = MakeTask("a.buj", {a});
  WriteSettings({{ta, a, 0, true, {}}});
  // Removed after the settings were written, so the list still points to a task file that no
  // longer exists when the window loads it.
  QFile::remove(ta);
  auto form = MakeForm();
  form->show();
  ASSERT_EQ(form->lbDirs->count(), 1);
  EXPECT_EQ(form->Run().Task(0)->MonStatus, mtInvalid);
  // The settings say enabled, but the row is shown unticked, because a task without its file
  // cannot be watched.
  EXPECT_EQ(form->lbDirs->item(0)->checkState(), Qt::Unchecked);
  EXPECT_TRUE(ShowsIcon(*form, 0, tiInvalid));
  EXPECT_FALSE(form->mmLog->toPlainText().isEmpty());
  // It stays in the settings, still meant to be watched.
  form->close();
  // Read back from the ini file into a fresh object, so the check sees what closing the window has
  // stored and not what it holds in memory.
  TWatchdogSettings back;
  back.Load(FIni);
  ASSERT_EQ(back.Monitors.size(), 1);
  // The unticked row must not be saved as the user's wish. Otherwise a task file that is missing
  // for a while, such as one on an unmounted drive, would switch the directory off for good.
  EXPECT_TRUE(back.Monitors[0].Enabled);
}

TEST_F(DirectMainTest, AddingDirectoriesFromOneAndTwoSourceTasks) {
  const QString one = MakeDir("one"), two1 = MakeDir("two1"), two2 = MakeDir("two2");
  const QString t1 = MakeTask("one.buj", {one});
  const QString t2 = MakeTask("two.buj", {two1, two2});
  auto form = MakeForm();
  form->show();
  QString askedDir;
  QString chosenFile = t1;
  // Takes the place of the file dialog. It returns chosenFile by reference to the variable, so a
  // later assignment changes the next answer without a new hook.
  form->ChooseFile = [&](const QString &dir, const QString &, const QString &filter) {
    askedDir = dir;
    EXPECT_TRUE(filter.contains("*.buj"));
    return chosenFile;
  };
  int listCalls = 0;
  QStringList offered;
  int answer = 1;
  // Takes the place of the chooser and returns the index of the picked entry: 1 is the second
  // source, two2, and -1 stands for a cancelled choice.
  form->ChooseListItem = [&](const QPoint &, const QString &, const QString &desc, const QStringList &list) {
    ++listCalls;
    offered = list;
    EXPECT_TRUE(desc.contains("two.buj"));
    return answer;
  };

  // One source: taken without asking.
  form->AddDirectory();
  EXPECT_EQ(listCalls, 0);
  ASSERT_EQ(form->lbDirs->count(), 1);
  EXPECT_EQ(form->lbDirs->item(0)->text(), "01: " + one);
  EXPECT_EQ(form->lbDirs->item(0)->checkState(), Qt::Checked);
  EXPECT_EQ(form->edTask->text(), t1);
  // With an empty list there is no current task to take a folder from, so the dialog starts in
  // JobDir.
  EXPECT_EQ(askedDir, form->JobDir);

  // Two sources: the chooser decides; it starts in the current task's folder.
  chosenFile = t2;
  form->AddDirectory();
  // Now the task added before is the current one, and its file lies in FBase.
  EXPECT_EQ(askedDir, FBase);
  EXPECT_EQ(listCalls, 1);
  EXPECT_EQ(offered, (QStringList{two1, two2}));
  ASSERT_EQ(form->lbDirs->count(), 2);
  // Index 1 of the offered list gives two2, and as the second row it is numbered 02. The new row
  // also becomes the current one.
  EXPECT_EQ(form->lbDirs->item(1)->text(), "02: " + two2);
  EXPECT_EQ(form->lbDirs->currentRow(), 1);

  // Cancelled in the chooser, or nothing chosen: nothing added.
  answer = -1;
  form->AddDirectory();
  // An empty file name means that the file dialog was left without a choice. This must end
  // quietly, without a "not found" message.
  chosenFile.clear();
  form->AddDirectory();
  EXPECT_EQ(form->lbDirs->count(), 2);
  EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(DirectMainTest, UnusableMissingAndUnreadableTaskFilesAndGoneFoldersAreRefusedWithTheirReason) {
  const QString src = MakeDir("src");
  const QString ftp = FBase + "/ftp.buj";
  WriteTask(ftp, {src}, MakeDir("d"));
  {
    // The finished task is opened again and one setting is changed, so the rest of the file stays
    // valid and the refusal can only come from this value.
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(ftp, false);
    ini.WriteBool("Global", "FtpBackup", true);
    ini.UpdateFile();
  }
  // A usable task whose source folders are gone: that is what the user
  // hears about, not the task's settings.
  const QString gone = FBase + "/Notes", alsoGone = FBase + "/Letters";
  const QString noSource = FBase + "/gone.buj";
  WriteTask(noSource, {gone, alsoGone}, MakeDir("d2"));
  // Each case names a file and the pieces its message must contain. The file below /proc exists
  // and can be opened, but reading from its start fails even for root, so it yields a read error
  // where removed permissions would not.
  struct Case {
    QString file;
    QStringList expected;
  } cases[] = {
      {ftp, {"has invalid settings"}},
      {FBase + "/missing.buj", {"Task file not found: " + FBase + "/missing.buj"}},
      {"/proc/self/mem", {"Error reading from backup task: /proc/self/mem"}},
      {noSource, {"Directory \"" + gone + "\" not found!\r\nDirectory \"" + alsoGone + "\" not found!"}},
  };
  auto form = MakeForm();
  form->show();
  for (const Case &c : cases) {
    // The hook holds a reference to this round's case and is replaced in the next round, so it is
    // not used beyond its case.
    form->ChooseFile = [&](const QString &, const QString &, const QString &) { return c.file; };
    form->AddDirectory();
    const QStringList m = Messages();
    // Messages() empties the log each time, so exactly one message per case also shows that
    // nothing was left from the case before.
    ASSERT_EQ(m.size(), 1) << c.file.toStdString();
    for (const QString &e : c.expected)
      EXPECT_TRUE(m[0].contains(e)) << c.file.toStdString() << " -> " << m[0].toStdString();
    if (c.file == noSource) {
      EXPECT_FALSE(m[0].contains("invalid settings"));
    }
    EXPECT_EQ(form->lbDirs->count(), 0);
  }
}

TEST_F(DirectMainTest, RemovingAsksFirstAndKeepsThePosition) {
  const QString a = MakeDir("a"), b = MakeDir("b"), c = MakeDir("c");
  WriteSettings({{MakeTask("a.buj", {a}), a, 0, true, {}},
                 {MakeTask("b.buj", {b}), b, 0, true, {}},
                 {MakeTask("c.buj", {c}), c, 0, true, {}}});
  auto form = MakeForm();
  form->show();
  // The middle row is taken, because it has neighbours on both sides: selecting the first or last
  // row after the removal would be noticed.
  form->lbDirs->setCurrentRow(1);

  QueueMessageAnswer(mrNo);
  form->RemoveDirectory();
  EXPECT_EQ(form->lbDirs->count(), 3);
  const QList<TMessageRequest> asked = TakeMessageLog();
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(asked[0].Message, "Remove selected directory from list?");

  QueueMessageAnswer(mrYes);
  form->RemoveDirectory();
  ASSERT_EQ(form->lbDirs->count(), 2);
  // Renumbered; the same position selected.
  EXPECT_EQ(form->lbDirs->item(1)->text(), "02: " + c);
  // Row 1 stays selected and now holds what was the third directory, so the task field has to
  // change to c.buj although the row number did not.
  EXPECT_EQ(form->lbDirs->currentRow(), 1);
  EXPECT_EQ(form->edTask->text(), FBase + "/c.buj");

  // The last one: the one before it is selected; the empty list clears the view.
  QueueMessageAnswer(mrYes);
  form->RemoveDirectory();
  // Row 1 was the last one, so its position no longer exists and the selection moves up to 0.
  EXPECT_EQ(form->lbDirs->currentRow(), 0);
  QueueMessageAnswer(mrYes);
  form->RemoveDirectory();
  EXPECT_EQ(form->lbDirs->count(), 0);
  EXPECT_TRUE(form->edTask->text().isEmpty());
  // Nothing left to remove, edit or show.
  EXPECT_FALSE(form->bbRemove->isEnabled());
  EXPECT_FALSE(form->bbEdit->isEnabled());
  EXPECT_FALSE(form->bbFilter->isEnabled());
  EXPECT_TRUE(form->bbAdd->isEnabled());
  // An empty list asks nothing.
  form->RemoveDirectory();
  // The log was emptied after the "No". Since then three removals have asked, one each for b, c
  // and a, so a count of 3 shows that the call on the empty list added no question.
  EXPECT_TRUE(TakeMessageLog().size() == 3);
}

TEST_F(DirectMainTest, EditingRunsBorvaneAndReadsTheTaskAgain) {
  bvtest::BorvaneStandIn standin;
  const QString src = MakeDir("edited");
  const QString task = MakeTask("edit.buj", {src});
  WriteSettings({{task, src, 0, true, {}}});
  auto form = MakeForm();
  form->BvPath = standin.install(bvtest::newTempDir("prog"));
  form->show();
  const QString newDest = MakeDir("new-dest");
  standin.setWriteBack("Global", "Destination", newDest);
  // The window goes on working while the editor is open, with its buttons
  // for this task off.
  // The editor ends only once the window has handled a timer meanwhile.
  const QString release = FBase + "/release";
  standin.setWaitForFile(release);
  bool tickedMeanwhile = false, editOffMeanwhile = false, removeOffMeanwhile = false;
  // The click below does not return before the editor has ended, and the editor waits for the file
  // written here. Were the window blocked meanwhile, the timer could not fire. The flags are
  // captured by reference, which works because they outlive the click.
  QTimer::singleShot(50, form.get(), [&] {
    tickedMeanwhile = true;
    editOffMeanwhile = !form->bbEdit->isEnabled();
    removeOffMeanwhile = !form->bbRemove->isEnabled();
    bvtest::writeFile(release, "go");
  });
  form->bbEdit->click();
  EXPECT_TRUE(tickedMeanwhile);
  EXPECT_TRUE(editOffMeanwhile);
  EXPECT_TRUE(removeOffMeanwhile);
  ASSERT_TRUE(standin.waitForCalls(1));
  const auto calls = standin.calls();
  ASSERT_EQ(calls.size(), 1);
  EXPECT_EQ(calls[0].args, (QStringList{task, "/edit"}));
  EXPECT_TRUE(form->bbEdit->isEnabled());
  EXPECT_TRUE(Messages().isEmpty());
  // The destination was written without a slash at the end; the window shows it with one.
  EXPECT_EQ(form->edBuDest->text(), newDest + "/");
  EXPECT_EQ(form->Run().Task(0)->MonStatus, mtEnabled);
}

TEST_F(DirectMainTest, AnEditorResultIsShownAsTheProgramsOwnCode) {
  bvtest::BorvaneStandIn standin;
  const QString src = MakeDir("e");
  const QString task = MakeTask("e.buj", {src});
  WriteSettings({{task, src, 0, true, {}}});
  auto form = MakeForm();
  form->BvPath = standin.install(bvtest::newTempDir("prog"));
  form->show();
  standin.setExitCode(2);
  form->EditBackupTask();
  const QStringList m = Messages();
  ASSERT_EQ(m.size(), 1);
  // Not the system's "file not found" for 0x20000002.
  EXPECT_EQ(m[0], "Error reported by Borvane: " + BackupResultText(2));
  EXPECT_FALSE(m[0].contains("0x2000")) << m[0].toStdString();
  EXPECT_TRUE(form->bbEdit->isEnabled());
  // A failed edit leaves the task as it was: it is still valid and can be monitored.
  EXPECT_TRUE(form->bbStart->isEnabled());

  // No program at all: the system's reason.
  form->BvPath = FBase + "/no-such-program";
  form->EditBackupTask();
  // Just the beginning is compared, because the rest is the system's own text and may differ with
  // its language.
  EXPECT_TRUE(ContainsText(Messages(), "Error on executing Borvane: "));
}

TEST_F(DirectMainTest, AnEditThatDropsTheDirectoryMarksTheTaskInvalid) {
  bvtest::BorvaneStandIn standin;
  const QString src = MakeDir("gone"), other = MakeDir("other");
  const QString task = MakeTask("drop.buj", {src});
  WriteSettings({{task, src, 0, true, {}}});
  auto form = MakeForm();
  form->BvPath = standin.install(bvtest::newTempDir("prog"));
  form->show();
  // Both folders exist and the task file stays readable. Only the source in it is now another one,
  // so the listed directory no longer belongs to its task.
  standin.setWriteBack("Dir000", "Source", other);
  form->EditBackupTask();
  EXPECT_TRUE(ContainsText(Messages(), "Directory \"" + src + "\" not specified in " + task + "!"));
  EXPECT_EQ(form->Run().Task(0)->MonStatus, mtInvalid);
  // As with a missing task file, the row loses its tick, so that the next start does not watch a
  // directory the task would not back up.
  EXPECT_EQ(form->lbDirs->item(0)->checkState(), Qt::Unchecked);
}

TEST_F(DirectMainTest, ADoubleClickEditsTheTaskOnlyWhileMonitoringIsOff) {
  bvtest::BorvaneStandIn standin;
  const QString src = MakeDir("dbl");
  const QString task = MakeTask("dbl.buj", {src});
  WriteSettings({{task, src, 0, true, {}}});
  TestRun *run = nullptr;
  auto form = MakeForm(&run);
  form->BvPath = standin.install(bvtest::newTempDir("prog"));
  form->show();
  // The row's position is taken next, and it is reliable once the window is really on the screen
  // and laid out.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get(), bvtest::kWaitGuardMs));
  const QPoint at = form->lbDirs->visualItemRect(form->lbDirs->item(0)).center();
  ASSERT_TRUE(form->StartMonitoring());
  // The click goes to the viewport, because that is the widget which receives the mouse in a list
  // view and whose coordinates visualItemRect uses.
  QTest::mouseDClick(form->lbDirs->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  EXPECT_TRUE(standin.calls().isEmpty());
  form->StopMonitoring();
  QTest::mouseDClick(form->lbDirs->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  ASSERT_TRUE(standin.waitForCalls(1));
  // No call was recorded during monitoring, so the first one here belongs to the second double
  // click, made at the same spot.
  EXPECT_EQ(standin.calls().first().args, (QStringList{task, "/edit"}));
}
