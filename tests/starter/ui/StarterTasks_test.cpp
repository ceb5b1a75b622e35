// BvStarter's scheduled tasks made from its window as a user would: the
// group dialog chooses groups and what follows, the wizard registers the task
// in the store (a task file xmllint reads), and the task opened again shows
// every choice and takes a changed one. The task store, systemctl, crontab
// and loginctl are the scheduler tests' own.
#include "SchedUiTest.h"

#include "IniFileUtils.h"
#include "TestEnv.h"
#include "sched/TaskCommandLine.h"
#include "sched/ui/SelSchedTaskDlg.h"
#include "starter/StarterSettings.h"
#include "starter/StarterShortcut.h"
#include "starter/ui/ShortcutDlg.h"
#include "starter/ui/StarterMain.h"
#include "ui/controls/KxButtons.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTreeWidget>

namespace bvtest {
namespace {

class StarterTasks : public SchedUiTest {
 protected:
  void SetUp() override {
    SchedUiTest::SetUp();
    cfg = newTempDir(QStringLiteral("cfg")) + QLatin1Char('/');
    TStarterSettings settings;
    for (const char *name : {"Daily", "Week End", "Photos"}) settings.Groups.Add(QString::fromLatin1(name));
    SaveToIni(cfg + QStringLiteral("BvStarter.ini"), settings);
  }

  // Through the wizard's pages to "Done", as the keyboard goes.
  static void Finish(TTaskScheduleDialog &W) {
    W.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&W, bvtest::kWaitGuardMs));
    ASSERT_TRUE(PressMnemonic(&W, 'n', [&] { return W.pcMain->currentWidget() == W.tsSchedule; }));
    ASSERT_TRUE(PressMnemonic(&W, 'n', [&] { return W.pcSteps->currentWidget() == W.tsUser; }));
    EXPECT_TRUE(PressMnemonic(&W, 'd', [&] { return !W.isVisible(); }));
  }
  QStringList Arguments(const QString &Name) {
    Folder().Refresh();
    const int i = Folder().IndexOfTask(Name);
    if (i < 0) return {};
    return SplitTaskArguments(Folder().Tasks(i).Definition().Actions(0).ExecArguments());
  }

  QString cfg;
};

TEST_F(StarterTasks, AScheduledTaskMadeAndOpenedAgain) {
  TMainForm form({QStringLiteral("/ini:") + cfg + QStringLiteral("BvStarter.ini")});
  form.show();
  ASSERT_TRUE(form.bbNewWinTask->isVisible());

  TDialogDriver<TShortcutDialog> choose([](TShortcutDialog &d) {
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Create Scheduled Task"));
    EXPECT_EQ(d.OKBtn->text(), QStringLiteral("Next"));
    EXPECT_FALSE(d.cbLockScreen->isVisible()) << "a task never locks the screen";
    d.lbConfigs->item(0)->setSelected(true);
    d.lbConfigs->item(1)->setSelected(true);
    d.rbActions[saShutdown]->click();
    d.cbTerm->setChecked(true);
    d.edName->setText(QStringLiteral("Nightly"));
    QTest::mouseClick(d.OKBtn, Qt::LeftButton);
  });
  TDialogDriver<TTaskScheduleDialog> wizard([](TTaskScheduleDialog &w) {
    EXPECT_EQ(w.edJobName->text(), QStringLiteral("Starter-Nightly"));
    Finish(w);
  });
  QTest::mouseClick(form.bbNewWinTask, Qt::LeftButton);
  ASSERT_TRUE(choose.Ran());
  ASSERT_TRUE(wizard.Ran());
  EXPECT_TRUE(TakeMessageLog().isEmpty());

  const QStringList made{"Daily", "Week End", "/force", "/ini:" + cfg, "/logmode:1", "/end:shutdown", "/term"};
  EXPECT_EQ(Arguments(QStringLiteral("Starter-Nightly")), made);
  Folder().Refresh();
  const QString file = Folder().Tasks(Folder().IndexOfTask(QStringLiteral("Starter-Nightly"))).File();
  const RunResult lint = run(QStringLiteral("xmllint"), {QStringLiteral("--noout"), file});
  EXPECT_EQ(lint.exitCode, 0) << lint.err.toStdString();
  EXPECT_EQ(Element(file, QStringLiteral("Command")), PrgFileName);

  // Opened again from the task list: every choice read back; a new action taken.
  TDialogDriver<TSelectSchedTaskDialog> pick([](TSelectSchedTaskDialog &d) {
    ASSERT_EQ(d.lvTasks->topLevelItemCount(), 1);
    d.lvTasks->setCurrentItem(d.lvTasks->topLevelItem(0));
    d.btbEdit->click();
  });
  TDialogDriver<TShortcutDialog> edit([this](TShortcutDialog &d) {
    EXPECT_EQ(d.edName->text(), QStringLiteral("Starter-Nightly"));
    EXPECT_TRUE(d.lbConfigs->item(0)->isSelected());
    EXPECT_TRUE(d.lbConfigs->item(1)->isSelected());
    EXPECT_FALSE(d.lbConfigs->item(2)->isSelected());
    EXPECT_TRUE(d.rbActions[saShutdown]->isChecked());
    EXPECT_TRUE(d.cbTerm->isChecked());
    EXPECT_TRUE(d.cbWritelog->isChecked());
    EXPECT_EQ(d.FIniPath, cfg);
    d.rbActions[saHibernate]->click();
    d.lbConfigs->item(2)->setSelected(true);
    QTest::mouseClick(d.OKBtn, Qt::LeftButton);
  });
  TDialogDriver<TTaskScheduleDialog> again([](TTaskScheduleDialog &w) { Finish(w); });
  QTest::mouseClick(form.bbEditWinTask, Qt::LeftButton);
  ASSERT_TRUE(pick.Ran());
  ASSERT_TRUE(edit.Ran());
  ASSERT_TRUE(again.Ran());
  EXPECT_EQ(Arguments(QStringLiteral("Starter-Nightly")),
            (QStringList{"Daily", "Week End", "Photos", "/force", "/ini:" + cfg, "/logmode:1", "/suspend:hibernate",
                         "/term"}));
  Folder().Refresh();
  EXPECT_EQ(Folder().TaskCount(), 1);
}

// Without any task of BvStarter, editing offers a new one.
TEST_F(StarterTasks, EditingWithoutTasksOffersANewOne) {
  TMainForm form({QStringLiteral("/ini:") + cfg + QStringLiteral("BvStarter.ini")});
  form.show();
  TDialogDriver<TShortcutDialog> choose([](TShortcutDialog &d) { d.reject(); });
  QueueMessageAnswer(mrOk);   // the wizard's "none found"
  QueueMessageAnswer(mrYes);  // the window's "Create new task?"
  QTest::mouseClick(form.bbEditWinTask, Qt::LeftButton);
  const QList<TMessageRequest> log = TakeMessageLog();
  ASSERT_EQ(log.size(), 2);
  EXPECT_EQ(log[1].Message, QStringLiteral("No scheduled tasks using %1 found!\r\nCreate new task?").arg(PrgName));
  EXPECT_TRUE(choose.Ran());
  Folder().Refresh();
  EXPECT_EQ(Folder().TaskCount(), 0);
}

}  // namespace
}  // namespace bvtest
