// BvWatchdog's main window on the offscreen platform: the list read from the
// settings, adding, removing and editing monitored directories, the interval
// controls, starting and stopping, the request of other programs, start on
// logon and the settings written on close.
#include "BorvaneStandIn.h"
#include "platform/IniPath.h"
#include "watchdog/ui/DirectMain.h"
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

namespace {

// A backup-task file with the given source folders, copying separate files
// with the whole folder structure to Dest.
void WriteTask(const QString &file, const QStringList &sources, const QString &dest, int compress = 0) {
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(file, true);
  ini.WriteString("Global", "Destination", dest);
  ini.WriteInteger("Global", "DestMode", 1);
  ini.WriteBool("Global", "Compress", compress > 0);
  ini.WriteBool("Global", "CompressAsZip", compress == 2);
  ini.WriteInteger("Global", "DirCount", sources.size());
  for (int i = 0; i < sources.size(); ++i) {
    const QString section = QStringLiteral("Dir%1").arg(i, 3, 10, QLatin1Char('0'));
    ini.WriteString(section, "Source", sources[i]);
    ini.WriteInteger(section, "BackupMode", 1);
  }
  ini.UpdateFile();
}

// A run driven by the test: no one-second timer, and a watch start that can be
// made to fail half-way.
class TestRun : public TMonitorRun {
 public:
  TestRun() { SetTimerDriven(false); }
  int FailAtWatch = 0;  // 1-based; 0: never
  int Started = 0;

 protected:
  void StartWatch(TDirectoryWatch &Watch) override {
    if (++Started == FailAtWatch) throw std::runtime_error("no more inotify watches");
    TMonitorRun::StartWatch(Watch);
  }
};

QStringList Messages() {
  QStringList out;
  for (const TMessageRequest &m : TakeMessageLog()) out << m.Message;
  return out;
}

// Whether a list item shows the given picture of the task icons.
bool ShowsIcon(TfrmBvWatchdog &form, int row, int index) {
  const QSize size(form.imlTasks->Width(), form.imlTasks->Height());
  return form.lbDirs->item(row)->icon().pixmap(size).toImage() == form.imlTasks->Icon(index).pixmap(size).toImage();
}

bool ContainsText(const QStringList &list, const QString &part) {
  for (const QString &s : list)
    if (s.contains(part)) return true;
  return false;
}

class DirectMainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetHeadlessMessages(hmOn);
    ClearMessageAnswers();
    TakeMessageLog();
    FBase = bvtest::newTempDir(QStringLiteral("wd"));
    FIni = InitIniDir(BvSettingsSubDir) + QStringLiteral("BvWatchdog.ini");
    QFile::remove(FIni);
    QFile::remove(ShortcutFileName(TfrmBvWatchdog::StartupLinkName()));
  }
  void TearDown() override {
    ClearMessageAnswers();
    SetHeadlessMessages(hmAuto);
  }

  QString MakeDir(const QString &name) {
    const QString d = FBase + QLatin1Char('/') + name;
    QDir().mkpath(d);
    return d;
  }
  QString MakeTask(const QString &name, const QStringList &sources) {
    const QString file = FBase + QLatin1Char('/') + name;
    WriteTask(file, sources, MakeDir(QStringLiteral("dest-") + QFileInfo(name).baseName()));
    return file;
  }
  // Settings naming the tasks; Enabled per entry.
  void WriteSettings(const QList<TMonitorEntry> &entries, int interval = 1800) {
    TWatchdogSettings s;
    s.Interval = interval;
    s.Monitors = entries;
    s.Save(FIni);
  }
  std::unique_ptr<TfrmBvWatchdog> MakeForm(TestRun **run = nullptr, const QStringList &args = {}) {
    auto r = std::make_unique<TestRun>();
    if (run) *run = r.get();
    auto form = std::make_unique<TfrmBvWatchdog>(args, std::move(r));
    form->BvPath.clear();
    return form;
  }

  QString FBase;
  QString FIni;
};

}  // namespace

