// BvPlaner's main window on the offscreen platform, driven as a user drives
// it: the list read from the settings file, the editor's rules, adding,
// replacing and removing schedules, a step started now, the backup task
// edited, the marks of scheduled tasks, names no command line can give, the
// keyboard, and the settings written on closing.
#include "planer/ui/BvPlanerMain.h"
#include "suite/BvUtils.h"

#include "BorvaneStandIn.h"
#include "BuConsts.h"
#include "Clock.h"
#include "FocusChain.h"
#include "ProgramIdentity.h"
#include "SchedFixture.h"
#include "ScheduleRecorder.h"
#include "LauncherCommand.h"
#include "TestEnv.h"
#include "planer/ui/PlanerReports.h"
#include "platform/IniPath.h"
#include "sched/TaskCommandLine.h"
#include "sched/TaskDefinition.h"
#include "sched/TaskState.h"
#include "sched/TaskStore.h"
#include "suite/PlaceHolders.h"
#include "ui/controls/KxButtons.h"
#include "ui/controls/RangeEdit.h"
#include "ui/forms/ShowMessageDlg.h"
#include "DialogDriver.h"
#include "platform/WinShell.h"
#include "sched/ui/DesktopIconDlg.h"
#include "sched/ui/TaskSchedDlg.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QStackedWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

using bvtest::BorvaneStandIn;

namespace {

QStringList Messages() {
  QStringList out;
  for (const TMessageRequest &m : TakeMessageLog()) out << m.Message;
  return out;
}

QStringList RowTexts(QTreeWidget *List, int Row) {
  QStringList out;
  QTreeWidgetItem *item = List->topLevelItem(Row);
  for (int c = 0; item && c < List->columnCount(); ++c) out << item->text(c);
  return out;
}

void TypeInto(QLineEdit *Edit, const QString &Text) {
  Edit->setFocus();
  Edit->selectAll();
  QTest::keyClicks(Edit, Text);
}

class PlanerWindow : public bvtest::SchedFixture {
 protected:
  void SetUp() override {
    bvtest::SchedFixture::SetUp();
    SetHeadlessMessages(hmOn);
    ClearMessageAnswers();
    TakeMessageLog();
    SavedLocale = SuiteFormatSettings;
    SuiteFormatSettings = QLocale(QLocale::English, QLocale::UnitedStates);
    Dir = bvtest::newTempDir(QStringLiteral("planer"));
    Task = Dir + QStringLiteral("/Documents/Borvane/Home.buj");
    Photos = Dir + QStringLiteral("/Documents/Borvane/Photos.buj");
    bvtest::writeFile(Task, "x");
    bvtest::writeFile(Photos, "x");
    Ini = InitIniDir(BvSettingsSubDir) + QStringLiteral("BvPlaner.ini");
    TPlanerSettings st;
    TSchedTask daily;
    daily.SName = QStringLiteral("Daily");
    daily.Task = Task;
    daily.Cycles = 3;
    daily.Steps = 5;
    daily.FirstDay = 0;
    daily.Diff = true;
    st.Schedules = {daily};
    WritePlanerSettings(Ini, st);
  }
  void TearDown() override {
    Form.reset();
    Program.reset();
    QFile::remove(Ini);
    ClearMessageAnswers();
    SetHeadlessMessages(hmAuto);
    SuiteFormatSettings = SavedLocale;
    Clock::Reset();
    bvtest::SchedFixture::TearDown();
  }

  // The program as it starts without a schedule name, and its window on the screen.
  void Open() {
    Program = std::make_unique<TPlanerProgram>(&Reporter);
    Program->Create({});
    Program->Runner.BvPath = StandIn.install(Dir + QStringLiteral("/bin"));
    // A person at the screen, although the tests run without a display.
    Program->Runner.IsBatch = false;
    Form = std::make_unique<THauptForm>(*Program);
    Form->ChooseFile = [this](const QString &DirArg, const QString &, const QString &) {
      ++Chosen;
      ChosenDir = DirArg;
      return NextFile;
    };
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get(), bvtest::kWaitGuardMs));
    // The list is filled once the window is on the screen.
    ASSERT_TRUE(QTest::qWaitFor([this] { return Form->lvSchedules->topLevelItemCount() > 0 || !Form->isVisible(); },
                                bvtest::kWaitGuardMs));
  }

  // Scheduled tasks start the built program, which finds the stand-in
  // through the machine's registry file, as an installed one would.
  void UseBuiltProgram() {
    PrgFileName = bvtest::binDir() + QStringLiteral("/BvPlaner");
    const QString standIn = StandIn.install(Dir + QStringLiteral("/bin"));
    bvtest::writeFile(Dir + QStringLiteral("/etc/xdg/borvane/registry.ini"),
                      QStringLiteral("[Software\\Borvane6]\nProgram=%1\n").arg(standIn).toUtf8());
    ConfigDirs.set(Dir + QStringLiteral("/etc/xdg"));
  }

  // The settings file is named after the program.
  bvtest::ScopedValue<QString> Name{PrgName, QStringLiteral("BvPlaner")};
  bvtest::ScopedValue<QString> FileName{PrgFileName};
  bvtest::ScopedEnv ConfigDirs{"XDG_CONFIG_DIRS"};
  QLocale SavedLocale;
  QString Dir, Task, Photos, Ini;
  BorvaneStandIn StandIn;
  TPlanerReporter Reporter;
  std::unique_ptr<TPlanerProgram> Program;
  std::unique_ptr<THauptForm> Form;
  QString NextFile;
  QString ChosenDir;
  int Chosen = 0;
};

TEST_F(PlanerWindow, AddReplaceAndRemoveSchedules) {
  Open();
  THauptForm &f = *Form;
  EXPECT_EQ(RowTexts(f.lvSchedules, 0), (QStringList{"Daily", "Home.buj", " ", "3", "5", "", "Diff"}));
  // The first row is selected and in the editor.
  EXPECT_EQ(f.SelectedRow(), 0);
  EXPECT_EQ(f.edName->text(), QStringLiteral("Daily"));
  EXPECT_EQ(f.edTask->text(), Task);
  EXPECT_FALSE(f.cbWeekday->isEnabled());

  // A new weekly schedule.
  QTest::mouseClick(f.btnNew, Qt::LeftButton);
  EXPECT_EQ(f.edName->text(), QString());
  EXPECT_EQ(f.edCycles->text(), QStringLiteral("2"));
  EXPECT_EQ(f.edSteps->text(), QStringLiteral("7"));
  EXPECT_TRUE(f.cbWeekday->isEnabled());
  EXPECT_EQ(f.cbWeekday->currentIndex(), 1);
  EXPECT_TRUE(f.rbIncr->isChecked());
  TypeInto(f.edName, QStringLiteral("Weekly photos"));
  NextFile = Photos;
  QTest::mouseClick(f.btnSelTask, Qt::LeftButton);
  EXPECT_EQ(ChosenDir, Program->JobDir);
  EXPECT_EQ(f.edTask->text(), Photos);
  f.cbWeekday->setCurrentIndex(3);
  f.cbSilent->setChecked(true);
  QTest::mouseClick(f.btnAdd, Qt::LeftButton);
  EXPECT_EQ(Messages(), QStringList());
  ASSERT_EQ(f.lvSchedules->topLevelItemCount(), 2);
  EXPECT_EQ(f.SelectedRow(), 1);
  EXPECT_EQ(RowTexts(f.lvSchedules, 1), (QStringList{"Weekly photos", "Photos.buj", " ", "2", "7", "Wed", "Incr"}));
  EXPECT_TRUE(Program->Schedules().at(1).Silent);

  // The same name again is refused, and the name is where to mend it.
  QTest::mouseClick(f.btnAdd, Qt::LeftButton);
  EXPECT_EQ(Messages(), QStringList{QStringLiteral("Please select a unique name for this schedule!")});
  EXPECT_EQ(QApplication::focusWidget(), f.edName);
  EXPECT_EQ(f.lvSchedules->topLevelItemCount(), 2);

  // Replacing asks first; "No" changes nothing, "Yes" replaces and resets.
  f.lvSchedules->setCurrentItem(f.lvSchedules->topLevelItem(0));
  Program->Schedules()[0].NextCyc = 4;
  TypeInto(f.edCycles, QStringLiteral("4"));
  QueueMessageAnswer(mrNo);
  QTest::mouseClick(f.btnReplace, Qt::LeftButton);
  EXPECT_EQ(Messages(), QStringList{QStringLiteral("Replace and reset selected backup schedule \"Daily\"?")});
  EXPECT_EQ(Program->Schedules().at(0).Cycles, 3);
  QueueMessageAnswer(mrYes);
  QTest::mouseClick(f.btnReplace, Qt::LeftButton);
  Messages();
  EXPECT_EQ(RowTexts(f.lvSchedules, 0).at(3), QStringLiteral("4"));
  EXPECT_EQ(Program->Schedules().at(0).NextCyc, 0);
  EXPECT_EQ(f.SelectedRow(), 0);

  // Removing asks too; the row below moves up.
  QueueMessageAnswer(mrYes);
  QTest::mouseClick(f.btnRemove, Qt::LeftButton);
  EXPECT_EQ(Messages(), QStringList{QStringLiteral("Remove selected backup schedule \"Daily\" from list?")});
  ASSERT_EQ(f.lvSchedules->topLevelItemCount(), 1);
  EXPECT_EQ(f.edName->text(), QStringLiteral("Weekly photos"));
  EXPECT_EQ(f.cbWeekday->currentIndex(), 3);

  // Closing writes the list.
  f.move(40, 30);
  QSignalSpy closed(&f, &THauptForm::Closed);
  QTest::mouseClick(f.bbQuit, Qt::LeftButton);
  EXPECT_EQ(closed.count(), 1);
  TPlanerSettings back;
  ReadPlanerSettings(Ini, back);
  ASSERT_EQ(back.Schedules.size(), 1);
  EXPECT_EQ(back.Schedules.at(0).SName, QStringLiteral("Weekly photos"));
  EXPECT_EQ(back.Schedules.at(0).FirstDay, 3);
  EXPECT_FALSE(back.Schedules.at(0).Diff);
  EXPECT_TRUE(back.Schedules.at(0).Silent);
}