TEST_F(DirectMainTest, SettingsAreReadAndTheListShowsNumbersAndTicks) {
  const QString a = MakeDir("photos"), b = MakeDir("letters");
  const QString ta = MakeTask("a.buj", {a}), tb = MakeTask("b.buj", {b});
  WriteSettings({{ta, a, 3, true, {"x.txt", "sub/y.txt"}}, {tb, b, 0, false, {}}});
  auto form = MakeForm();
  form->show();
  ASSERT_EQ(form->lbDirs->count(), 2);
  EXPECT_EQ(form->lbDirs->item(0)->text(), "01: " + a);
  EXPECT_EQ(form->lbDirs->item(1)->text(), "02: " + b);
  EXPECT_EQ(form->lbDirs->item(0)->checkState(), Qt::Checked);
  EXPECT_EQ(form->lbDirs->item(1)->checkState(), Qt::Unchecked);
  // The first task is selected and shown.
  EXPECT_EQ(form->lbDirs->currentRow(), 0);
  EXPECT_EQ(form->edTask->text(), ta);
  EXPECT_EQ(form->edBakCount->Value(), 3);
  EXPECT_TRUE(form->laBuMethod->text().endsWith(MethodText(1)));
  EXPECT_EQ(form->Run().Task(0)->FileList.Items(), (QStringList{"sub/y.txt", "x.txt"}));
  // Selecting the second shows its task.
  form->lbDirs->setCurrentRow(1);
  EXPECT_EQ(form->edTask->text(), tb);
  EXPECT_EQ(form->edBakCount->Value(), 0);
}