TEST_F(PlanerWindow, TheEditorsRules) {
  Open();
  THauptForm &f = *Form;
  QTest::mouseClick(f.btnNew, Qt::LeftButton);
  TypeInto(f.edName, QStringLiteral("Long"));
  NextFile = Photos;
  QTest::mouseClick(f.btnSelTask, Qt::LeftButton);

  // Only seven steps make a schedule weekly; it keeps its day meanwhile.
  f.cbWeekday->setCurrentIndex(5);
  Q_EMIT f.cbWeekday->activated(5);
  TypeInto(f.edSteps, QStringLiteral("8"));
  EXPECT_FALSE(f.cbWeekday->isEnabled());
  EXPECT_EQ(f.cbWeekday->currentIndex(), 0);
  TypeInto(f.edSteps, QStringLiteral("7"));
  EXPECT_TRUE(f.cbWeekday->isEnabled());
  EXPECT_EQ(f.cbWeekday->currentIndex(), 5);
  // Closing the box on its blank item chooses Monday.
  f.cbWeekday->setCurrentIndex(0);
  Q_EMIT f.cbWeekday->activated(0);
  EXPECT_EQ(f.cbWeekday->currentIndex(), 1);

  struct Case {
    const char *cycles, *steps;
    const char *message;
    QWidget *focus;
  };
  const Case cases[] = {
      {"100", "7", "The total number of steps exceeds the maximum of 693!", f.edCycles},
      {"125", "8", "The total number of steps exceeds the maximum of 999!", f.edSteps},
  };
  for (const Case &c : cases) {
    TypeInto(f.edCycles, QString::fromLatin1(c.cycles));
    TypeInto(f.edSteps, QString::fromLatin1(c.steps));
    f.btnNew->setFocus();
    QTest::mouseClick(f.btnAdd, Qt::LeftButton);
    EXPECT_EQ(Messages(), QStringList{QString::fromLatin1(c.message)}) << c.cycles << "x" << c.steps;
    EXPECT_EQ(QApplication::focusWidget(), c.focus) << c.cycles << "x" << c.steps;
  }
  TypeInto(f.edCycles, QStringLiteral("99"));
  TypeInto(f.edSteps, QStringLiteral("7"));

  // A typed task file that is gone opens the choice of a task, in its
  // folder; so does a path that is not a full one.
  NextFile.clear();
  int before = Chosen;
  TypeInto(f.edTask, Dir + QStringLiteral("/gone/old.buj"));
  QTest::mouseClick(f.btnAdd, Qt::LeftButton);
  EXPECT_EQ(Messages(), QStringList{QStringLiteral("Please select a valid backup task!")});
  EXPECT_EQ(Chosen, before + 1);
  EXPECT_EQ(ChosenDir, Dir + QStringLiteral("/gone"));
  const QString cwd = QDir::currentPath();
  QDir::setCurrent(QFileInfo(Photos).absolutePath());
  TypeInto(f.edTask, QStringLiteral("Photos.buj"));
  QTest::mouseClick(f.btnAdd, Qt::LeftButton);
  QDir::setCurrent(cwd);
  EXPECT_EQ(Messages(), QStringList{QStringLiteral("Please select a valid backup task!")});
  EXPECT_EQ(Chosen, before + 2);
  EXPECT_EQ(f.lvSchedules->topLevelItemCount(), 1);

  // 99 weeks fit; the path is taken as typed (or pasted), blanks around it left out.
  TypeInto(f.edTask, QStringLiteral(" ") + Photos + QStringLiteral(" "));
  EXPECT_EQ(f.edTask->toolTip(), QStringLiteral(" ") + Photos + QStringLiteral(" "));
  before = Chosen;
  QTest::mouseClick(f.btnAdd, Qt::LeftButton);
  EXPECT_EQ(Messages(), QStringList());
  EXPECT_EQ(Chosen, before);
  ASSERT_EQ(f.lvSchedules->topLevelItemCount(), 2);
  EXPECT_EQ(Program->Schedules().at(1).Task, Photos);
}

TEST_F(PlanerWindow, StartsAStepAndEditsTheBackupTask) {
  Clock::SetNow(QDateTime(QDate(2024, 3, 4), QTime(20, 0)));
  Open();
  THauptForm &f = *Form;
  QTest::mouseClick(f.bbStart, Qt::LeftButton);
  ASSERT_TRUE(StandIn.waitForCalls(1));
  EXPECT_EQ(StandIn.calls().at(0).args,
            (QStringList{Task, "/startapp:bvplaner", "/mode:full", "/backupdir:Bu01F", "/force", "/hide", "/logmode:1"}));
  EXPECT_EQ(Messages(), QStringList{QStringLiteral("Backup program started for schedule: Daily\r\nBackup task: ") +
                                    Task + QStringLiteral("\r\nMode: Full / Step: 1")});
  TPlanerSettings stored;
  ReadPlanerSettings(Ini, stored);
  EXPECT_EQ(stored.Schedules.at(0).NextCyc, 2);

  // The main backup program opens the task for editing, on a double click too.
  StandIn.clearCalls();
  QTest::mouseClick(f.bbEdit, Qt::LeftButton);
  ASSERT_TRUE(StandIn.waitForCalls(1));
  EXPECT_EQ(StandIn.calls().at(0).args, (QStringList{Task, "/startapp:bvplaner", "/edit"}));
  Q_EMIT f.lvSchedules->itemDoubleClicked(f.lvSchedules->topLevelItem(0), 0);
  EXPECT_TRUE(StandIn.waitForCalls(2, false));

  // Without the main backup program there is nothing to start.
  Program->Runner.BvPath.clear();
  QTest::mouseClick(f.bbEdit, Qt::LeftButton);
  EXPECT_EQ(Messages(), QStringList{BackupProgramNotFoundText()});
}

// A second start on the same day asks whether to run the step again; Enter,
// as a user presses it without reading, answers No.
TEST_F(PlanerWindow, EnterDoesNotRepeatTodaysBackup) {
  Clock::SetNow(QDateTime(QDate(2024, 3, 4), QTime(20, 0)));
  Open();
  Program->Runner.IntAct = true;
  QTest::mouseClick(Form->bbStart, Qt::LeftButton);
  ASSERT_TRUE(StandIn.waitForCalls(1));
  Messages();

  // Keys go where a user's keys go: to the active dialog's focused control (a
  // button answers after a short animation). A key that answers nothing
  // leaves the dialog open; it is closed then, unanswered.
  QString asked;
  bool leftOpen = false;
  const auto press = [&leftOpen](TShowMsgDialog &d, Qt::Key Key, Qt::KeyboardModifiers Modifiers) {
    d.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&d, bvtest::kWaitGuardMs));
    QTest::keyClick(d.focusWidget() ? d.focusWidget() : &d, Key, Modifiers);
    leftOpen = !QTest::qWaitFor([&d] { return !d.isVisible(); }, bvtest::kWaitGuardMs);
    if (leftOpen) d.done(-1);
  };
  QueueMessageAction([&](TShowMsgDialog &d) {
    asked = d.FCaption;
    press(d, Qt::Key_Return, Qt::NoModifier);
  });
  QTest::mouseClick(Form->bbStart, Qt::LeftButton);
  EXPECT_EQ(asked, QStringLiteral("Backup already done for this day!\r\nSchedule: Daily\r\nBackup task: ") + Task +
                       QStringLiteral("\r\nRun again?"));
  EXPECT_FALSE(leftOpen);
  EXPECT_EQ(PendingMessageAnswers(), 0);
  // Nothing was started: no report follows the question.
  const QString question = asked;
  EXPECT_EQ(Messages(), QStringList{question});

  // Alt+Y repeats it.
  QueueMessageAction([&](TShowMsgDialog &d) { press(d, Qt::Key_Y, Qt::AltModifier); });
  QTest::mouseClick(Form->bbStart, Qt::LeftButton);
  EXPECT_FALSE(leftOpen);
  const QStringList answered = Messages();
  ASSERT_EQ(answered.size(), 2);
  EXPECT_TRUE(answered.at(1).startsWith(QStringLiteral("Backup program started"))) << answered.at(1).toStdString();
  ASSERT_TRUE(StandIn.waitForCalls(2));
  EXPECT_EQ(StandIn.calls().at(1).optionValue(QStringLiteral("backupdir")), QStringLiteral("Bu01F"));
}

TEST_F(PlanerWindow, SchedulesWithAScheduledTaskAreMarked) {
  // A task that starts this program for Daily, and one of another program.
  bvtest::ScopedValue<QString> program(PrgFileName, bvtest::binDir() + QStringLiteral("/BvPlaner"));
  for (const auto &[name, path] : {std::pair{QStringLiteral("Schedule-Daily"), PrgFileName},
                                   std::pair{QStringLiteral("Schedule-Weekly"), QStringLiteral("/usr/bin/true")}}) {
    TTaskDefinition d;
    auto a = std::make_shared<TTaskActionData>();
    a->Path = path;
    a->Arguments = JoinTaskArguments({name.mid(9), QStringLiteral("/hide")});
    d.Actions << a;
    SaveTaskFile(TaskFolderDir(QStringLiteral("\\")) + u'/' + name + QStringLiteral(".xml"), d);
  }
  TPlanerSettings st;
  ReadPlanerSettings(Ini, st);
  TSchedTask weekly = st.Schedules.at(0);
  weekly.SName = QStringLiteral("Weekly");
  st.Schedules << weekly;
  WritePlanerSettings(Ini, st);
  Open();
  EXPECT_EQ(RowTexts(Form->lvSchedules, 0).at(2), QStringLiteral("A"));
  EXPECT_EQ(RowTexts(Form->lvSchedules, 1).at(2), QStringLiteral(" "));
  EXPECT_TRUE(Form->btnSchedule->isEnabled());
  EXPECT_TRUE(Form->btnEditSchedule->isEnabled());
}