TEST_F(DirectMainTest, ATaskWhoseFileIsGoneIsMarkedAndKept) {
  const QString a = MakeDir("docs");
  const QString ta = MakeTask("a.buj", {a});
  WriteSettings({{ta, a, 0, true, {}}});
  QFile::remove(ta);
  auto form = MakeForm();
  form->show();
  ASSERT_EQ(form->lbDirs->count(), 1);
  EXPECT_EQ(form->Run().Task(0)->MonStatus, mtInvalid);
  EXPECT_EQ(form->lbDirs->item(0)->checkState(), Qt::Unchecked);
  EXPECT_TRUE(ShowsIcon(*form, 0, tiInvalid));
  EXPECT_FALSE(form->mmLog->toPlainText().isEmpty());
  // It stays in the settings, still meant to be watched.
  form->close();
  TWatchdogSettings back;
  back.Load(FIni);
  ASSERT_EQ(back.Monitors.size(), 1);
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
  form->ChooseFile = [&](const QString &dir, const QString &, const QString &filter) {
    askedDir = dir;
    EXPECT_TRUE(filter.contains("*.buj"));
    return chosenFile;
  };
  int listCalls = 0;
  QStringList offered;
  int answer = 1;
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
  EXPECT_EQ(askedDir, form->JobDir);

  // Two sources: the chooser decides; it starts in the current task's folder.
  chosenFile = t2;
  form->AddDirectory();
  EXPECT_EQ(askedDir, FBase);
  EXPECT_EQ(listCalls, 1);
  EXPECT_EQ(offered, (QStringList{two1, two2}));
  ASSERT_EQ(form->lbDirs->count(), 2);
  EXPECT_EQ(form->lbDirs->item(1)->text(), "02: " + two2);
  EXPECT_EQ(form->lbDirs->currentRow(), 1);

  // Cancelled in the chooser, or nothing chosen: nothing added.
  answer = -1;
  form->AddDirectory();
  chosenFile.clear();
  form->AddDirectory();
  EXPECT_EQ(form->lbDirs->count(), 2);
  EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(DirectMainTest, UnusableMissingAndUnreadableTaskFilesAreRefused) {
  const QString src = MakeDir("src");
  const QString ftp = FBase + "/ftp.buj";
  WriteTask(ftp, {src}, MakeDir("d"));
  {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(ftp, false);
    ini.WriteBool("Global", "FtpBackup", true);
    ini.UpdateFile();
  }
  struct Case {
    QString file;
    QString expected;
  } cases[] = {
      {ftp, "has invalid settings"},
      {FBase + "/missing.buj", "Task file not found: " + FBase + "/missing.buj"},
      {"/proc/self/mem", "Error reading from backup task: /proc/self/mem"},
  };
  auto form = MakeForm();
  form->show();
  for (const Case &c : cases) {
    form->ChooseFile = [&](const QString &, const QString &, const QString &) { return c.file; };
    form->AddDirectory();
    const QStringList m = Messages();
    EXPECT_TRUE(ContainsText(m, c.expected)) << c.file.toStdString() << " -> " << m.join('|').toStdString();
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
  EXPECT_EQ(form->lbDirs->currentRow(), 1);
  EXPECT_EQ(form->edTask->text(), FBase + "/c.buj");

  // The last one: the one before it is selected; the empty list clears the view.
  QueueMessageAnswer(mrYes);
  form->RemoveDirectory();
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
  EXPECT_TRUE(TakeMessageLog().size() == 3);
}

TEST_F(DirectMainTest, IntervalControlsShowTheStoredInterval) {
  struct Case {
    int stored;
    bool ticked;
    int value;
    int unit;
    int min, max, step;
    int written;
  } cases[] = {
      {7300, true, 2, 2, 1, 12, 1, 7200}, {1800, true, 30, 1, 1, 360, 1, 1800}, {90, true, 90, 0, 5, 295, 5, 90},
      {0, false, 10, 1, 1, 360, 1, -1},   {-1, false, 10, 1, 1, 360, 1, -1},
  };
  for (const Case &c : cases) {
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
    EXPECT_EQ(form->IntervalFromControls(), c.written);
    EXPECT_TRUE(form->edInterval->toolTip().startsWith("Number of "));
    EXPECT_TRUE(form->WriteSettings());
    TWatchdogSettings back;
    back.Load(FIni);
    EXPECT_EQ(back.Interval, c.written);
  }
}

TEST_F(DirectMainTest, ChoosingAUnitSetsItsRangeAndStep) {
  WriteSettings({}, 1800);
  auto form = MakeForm();
  struct Case {
    int unit, value, min, max, step, seconds;
  } cases[] = {{0, 30, 5, 295, 5, 30}, {2, 1, 1, 12, 1, 3600}, {1, 10, 1, 360, 1, 600}};
  for (const Case &c : cases) {
    form->cbIntUnit->setCurrentIndex(c.unit);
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
  EXPECT_EQ(form->edInterval->Value(), 35);
  form->edInterval->SetValue(295);
  form->udInterval->UpClick();
  EXPECT_EQ(form->edInterval->Value(), 295);
  // Unticking means no periodic backup.
  form->cbInterval->setChecked(false);
  EXPECT_EQ(form->IntervalFromControls(), -1);
  EXPECT_FALSE(form->udInterval->isEnabled());
}

TEST_F(DirectMainTest, StartAndStopButtonsAndMenuCaptions) {
  const QString a = MakeDir("watched");
  WriteSettings({{MakeTask("a.buj", {a}), a, 0, true, {}}}, 90);
  TestRun *run = nullptr;
  auto form = MakeForm(&run);
  form->show();
  EXPECT_FALSE(form->bbStop->isEnabled());
  EXPECT_TRUE(form->laNotScheduled->isVisible());
  EXPECT_EQ(form->pmiStartStop->text(), "Start monitoring");

  EXPECT_FALSE(ShowsIcon(*form, 0, tiWatch));
  form->bbStart->click();
  ASSERT_TRUE(run->Monitoring());
  EXPECT_TRUE(ShowsIcon(*form, 0, tiWatch));
  EXPECT_TRUE(form->bbStop->isEnabled());
  EXPECT_FALSE(form->bbRemove->isEnabled());
  EXPECT_FALSE(form->cbInterval->isEnabled());
  EXPECT_FALSE(form->laNotScheduled->isVisible());
  EXPECT_TRUE(form->cpWait->isVisible());
  EXPECT_EQ(form->pmiStartStop->text(), "Stop monitoring");
  EXPECT_EQ(form->bbStart->toolTip(), "Start immediate backup");
  EXPECT_FALSE(form->bbEdit->isEnabled());
  EXPECT_EQ(form->Run().BuInterval(), 90);

  // A tick shows the countdown and the waiting files.
  run->Tick();
  EXPECT_EQ(form->laCount->text(), run->CountdownText());
  EXPECT_EQ(form->laFiles->text(), "No files");
  EXPECT_FALSE(form->sbViewFiles->isVisible());
  EXPECT_FALSE(form->pmiStartImm->isEnabled());

  // While monitoring, ticks cannot change.
  form->lbDirs->item(0)->setCheckState(Qt::Unchecked);
  EXPECT_EQ(form->lbDirs->item(0)->checkState(), Qt::Checked);

  form->bbStop->click();
  EXPECT_FALSE(run->Monitoring());
  EXPECT_FALSE(ShowsIcon(*form, 0, tiWatch));
  EXPECT_FALSE(form->bbStop->isEnabled());
  EXPECT_TRUE(form->bbRemove->isEnabled());
  EXPECT_TRUE(form->laNotScheduled->isVisible());
  EXPECT_FALSE(form->cpWait->isVisible());
  EXPECT_TRUE(form->laFiles->text().isEmpty());
  EXPECT_EQ(form->pmiStartStop->text(), "Start monitoring");
  EXPECT_EQ(form->bbStart->toolTip(), "Start monitoring the selected directories");
  EXPECT_TRUE(form->bbEdit->isEnabled());

  // The notification menu's item does the same both ways.
  form->pmiStartStop->trigger();
  EXPECT_TRUE(run->Monitoring());
  form->pmiStartStop->trigger();
  EXPECT_FALSE(run->Monitoring());
}

TEST_F(DirectMainTest, StartingWithNothingTickedSaysSoAndStaysOff) {
  const QString a = MakeDir("off");
  WriteSettings({{MakeTask("a.buj", {a}), a, 0, false, {}}});
  TestRun *run = nullptr;
  auto form = MakeForm(&run);
  form->show();
  form->bbStart->click();
  EXPECT_FALSE(run->Monitoring());
  EXPECT_FALSE(form->bbStop->isEnabled());
  EXPECT_TRUE(ContainsText(Messages(), "Please specify at least one directory to be monitored!"));
  // Ticking it lets monitoring start.
  form->lbDirs->item(0)->setCheckState(Qt::Checked);
  EXPECT_EQ(run->Task(0)->MonStatus, mtEnabled);
  EXPECT_TRUE(form->StartMonitoring());
  form->StopMonitoring();
}

TEST_F(DirectMainTest, AStartThatFailsHalfWayShowsTheRolledBackStateAndWhy) {
  const QString a = MakeDir("first"), b = MakeDir("second");
  WriteSettings({{MakeTask("a.buj", {a}), a, 0, true, {}}, {MakeTask("b.buj", {b}), b, 0, true, {}}});
  TestRun *run = nullptr;
  auto form = MakeForm(&run);
  run->FailAtWatch = 2;
  form->show();
  form->bbStart->click();
  EXPECT_FALSE(run->Monitoring());
  EXPECT_FALSE(form->bbStop->isEnabled());
  EXPECT_TRUE(form->bbRemove->isEnabled());
  EXPECT_TRUE(form->cbInterval->isEnabled());
  EXPECT_EQ(form->pmiStartStop->text(), "Start monitoring");
  EXPECT_TRUE(form->laNotScheduled->isVisible());
  EXPECT_FALSE(form->cpWait->isVisible());
  EXPECT_EQ(run->Task(0)->GetRunStatus(), rsOff);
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
  const QString name = bvtest::newTempDir("sock") + "/BvWatchdogForce-test";
  TForceRequestServer server;
  ASSERT_EQ(server.Listen(name), TForceRequestServer::lrListening);
  QObject::connect(&server, &TForceRequestServer::Requested, form.get(), &TfrmBvWatchdog::ForceRequested);
  auto send = [&](TForceRequest r) {
    QProcess peer;
    // python3 stands for any other program that sends the request.
    peer.start(bvtest::python3(),
               {"-c",
                "import socket,sys\n"
                "s=socket.socket(socket.AF_UNIX);s.connect(sys.argv[1]);s.sendall(sys.argv[2].encode()+b'\\n')\n"
                "print(s.recv(8).decode().strip())",
                name, QString::fromLatin1(ForceRequestLine(r))});
    QDeadlineTimer deadline(10000);
    while (peer.state() != QProcess::NotRunning && !deadline.hasExpired()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      peer.waitForFinished(10);
    }
    return QString::fromLatin1(peer.readAllStandardOutput()).trimmed();
  };
  EXPECT_EQ(send(frForce), "1");
  EXPECT_TRUE(form->Run().InstantBackup());
  EXPECT_EQ(send(frClear), "1");
  EXPECT_FALSE(form->Run().InstantBackup());
  EXPECT_EQ(send(frShow), "1");
  EXPECT_TRUE(form->isVisible());
}

TEST_F(DirectMainTest, ASecondStartHandsItsRequestOverAndEnds) {
  const QString program = QStringLiteral(BV_BIN_DIR "/BvWatchdog");
  ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
  TForceRequestServer server;
  ASSERT_EQ(server.Listen(), TForceRequestServer::lrListening) << server.ErrorText().toStdString();
  QList<int> got;
  QObject::connect(&server, &TForceRequestServer::Requested, [&](int r) { got << r; });
  struct Case {
    QStringList args;
    int request;
  } cases[] = {{{"/hide", "/force"}, frForce}, {{"-f"}, frForce}, {{}, frShow}};
  for (const Case &c : cases) {
    got.clear();
    QProcess second;
    second.start(program, c.args);
    QDeadlineTimer deadline(15000);
    while (second.state() != QProcess::NotRunning && !deadline.hasExpired()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      second.waitForFinished(10);
    }
    ASSERT_EQ(second.state(), QProcess::NotRunning) << c.args.join(' ').toStdString();
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(got, QList<int>{c.request}) << c.args.join(' ').toStdString();
  }
  // It never got as far as its own settings.
  EXPECT_FALSE(QFileInfo::exists(FIni));
}

TEST_F(DirectMainTest, StartOnLogonWritesAValidAutostartEntryAndRemovesIt) {
  auto form = MakeForm();
  form->show();
  const QString file = ShortcutFileName(TfrmBvWatchdog::StartupLinkName());
  EXPECT_EQ(QFileInfo(file).absolutePath(), qEnvironmentVariable("XDG_CONFIG_HOME") + "/autostart");
  EXPECT_EQ(QFileInfo(file).fileName(), "BvWatchdog.desktop");
  form->pmiStartup->trigger();
  ASSERT_TRUE(form->pmiStartup->isChecked());
  ASSERT_TRUE(QFileInfo::exists(file));
  const bvtest::RunResult v = bvtest::run("desktop-file-validate", {file});
  EXPECT_EQ(v.exitCode, 0) << v.out.toStdString() << v.err.toStdString();
  QString target, workDir, description;
  QStringList args;
  ASSERT_TRUE(ReadShortcut(TfrmBvWatchdog::StartupLinkName(), target, args, workDir, description));
  EXPECT_EQ(target, PrgFileName);
  EXPECT_TRUE(QFileInfo(target).isAbsolute());
  EXPECT_EQ(args, (QStringList{"/hide", "/force"}));
  EXPECT_EQ(description, form->ProgVersName);
  // The Exec line starts the program by its absolute path.
  const QString text = QString::fromUtf8(bvtest::readFile(file));
  EXPECT_TRUE(text.contains("\nExec=")) << text.toStdString();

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
  const QString folder = GetStartupFolder();
  QDir(folder).removeRecursively();
  bvtest::writeFile(folder, "not a folder");
  form->pmiStartup->trigger();
  EXPECT_FALSE(form->pmiStartup->isChecked());
  EXPECT_TRUE(ContainsText(Messages(), "Error creating desktop shortcut!"));
  QFile::remove(folder);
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
  EXPECT_TRUE(form->bbStart->isEnabled());

  // No program at all: the system's reason.
  form->BvPath = FBase + "/no-such-program";
  form->EditBackupTask();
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
  standin.setWriteBack("Dir000", "Source", other);
  form->EditBackupTask();
  EXPECT_TRUE(ContainsText(Messages(), "Directory \"" + src + "\" not specified in " + task + "!"));
  EXPECT_EQ(form->Run().Task(0)->MonStatus, mtInvalid);
  EXPECT_EQ(form->lbDirs->item(0)->checkState(), Qt::Unchecked);
}

TEST_F(DirectMainTest, SettingsAreWrittenOnClose) {
  const QString a = MakeDir("kept");
  const QString ta = MakeTask("k.buj", {a});
  WriteSettings({{ta, a, 0, true, {"w.txt"}}});
  auto form = MakeForm();
  form->show();
  form->cbWriteLog->setChecked(true);
  form->edBakCount->SetValue(4);
  form->IntervalUnitChosen(2);
  form->lbDirs->item(0)->setCheckState(Qt::Unchecked);
  QSignalSpy closed(form.get(), &TfrmBvWatchdog::Closed);
  form->bbQuit->click();
  EXPECT_EQ(closed.count(), 1);
  EXPECT_FALSE(form->isVisible());
  TWatchdogSettings back;
  back.Load(FIni);
  EXPECT_TRUE(back.WriteLog);
  EXPECT_EQ(back.Interval, 3600);
  ASSERT_EQ(back.Monitors.size(), 1);
  EXPECT_EQ(back.Monitors[0].RetainBak, 4);
  EXPECT_FALSE(back.Monitors[0].Enabled);
  // Unticking dropped the waiting files.
  EXPECT_TRUE(back.Monitors[0].Files.isEmpty());
}

TEST_F(DirectMainTest, KeepRunningInBackgroundHidesOnlyWhereThereIsATray) {
  const QString a = MakeDir("bg");
  WriteSettings({{MakeTask("bg.buj", {a}), a, 0, true, {}}});
  TestRun *run = nullptr;
  auto form = MakeForm(&run, {"/hide"});
  EXPECT_TRUE(form->cbSysTray->isChecked());
  EXPECT_EQ(form->bbQuit->ImageIndex(), 1);
  EXPECT_EQ(form->bbQuit->toolTip(), "Move program to background");
  form->show();
  // No notification area: closing into the background leaves the window reachable.
  SetTrayAvailableOverride(0);
  QSignalSpy closed(form.get(), &TfrmBvWatchdog::Closed);
  form->bbQuit->click();
  EXPECT_EQ(closed.count(), 0);
  EXPECT_TRUE(form->isVisible());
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
    EXPECT_TRUE(form->Force);
    form->CheckForce();
    EXPECT_TRUE(run->Monitoring());
    EXPECT_TRUE(form->isVisible());  // not in the background: shown
    form->StopMonitoring();
  }
  WriteSettings({{MakeTask("f.buj", {a}), a, 0, false, {}}});
  TestRun *run = nullptr;
  auto form = MakeForm(&run, {"-FORCE"});
  form->CheckForce();
  EXPECT_FALSE(run->Monitoring());
  EXPECT_TRUE(form->isVisible());
  EXPECT_TRUE(ContainsText(Messages(), "Please specify at least one directory to be monitored!"));
}

TEST_F(DirectMainTest, EveryTabStopHasANameAndMnemonicsDoNotClash) {
  const QString a = MakeDir("fc");
  WriteSettings({{MakeTask("fc.buj", {a}), a, 0, true, {}}});
  auto form = MakeForm();
  form->show();
  const TFocusChain chain = FocusChain(form.get());
  EXPECT_TRUE(chain.Unnamed().isEmpty()) << chain.Describe().toStdString();
  EXPECT_TRUE(chain.DuplicateMnemonics().isEmpty()) << chain.DuplicateMnemonics().join(',').toStdString();
  EXPECT_TRUE(chain.Widgets().contains(form->lbDirs));
  EXPECT_TRUE(chain.Widgets().contains(form->bbQuit));
  EXPECT_LT(chain.Widgets().indexOf(form->lbDirs), chain.Widgets().indexOf(form->bbAdd));
  EXPECT_LT(chain.Widgets().indexOf(form->bbStart), chain.Widgets().indexOf(form->bbQuit));
}

TEST_F(DirectMainTest, WaitingFilesAreShownAndStartAsksForAnImmediateBackup) {
  const QString a = MakeDir("busy");
  WriteSettings({{MakeTask("busy.buj", {a}), a, 0, true, {}}}, 90);
  TestRun *run = nullptr;
  auto form = MakeForm(&run);
  form->show();
  ASSERT_TRUE(form->StartMonitoring());
  bvtest::writeFile(a + "/report.txt", "x");
  run->OnFileChange(nullptr, 1, waAdded, "report.txt");
  run->Tick();
  EXPECT_EQ(form->laFiles->text(), "1 file");
  EXPECT_TRUE(form->sbViewFiles->isVisible());
  EXPECT_TRUE(form->pmiStartImm->isEnabled());
  EXPECT_TRUE(form->bbStart->isEnabled());

  form->sbViewFiles->click();
  ASSERT_EQ(form->ChangedFiles->Count(), 1);
  EXPECT_EQ(form->ChangedFiles->GetItem(0), "01: report.txt");
  form->ChangedFiles->close();

  // While monitoring, Start asks for the backup at once and waits for the tick.
  form->bbStart->click();
  EXPECT_TRUE(run->InstantBackup());
  EXPECT_FALSE(form->bbStart->isEnabled());
  EXPECT_TRUE(run->Monitoring());
  run->SetInstantBackup(false);
  form->pmiStartImm->trigger();
  EXPECT_TRUE(run->InstantBackup());
  run->SetInstantBackup(false);
  form->StopMonitoring();
}

TEST_F(DirectMainTest, TheInformationBoxListsTheWatchedDirectories) {
  const QString a = MakeDir("info1"), b = MakeDir("info2");
  WriteSettings({{MakeTask("i1.buj", {a}), a, 0, true, {}}, {MakeTask("i2.buj", {b}), b, 0, false, {}}});
  TestRun *run = nullptr;
  auto form = MakeForm(&run);
  // Hidden in the background: a left click opens the box.
  QueueMessageAnswer(mrCancel);
  form->TrayClicked(tcLeft, QPoint(10, 10));
  QList<TMessageRequest> asked = TakeMessageLog();
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(asked[0].Message, "Directories to be monitored\r\nThe monitoring is not active!");
  EXPECT_FALSE(form->isVisible());

  ASSERT_TRUE(form->StartMonitoring());
  QueueMessageAnswer(mrStartBackup);
  form->TrayClicked(tcLeft, QPoint(10, 10));
  asked = TakeMessageLog();
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(asked[0].Message, "Directories to be monitored\r\n1st Directory: " + a);
  EXPECT_TRUE(run->InstantBackup());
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
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(closed.count(), 0);
  // "Quit monitoring" ends it all.
  form->pmiQuit->trigger();
  EXPECT_FALSE(run->Monitoring());
  EXPECT_EQ(closed.count(), 1);
  EXPECT_EQ(FindTrayIcon(form.get(), 2), nullptr);
  SetTrayAvailableOverride(-1);
}

TEST_F(DirectMainTest, TheEndOfTheSessionWritesTheSettings) {
  const QString program = QStringLiteral(BV_BIN_DIR "/BvWatchdog");
  ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
  const QString config = bvtest::newTempDir("cfg"), runtime = bvtest::newTempDir("run");
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_CONFIG_HOME", config);
  env.insert("XDG_RUNTIME_DIR", runtime);
  p.setProcessEnvironment(env);
  p.start(program, {});
  ASSERT_TRUE(p.waitForStarted(5000));
  // Up once it listens for requests.
  const QString socket = runtime + QStringLiteral("/BvWatchdogForce-%1").arg(::getuid());
  QDeadlineTimer up(15000);
  while (!QFileInfo::exists(socket) && !up.hasExpired()) p.waitForFinished(20);
  ASSERT_TRUE(QFileInfo::exists(socket));
  p.terminate();  // SIGTERM, as when the session ends
  ASSERT_TRUE(p.waitForFinished(15000));
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 0);
  TWatchdogSettings back;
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
  form->bbCopy->click();
  EXPECT_EQ(QApplication::clipboard()->text(), "first line\nsecond line");
  EXPECT_FALSE(form->mmLog->textCursor().hasSelection());
  form->bbClear->click();
  EXPECT_TRUE(form->mmLog->toPlainText().isEmpty());

  // Choosing no log file opens nothing.
  QString askedDir;
  form->ChooseFile = [&](const QString &dir, const QString &, const QString &filter) {
    askedDir = dir;
    EXPECT_TRUE(filter.contains("*.log"));
    return QString();
  };
  form->bbShowLog->click();
  EXPECT_EQ(askedDir, IniDir);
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
  s.Left = 9000;
  s.Top = 7000;
  s.Save(FIni);
  auto form = MakeForm();
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_LT(form->x(), screen.right());
  EXPECT_LT(form->y(), screen.bottom());
}

TEST_F(DirectMainTest, ForceInTheBackgroundShowsOnlyTheStartScreenAndTheIcon) {
  const QString a = MakeDir("logon");
  WriteSettings({{MakeTask("logon.buj", {a}), a, 0, true, {}}});
  SetTrayAvailableOverride(1);
  TestRun *run = nullptr;
  auto form = MakeForm(&run, {"/hide", "/force"});
  form->CheckForce();
  EXPECT_TRUE(run->Monitoring());
  EXPECT_TRUE(form->GoStandby);
  EXPECT_FALSE(form->isVisible());
  EXPECT_NE(FindTrayIcon(form.get(), 2), nullptr);
  ASSERT_NE(form->StartScreen, nullptr);
  EXPECT_TRUE(form->StartScreen->isVisible());
  EXPECT_TRUE(form->tmStart->isActive());
  EXPECT_EQ(form->tmStart->interval(), 3000);
  // The start screen goes by itself.
  form->tmStart->start(1);
  QDeadlineTimer deadline(5000);
  while (form->StartScreen && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(form->StartScreen, nullptr);
  EXPECT_FALSE(form->tmStart->isActive());
  form->QuitMonitoring();
  SetTrayAvailableOverride(-1);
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
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  const QPoint at = form->lbDirs->visualItemRect(form->lbDirs->item(0)).center();
  ASSERT_TRUE(form->StartMonitoring());
  QTest::mouseDClick(form->lbDirs->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  EXPECT_TRUE(standin.calls().isEmpty());
  form->StopMonitoring();
  QTest::mouseDClick(form->lbDirs->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  ASSERT_TRUE(standin.waitForCalls(1));
  EXPECT_EQ(standin.calls().first().args, (QStringList{task, "/edit"}));
}