TEST_F(PlanerWindow, ANameWithAColonGetsNoScheduledTask) {
  TPlanerSettings st;
  ReadPlanerSettings(Ini, st);
  st.Schedules[0].SName = QStringLiteral("Mon: photos");
  WritePlanerSettings(Ini, st);
  Open();
  QTest::mouseClick(Form->btnSchedule, Qt::LeftButton);
  EXPECT_EQ(Messages(),
            QStringList{QStringLiteral("\"Mon: photos\" contains invalid characters (* ? < > : \" / \\ |)!")});
}

// A schedule name that the command line takes for an option would make its
// every task and shortcut fail: typed in the editor it is refused, and one
// kept from before is marked in the list and gets neither a task (also not
// through the edit button's offer of a new one) nor a shortcut.
TEST_F(PlanerWindow, ANameTakenForAnOptionIsRefusedAndAStoredOneIsMarked) {
  bvtest::ScopedValue<QString> program(PrgFileName, bvtest::binDir() + QStringLiteral("/BvPlaner"));
  const auto refusal = [](const QString &Name) {
    return QStringLiteral("The name \"%1\" begins with \"%2\": a command line takes it for an option, so no "
                          "shortcut or scheduled task can name it.")
        .arg(Name, Name.left(1));
  };
  TPlanerSettings st;
  ReadPlanerSettings(Ini, st);
  st.Schedules[0].SName = QStringLiteral("-x");
  WritePlanerSettings(Ini, st);
  Open();
  THauptForm &f = *Form;
  EXPECT_EQ(RowTexts(f.lvSchedules, 0).at(0), QStringLiteral("-x  (no shortcuts or tasks)"));
  EXPECT_EQ(f.lvSchedules->topLevelItem(0)->toolTip(0), refusal(QStringLiteral("-x")));

  TDialogDriver<TDesktopIconDialog> shortcut([](TDesktopIconDialog &d) { d.reject(); });
  QTest::mouseClick(f.btnSchedule, Qt::LeftButton);
  QTest::mouseClick(f.btnShortcut, Qt::LeftButton);
  QueueMessageAnswer(mrYes);
  QTest::mouseClick(f.btnEditSchedule, Qt::LeftButton);
  EXPECT_FALSE(shortcut.Ran());
  EXPECT_EQ(Messages(), (QStringList{refusal(QStringLiteral("-x")), refusal(QStringLiteral("-x")),
                                     QStringLiteral("No scheduled tasks using BvPlaner found!\r\nCreate new task?"),
                                     refusal(QStringLiteral("-x"))}));
  EXPECT_TRUE(QDir(TaskFolderDir(QStringLiteral("\\"))).entryList({QStringLiteral("*.xml")}, QDir::Files).isEmpty());
  EXPECT_FALSE(QFileInfo::exists(DesktopShortcutFile(QStringLiteral("BvSched--x"))));

  // Typed as a new schedule's name, or as the kept one's new name.
  for (const QString &name : {QStringLiteral("/Weekly"), QStringLiteral("- Nightly -")}) {
    QTest::mouseClick(f.btnNew, Qt::LeftButton);
    TypeInto(f.edName, name);
    NextFile = Photos;
    QTest::mouseClick(f.btnSelTask, Qt::LeftButton);
    QTest::mouseClick(f.btnAdd, Qt::LeftButton);
    EXPECT_EQ(Messages(), QStringList{refusal(name)});
    EXPECT_EQ(QApplication::focusWidget(), f.edName);
    EXPECT_EQ(f.lvSchedules->topLevelItemCount(), 1);
  }
  f.lvSchedules->setCurrentItem(f.lvSchedules->topLevelItem(0));
  TypeInto(f.edName, QStringLiteral("-y"));
  QTest::mouseClick(f.btnReplace, Qt::LeftButton);
  EXPECT_EQ(Messages(), QStringList{refusal(QStringLiteral("-y"))});
  // Mended, it is taken and shown as it is.
  TypeInto(f.edName, QStringLiteral("Nightly - x"));
  QueueMessageAnswer(mrYes);
  QTest::mouseClick(f.btnReplace, Qt::LeftButton);
  Messages();
  EXPECT_EQ(RowTexts(f.lvSchedules, 0).at(0), QStringLiteral("Nightly - x"));
  EXPECT_EQ(f.lvSchedules->topLevelItem(0)->toolTip(0), QString());
}

TEST_F(PlanerWindow, AScheduledTaskMadeInTheWizardRunsTheScheduleThroughTheRunner) {
  UseBuiltProgram();
  Open();
  ASSERT_EQ(Form->SelectedRow(), 0);
  ASSERT_TRUE(Form->btnSchedule->isEnabled());
  TDialogDriver<TTaskScheduleDialog> wizard([](TTaskScheduleDialog &w) {
    EXPECT_EQ(w.pcMain->currentWidget(), w.tsProgram);
    QTest::mouseClick(w.btnNext, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.pcMain->currentWidget() == w.tsSchedule; }, bvtest::kWaitGuardMs));
    QTest::mouseClick(w.btnNext, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.pcSteps->currentWidget() == w.tsUser; }, bvtest::kWaitGuardMs));
    QTest::mouseClick(w.btnNext, Qt::LeftButton);
  });
  QTest::mouseClick(Form->btnSchedule, Qt::LeftButton);
  ASSERT_TRUE(wizard.Ran());
  EXPECT_TRUE(Messages().isEmpty());

  // Registered in the user's task store, readable by a real XML parser, and marked in the list.
  const QString file = TaskFolderDir(QStringLiteral("\\")) + QStringLiteral("/Schedule-Daily.xml");
  const bvtest::RunResult lint = bvtest::run(QStringLiteral("xmllint"), {QStringLiteral("--noout"), file});
  ASSERT_EQ(lint.exitCode, 0) << lint.err.constData();
  EXPECT_EQ(RowTexts(Form->lvSchedules, 0).at(2), QStringLiteral("A"));
  EXPECT_EQ(Form->SelectedRow(), 0);

  const bvtest::RunResult r =
      bvtest::run(bvtest::binDir() + QStringLiteral("/bv-taskrun"), {QStringLiteral("--run"), QStringLiteral("Schedule-Daily")});
  EXPECT_EQ(r.exitCode, 0) << r.err.constData();
  ASSERT_TRUE(StandIn.waitForCalls(1));
  const QStringList args = StandIn.calls().at(0).args;
  ASSERT_GE(args.size(), 3);
  EXPECT_EQ(args.mid(0, 3), (QStringList{Task, "/startapp:bvplaner", "/mode:full"}));
  EXPECT_TRUE(args.contains(QStringLiteral("/hide"))) << args.join(u' ').toStdString();
}

// Renamed with "Replace", a schedule takes its scheduled tasks along: they
// start the new name, and the one named after the schedule is renamed too.
TEST_F(PlanerWindow, ReplacingTheNameTakesTheScheduledTasksAlong) {
  UseBuiltProgram();
  const QString folder = TaskFolderDir(QStringLiteral("\\"));
  const auto store = [&folder](const QString &Name, const QString &Data, const QStringList &Args) {
    TTaskDefinition d;
    auto a = std::make_shared<TTaskActionData>();
    a->Path = PrgFileName;
    a->Arguments = JoinTaskArguments(Args);
    d.Actions << a;
    d.Data = Data;
    d.Settings.DisallowStartIfOnBatteries = false;
    SaveTaskFile(folder + u'/' + Name + QStringLiteral(".xml"), d);
  };
  // The wizard's task, one the user named, and one of another schedule.
  store(QStringLiteral("Schedule-Daily"), QStringLiteral("Schedule-Daily"),
        {QStringLiteral("Daily"), QStringLiteral("/hide"), QStringLiteral("/logmode:1")});
  store(QStringLiteral("Evening"), QString(), {QStringLiteral("/logmode:2"), QStringLiteral("daily")});
  store(QStringLiteral("Schedule-Weekly"), QStringLiteral("Schedule-Weekly"), {QStringLiteral("Weekly")});
  Open();
  ASSERT_EQ(RowTexts(Form->lvSchedules, 0).at(2), QStringLiteral("A"));

  TypeInto(Form->edName, QStringLiteral("Nightly"));
  QueueMessageAnswer(mrYes);
  QTest::mouseClick(Form->btnReplace, Qt::LeftButton);
  EXPECT_EQ(Messages(), QStringList{QStringLiteral("Replace and reset selected backup schedule \"Daily\"?")});

  EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/Schedule-Daily.xml")));
  const TTaskDefinition renamed = LoadTaskFile(folder + QStringLiteral("/Schedule-Nightly.xml"));
  EXPECT_EQ(SplitTaskArguments(renamed.Actions.at(0)->Arguments),
            (QStringList{QStringLiteral("Nightly"), QStringLiteral("/hide"), QStringLiteral("/logmode:1")}));
  EXPECT_EQ(renamed.Data, QStringLiteral("Schedule-Nightly"));
  EXPECT_EQ(SplitTaskArguments(LoadTaskFile(folder + QStringLiteral("/Evening.xml")).Actions.at(0)->Arguments),
            (QStringList{QStringLiteral("/logmode:2"), QStringLiteral("Nightly")}));
  EXPECT_EQ(SplitTaskArguments(LoadTaskFile(folder + QStringLiteral("/Schedule-Weekly.xml")).Actions.at(0)->Arguments),
            QStringList{QStringLiteral("Weekly")});
  EXPECT_EQ(RowTexts(Form->lvSchedules, 0).at(2), QStringLiteral("A"));
  // The settings file knows the new name already, before the window closes.
  TPlanerSettings stored;
  ReadPlanerSettings(Ini, stored);
  ASSERT_EQ(stored.Schedules.size(), 1);
  EXPECT_EQ(stored.Schedules.at(0).SName, QStringLiteral("Nightly"));

  // The runner starts the renamed schedule, and records its success.
  const bvtest::RunResult r = bvtest::run(bvtest::binDir() + QStringLiteral("/bv-taskrun"),
                                          {QStringLiteral("--run"), QStringLiteral("Schedule-Nightly")});
  EXPECT_EQ(r.exitCode, 0) << r.err.constData();
  ASSERT_TRUE(StandIn.waitForCalls(1));
  EXPECT_EQ(StandIn.calls().at(0).args.mid(0, 3), (QStringList{Task, "/startapp:bvplaner", "/mode:full"}));
  TTaskRunState state;
  const QString stateFile = TaskStateFile(folder + QStringLiteral("/Schedule-Nightly.xml"));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        state = TTaskRunState();
        ReadTaskState(stateFile, state);
        return state.Instances.isEmpty() && state.LastResult != SCHED_S_TASK_RUNNING &&
               state.LastResult != SCHED_S_TASK_HAS_NOT_RUN;
      },
      bvtest::kWaitGuardMs));
  EXPECT_EQ(state.LastResult, 0);
}

// A task that cannot be changed (it runs with another account) stays as it
// was, and the user is told why.
TEST_F(PlanerWindow, ATaskThatCannotFollowTheNewNameSaysWhy) {
  bvtest::ScopedValue<QString> program(PrgFileName, bvtest::binDir() + QStringLiteral("/BvPlaner"));
  const QString file = TaskFolderDir(QStringLiteral("\\")) + QStringLiteral("/Schedule-Daily.xml");
  TTaskDefinition d;
  auto a = std::make_shared<TTaskActionData>();
  a->Path = PrgFileName;
  a->Arguments = JoinTaskArguments({QStringLiteral("Daily")});
  d.Actions << a;
  d.Principal.UserId = QStringLiteral("someone-else");
  d.Principal.LogonType = TASK_LOGON_PASSWORD;
  SaveTaskFile(file, d);
  const QByteArray before = bvtest::readFile(file);
  Open();

  TypeInto(Form->edName, QStringLiteral("Nightly"));
  QueueMessageAnswer(mrYes);
  QTest::mouseClick(Form->btnReplace, Qt::LeftButton);
  const QStringList m = Messages();
  ASSERT_EQ(m.size(), 2);
  EXPECT_TRUE(m.at(1).startsWith(
      QStringLiteral("The scheduled task of \"Daily\" could not be changed to run \"Nightly\":\r\n")))
      << m.at(1).toStdString();
  EXPECT_TRUE(m.at(1).contains(QStringLiteral("someone-else"))) << m.at(1).toStdString();
  EXPECT_EQ(bvtest::readFile(file), before);
  EXPECT_FALSE(QFileInfo::exists(TaskFolderDir(QStringLiteral("\\")) + QStringLiteral("/Schedule-Nightly.xml")));
}

TEST_F(PlanerWindow, TheEditButtonOffersANewTaskWhenTheScheduleHasNone) {
  bvtest::ScopedValue<QString> program(PrgFileName, bvtest::binDir() + QStringLiteral("/BvPlaner"));
  Open();
  QueueMessageAnswer(mrNo);
  QTest::mouseClick(Form->btnEditSchedule, Qt::LeftButton);
  EXPECT_EQ(Messages(), QStringList{QStringLiteral("No scheduled tasks using BvPlaner found!\r\nCreate new task?")});
  EXPECT_FALSE(QFileInfo::exists(TaskFolderDir(QStringLiteral("\\")) + QStringLiteral("/Schedule-Daily.xml")));
}

TEST_F(PlanerWindow, TheDesktopShortcutStartsTheScheduleAndIsReplacedOnlyWhenAllowed) {
  Open();
  TDialogDriver<TDesktopIconDialog> dialog([](TDesktopIconDialog &d) {
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Create desktop shortcut for alternating backup"));
    EXPECT_EQ(d.edShortcut->text(), QStringLiteral("BvSched-Daily"));
    EXPECT_EQ(d.edTasks->text(), QStringLiteral("Daily"));
    QTest::mouseClick(d.OKBtn, Qt::LeftButton);
  });
  QTest::mouseClick(Form->btnShortcut, Qt::LeftButton);
  ASSERT_TRUE(dialog.Ran());
  EXPECT_TRUE(Messages().isEmpty());

  const QString file = DesktopShortcutFile(QStringLiteral("BvSched-Daily"));
  const QStringList argv = bvtest::LauncherCommand(file);
  // The dialog writes the status choice it shows in front of the options it was given.
  EXPECT_EQ(argv, (QStringList{PrgFileName, "Daily", "/prompt:delay", "/hide", "/logmode:1", "/interactive"}));

  // A second shortcut of the same name asks first; No keeps the first.
  const QByteArray before = bvtest::readFile(file);
  TDialogDriver<TDesktopIconDialog> again([](TDesktopIconDialog &d) {
    d.edDescription->setText(QStringLiteral("changed"));
    QTest::mouseClick(d.OKBtn, Qt::LeftButton);
  });
  QueueMessageAnswer(mrNo);
  QTest::mouseClick(Form->btnShortcut, Qt::LeftButton);
  ASSERT_TRUE(again.Ran());
  EXPECT_EQ(Messages(), QStringList{QStringLiteral("Replace existing desktop shortcut: BvSched-Daily?")});
  EXPECT_EQ(bvtest::readFile(file), before);
}

TEST_F(PlanerWindow, WithoutTheTaskRunnerTheWindowSaysSoAndCloses) {
  SetTaskRunnerProgram(Dir + QStringLiteral("/no-such-runner"));
  Program = std::make_unique<TPlanerProgram>(&Reporter);
  Program->Create({});
  Form = std::make_unique<THauptForm>(*Program);
  QSignalSpy closed(Form.get(), &THauptForm::Closed);
  Form->show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return closed.count() > 0; }, bvtest::kWaitGuardMs));
  const QStringList m = Messages();
  ASSERT_EQ(m.size(), 1);
  EXPECT_TRUE(m.at(0).startsWith(QStringLiteral("BvPlaner"))) << m.at(0).toStdString();
  EXPECT_TRUE(m.at(0).contains(QStringLiteral("Error on connecting to Windows Task Scheduler:"))) << m.at(0).toStdString();
}

TEST_F(PlanerWindow, EveryControlIsReachedByTabAndNamed) {
  Open();
  // The weekday box of a weekly schedule is a stop too.
  QTest::mouseClick(Form->btnNew, Qt::LeftButton);
  const TFocusChain chain = FocusChain(Form.get());
  EXPECT_TRUE(chain.Unnamed().isEmpty()) << chain.Describe().toStdString();
  EXPECT_TRUE(chain.DuplicateMnemonics().isEmpty()) << chain.DuplicateMnemonics().join(u',').toStdString();
  const QList<QWidget *> stops = chain.Widgets();
  for (QWidget *w : QList<QWidget *>{Form->lvSchedules, Form->bbEdit, Form->bbStart, Form->btnSchedule,
                                     Form->btnEditSchedule, Form->btnShortcut, Form->edName, Form->btnSelTask,
                                     Form->edCycles, Form->edSteps, Form->cbWeekday, Form->cbSilent,
                                     Form->btnAdd, Form->btnReplace, Form->btnRemove, Form->btnNew, Form->btInfo,
                                     Form->bbHelp, Form->bbQuit})
    EXPECT_TRUE(stops.contains(w)) << w->objectName().toStdString() << "\n" << chain.Describe().toStdString();
  // The task buttons name no Windows facility, and keep letters of their own.
  EXPECT_EQ(Form->btnSchedule->text(), QStringLiteral("&Create Scheduled Task"));
  EXPECT_EQ(Form->btnEditSchedule->text(), QStringLiteral("Edit sched&uled task"));
  EXPECT_EQ(Form->btnShortcut->text(), QStringLiteral("Create desktop shortcut &for alternating backup"));
  // In the order of the window: the list, its buttons, the editor, its buttons, the bottom row.
  EXPECT_LT(stops.indexOf(Form->btnShortcut), stops.indexOf(Form->edName));
  EXPECT_LT(stops.indexOf(Form->cbSilent), stops.indexOf(Form->btnAdd));
  EXPECT_LT(stops.indexOf(Form->btnNew), stops.indexOf(Form->bbQuit));
}

TEST_F(PlanerWindow, F11ShowsTheHintOfTheFocusedControl) {
  Open();
  Form->edName->setFocus();
  Form->acHint->trigger();
  Form->edTask->setToolTip(QString());
  Form->edTask->setFocus();
  Form->acHint->trigger();
  const QList<TMessageRequest> log = TakeMessageLog();
  ASSERT_EQ(log.size(), 2);
  EXPECT_EQ(log.at(0).Type, mdtCustom);
  EXPECT_EQ(log.at(0).Message, Form->edName->toolTip());
  // A labelled edit without a hint says what its label says.
  EXPECT_EQ(log.at(1).Message, QStringLiteral("Backup task:"));
}

}  // namespace
