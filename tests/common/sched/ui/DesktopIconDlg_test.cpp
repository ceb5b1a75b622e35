// The desktop shortcut dialog: its option strings read and written, the
// dialog driven by keyboard and mouse, and the launcher it leads to checked
// by desktop-file-validate and started by GLib's launcher.
#include "sched/ui/DesktopIconDlg.h"

#include "BorvaneStandIn.h"
#include "DialogDriver.h"
#include "FocusChain.h"
#include "SchedUiTest.h"
#include "TestEnv.h"
#include "platform/WinShell.h"
#include "sched/ui/ErrorActionDlg.h"
#include "ui/controls/KxButtons.h"
#include "ui/controls/RadioGroup.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Parses into a fresh record, so whatever the text does not mention keeps its default: ssDelay for
// the status, no splash screen, no action. The expectations below rely on these defaults, for
// example when "/end:lock" alone still gives ssDelay.
TDesktopIconOptions parsed(const QString &Text) {
  TDesktopIconOptions o;
  ParseDesktopIconOptions(Text, o);
  return o;
}

TEST(DesktopIconOptions, ReadsWhatTheDialogHandlesAndKeepsTheRestInOrder) {
  const TDesktopIconOptions o = parsed(QStringLiteral("/prompt:silent /wait:5 /status:normal /hide /force"));
  EXPECT_EQ(o.Status, ssSilent);
  EXPECT_TRUE(o.NoSplash);
  // "status:normal" is kept although "/s:h" is read as a suspend option: a short form has to be a
  // beginning of the full name, and "status" is none of "suspend".
  EXPECT_EQ(o.Other, (QStringList{QStringLiteral("wait:5"), QStringLiteral("status:normal"), QStringLiteral("force")}));
  // The dialog's own options come first in a fixed order, so "/hide" moves ahead of "/wait:5"; the
  // others follow in the order they were read. The text starts with a blank.
  EXPECT_EQ(BuildDesktopIconOptions(o), QStringLiteral(" /prompt:silent /hide /wait:5 /status:normal /force"));
}

// Each row gives one option and both fields it might touch, so an option that sets the action must
// leave the status at its default and the other way round. "-e:r" shortens both the name and the
// value of "end:restart", "/END:Shut" shows that case does not count, "/end:" without a value
// takes logoff, and an unknown value such as "bogus" leaves the action at saNone.
TEST(DesktopIconOptions, NamesAndValuesMayBeAbbreviatedAndEmptyValuesTakeTheFirst) {
  const struct {
    const char *Text;
    int Action;
    int Status;
  } cases[] = {
      {"-e:r", saRestart, ssDelay},          {"/END:Shut", saShutdown, ssDelay},  {"/end:", saLogoff, ssDelay},
      {"/end:lock", saLockDown, ssDelay},    {"/end:hy", saHybridDown, ssDelay}, {"/end:bogus", saNone, ssDelay},
      {"/s:h", saHibernate, ssDelay},        {"/suspend:", saStandby, ssDelay},  {"/prompt:", saNone, ssQuiet},
      {"/p:w", saNone, ssWait},              {"/prompt:E", saNone, ssError},     {"/prompt:d", saNone, ssDelay},
  };
  for (const auto &c : cases) {
    const TDesktopIconOptions o = parsed(QString::fromLatin1(c.Text));
    EXPECT_EQ(o.Action, c.Action) << c.Text;
    EXPECT_EQ(o.Status, c.Status) << c.Text;
  }
}

// Every option the dialog writes comes back when a shortcut is edited again:
// parallel processing, the fixed action and the error kinds were lost before.
TEST(DesktopIconOptions, EveryOptionWrittenIsReadBack) {
  TDesktopIconOptions o;
  // The values differ from the defaults, so an option that is not written or not read shows up as
  // a difference.
  o.Status = ssError;
  o.NoSplash = false;
  o.Parallel = true;
  o.Action = saShutdown;
  o.ActErr = eaTaskNotFound | eaOtherErrors;
  o.Other = {QStringLiteral("ini:/home/u/My Settings/b.ini")};
  const QString text = BuildDesktopIconOptions(o);
  // The error mask is written as a number, 1 + 16 = 17. The ini option is quoted as a whole,
  // switch included, because its path holds a blank. With NoSplash off no "/hide" is written.
  EXPECT_EQ(text,
            QStringLiteral(" /prompt:error /parallel /end:shutdown /erractions:17 \"/ini:/home/u/My Settings/b.ini\""));
  TDesktopIconOptions back;
  // The default is on, and the text has no option that turns it off. Left at the default it would
  // stay on, and the text built from the record below would gain a "/hide".
  back.NoSplash = false;
  ParseDesktopIconOptions(text, back);
  EXPECT_EQ(back.Status, o.Status);
  EXPECT_TRUE(back.Parallel);
  EXPECT_EQ(back.Action, o.Action);
  EXPECT_EQ(back.ActErr, 17);
  EXPECT_EQ(back.Other, o.Other);
  EXPECT_EQ(BuildDesktopIconOptions(back), text);

  // "/noaction" makes the action unchangeable and is written back before "/end". "/prompt:delay"
  // and "/hide" come from the defaults, not from the text read.
  const TDesktopIconOptions fixed = parsed(QStringLiteral("/noaction /end:logoff"));
  EXPECT_FALSE(fixed.ActionChangeable);
  EXPECT_EQ(BuildDesktopIconOptions(fixed), QStringLiteral(" /prompt:delay /hide /noaction /end:logoff"));
  // Positional items are no options of the program: dropped.
  EXPECT_TRUE(parsed(QStringLiteral("task.buj /home/u/x.buj")).Other.isEmpty());
  // An option whose name holds a slash keeps the switch that leaves it an
  // option: after "/" it would come back as a path, and be lost.
  const TDesktopIconOptions slash = parsed(QStringLiteral("-out/dir:x /log/2"));
  // "/log/2" is taken for a path and dropped, while "-out/dir:x" is kept without its switch. Only
  // a slash in the name matters: the ini option above has its slashes after the colon and is
  // written with "/".
  EXPECT_EQ(slash.Other, QStringList{QStringLiteral("out/dir:x")});
  EXPECT_EQ(BuildDesktopIconOptions(slash), QStringLiteral(" /prompt:delay /hide -out/dir:x"));
  EXPECT_EQ(parsed(BuildDesktopIconOptions(slash)).Other, slash.Other);
}

class DesktopIconDialog : public TModalTest {
 protected:
  struct TResult {
    bool Ok = false;
    QString Shortcut, Description, Options;
    int RunAs = 0, AutoTask = -1;
  };
  // Shows the dialog with a preset name and description and returns what it left in the record.
  // Shortcut, description, options, run-as and automatic task go in as starting values and come
  // back as results, so after Cancel the record still holds what was passed in. The driver is
  // created before the dialog is shown, because the call blocks until the dialog closes and Action
  // has to work inside it.
  TResult run(const QString &Tasks, const QString &AutoTasks, QString Options, int RunAs,
              const std::function<void(TDesktopIconDialog &)> &Action) {
    TResult r;
    r.Shortcut = QStringLiteral("Backup tb-default");
    r.Description = QStringLiteral("Thunderbird mail backup: default");
    r.Options = std::move(Options);
    r.RunAs = RunAs;
    TDialogDriver<TDesktopIconDialog> drive(Action);
    r.Ok = ShowDesktopIconDialog(QStringLiteral("Create desktop shortcut"), Tasks, AutoTasks, r.Shortcut,
                                 r.Description, r.Options, r.RunAs, r.AutoTask);
    // The expectations of a test stand inside Action. If the dialog never came up they would be
    // skipped without a failure, so this checks that Action did run.
    EXPECT_TRUE(drive.Ran());
    return r;
  }
};

// The starting values decide what is shown: run-as 0 shows the run-as box, one quoted name counts
// as one task and hides parallel processing, and an empty list of automatic tasks hides their
// button. The steps then change the name, the status, the action, the error kinds and both boxes,
// and the result is read from the options text.
TEST_F(DesktopIconDialog, DefaultsAndChoicesByKeyboardAndMouse) {
  TResult r = run(QStringLiteral("\"Week End\""), QString(), QStringLiteral("/force"), 0,
                  [](TDesktopIconDialog &d) {
                    EXPECT_EQ(d.rgStatus->ItemIndex(), ssDelay);
                    EXPECT_TRUE(d.cbSplash->isChecked());
                    EXPECT_TRUE(d.rbNone->isChecked());
                    EXPECT_FALSE(d.bbErrorAction->isEnabled());
                    EXPECT_TRUE(d.cbRunAs->isVisible());
                    EXPECT_FALSE(d.cbParallel->isVisible());
                    EXPECT_FALSE(d.btAutoTask->isVisible());
                    EXPECT_EQ(d.edTasks->text(), QStringLiteral("\"Week End\""));
                    // Selects the proposed name so that the typed one replaces it instead of being
                    // added to it.
                    d.edShortcut->selectAll();
                    QTest::keyClicks(d.edShortcut, QStringLiteral("Weekly 50% plan"));
                    QTest::keyClick(d.rgStatus->Buttons(ssWait), Qt::Key_Space);
                    bvtest::ClickBox(d.rbShutdown);
                    EXPECT_TRUE(d.bbErrorAction->isEnabled());
                    EXPECT_EQ(d.bbErrorAction->toolTip(), QStringLiteral("Disable Shutdown on errors"));
                    // The click on the button opens the error dialog and returns only when that
                    // has closed, so its driver must exist before the click. Ran() can be asked
                    // right after it.
                    TDialogDriver<TErrorActionDialog> errors([](TErrorActionDialog &e) {
                      EXPECT_EQ(e.gbSettings->title(), QStringLiteral("No Shutdown on these errors"));
                      // Ticks the kinds 2 and 16, which become "/erractions:18" in the result.
                      bvtest::ClickBox(e.cbErr2);
                      bvtest::ClickBox(e.cbErr16);
                      QTest::mouseClick(e.OKBtn, Qt::LeftButton);
                    });
                    QTest::mouseClick(d.bbErrorAction, Qt::LeftButton);
                    EXPECT_TRUE(errors.Ran());
                    bvtest::ClickBox(d.cbRunAs);
                    bvtest::ClickBox(d.cbAction);
                    QTest::keyClick(d.OKBtn, Qt::Key_Return);
                  });
  ASSERT_TRUE(r.Ok);
  EXPECT_EQ(r.Shortcut, QStringLiteral("Weekly 50% plan"));
  EXPECT_EQ(r.RunAs, 1);
  EXPECT_EQ(r.AutoTask, -1);
  // The click on cbAction shows as "/noaction" and the error mask follows the action it belongs
  // to. "/force" was none of the dialog's own options and is carried to the end.
  EXPECT_EQ(r.Options, QStringLiteral(" /prompt:wait /hide /noaction /end:shutdown /erractions:18 /force"));
}

TEST_F(DesktopIconDialog, AShortcutReadBackShowsItsActionReadyForItsErrors) {
  // Two names without quotes are two tasks: the field shows their number, the tooltip their names
  // one to a line, and parallel processing can be chosen. Run-as -1 hides the run-as box and comes
  // back unchanged.
  TResult r = run(QStringLiteral("a b"), QString(), QStringLiteral("/parallel /end:restart /erractions:5 -x"), -1,
                  [](TDesktopIconDialog &d) {
                    EXPECT_TRUE(d.rbRestart->isChecked());
                    EXPECT_TRUE(d.bbErrorAction->isEnabled());
                    EXPECT_TRUE(d.cbParallel->isVisible());
                    EXPECT_TRUE(d.cbParallel->isChecked());
                    EXPECT_FALSE(d.cbAction->isVisible());
                    EXPECT_FALSE(d.cbRunAs->isVisible());
                    EXPECT_EQ(d.edTasks->text(), QStringLiteral("2 selected tasks"));
                    EXPECT_EQ(d.edTasks->toolTip(), QStringLiteral("a\r\nb"));
                    // Choosing "None" keeps a chosen mask.
                    bvtest::ClickBox(d.rbNone);
                    EXPECT_FALSE(d.bbErrorAction->isEnabled());
                    d.OKBtn->click();
                  });
  ASSERT_TRUE(r.Ok);
  EXPECT_EQ(r.RunAs, -1);
  // The action is gone but its mask 5 is still written, so choosing an action again later would
  // find it. "-x" comes back with "/" because its name holds no slash.
  EXPECT_EQ(r.Options, QStringLiteral(" /prompt:delay /parallel /hide /erractions:5 /x"));
}

// A shortcut of one task hides "Parallel processing of tasks"; the "parallel"
// it was started with is not lost on the way through the dialog.
TEST_F(DesktopIconDialog, ASingleTaskKeepsTheParallelItHad) {
  TResult r = run(QStringLiteral("one"), QString(), QStringLiteral("/parallel /end:restart"), 0,
                  [](TDesktopIconDialog &d) {
                    EXPECT_FALSE(d.cbParallel->isVisible());
                    d.OKBtn->click();
                  });
  ASSERT_TRUE(r.Ok);
  // "/parallel" stands at the end here, among the options passed through, and not before "/hide"
  // as when the box is shown.
  EXPECT_EQ(r.Options, QStringLiteral(" /prompt:delay /hide /end:restart /parallel"));
}

TEST_F(DesktopIconDialog, CancelChangesNothingAndABadNameIsRefused) {
  TResult r = run(QStringLiteral("one"), QString(), QStringLiteral("/hide"), 0, [](TDesktopIconDialog &d) {
    bvtest::ClickBox(d.rbLogoff);
    d.CancelBtn->click();
  });
  EXPECT_FALSE(r.Ok);
  // The text is exactly what went in: a result taken from the dialog would begin with a blank and
  // name the prompt as well.
  EXPECT_EQ(r.Options, QStringLiteral("/hide"));
  EXPECT_EQ(r.Shortcut, QStringLiteral("Backup tb-default"));

  r = run(QStringLiteral("one"), QString(), QString(), 0, [](TDesktopIconDialog &d) {
    d.edShortcut->setText(QStringLiteral("../elsewhere"));
    // The refusal is a message that waits for an answer, so the answer is queued before the click
    // that raises it. The dialog has to stay open afterwards, both for the bad name and for the
    // empty one below.
    QueueMessageAnswer(mrOk);
    d.OKBtn->click();
    EXPECT_TRUE(d.isVisible());
    const QList<TMessageRequest> log = TakeMessageLog();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].Message.contains(QStringLiteral("contains invalid characters"))) << log[0].Message.toStdString();
    d.edShortcut->clear();
    QueueMessageAnswer(mrOk);
    d.OKBtn->click();
    EXPECT_TRUE(d.isVisible());
    d.edShortcut->setText(QStringLiteral("Fine"));
    d.OKBtn->click();
  });
  EXPECT_TRUE(r.Ok);
  EXPECT_EQ(r.Shortcut, QStringLiteral("Fine"));
}

TEST_F(DesktopIconDialog, AnAutomaticTaskIsChosenFromTheButtonsList) {
  TResult r = run(QStringLiteral("Daily"), QStringLiteral("1:Documents,2:Pictures"), QString(), 0,
                  [](TDesktopIconDialog &d) {
                    ASSERT_TRUE(d.btAutoTask->isVisible());
                    EXPECT_EQ(d.cbAutoTask->count(), 5);
                    QTest::mouseClick(d.btAutoTask, Qt::LeftButton);
                    QAbstractItemView *list = d.cbAutoTask->view();
                    // The click on the button only starts the opening of the list, so the test
                    // waits until it is visible before it asks for the position of an entry.
                    ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible(); }, bvtest::kWaitGuardMs));
                    EXPECT_EQ(d.cbAutoTask->currentIndex(), -1);
                    // visualRect gives the position within the viewport, so the click goes to the
                    // viewport and not to the list itself. The third row leads to number 1 below:
                    // the number comes from the entry, not from its row.
                    const QRect entry = list->visualRect(list->model()->index(2, 0));
                    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, entry.center());
                    // AutoTaskNr is -1 until an entry has been chosen, so leaving that value is
                    // the sign that the click took effect.
                    ASSERT_TRUE(QTest::qWaitFor([&] { return d.AutoTaskNr != -1; }, bvtest::kWaitGuardMs));
                    EXPECT_FALSE(list->isVisible());
                    EXPECT_EQ(d.AutoTaskNr, 1);
                    EXPECT_EQ(d.edTasks->text(), QStringLiteral("Automatic backup 1: Documents"));
                    // The choice replaces the preset description too, which is why the result
                    // below no longer holds the Thunderbird text.
                    EXPECT_EQ(d.edDescription->text(), d.edTasks->text());
                    EXPECT_FALSE(d.cbAction->isVisible());
                    d.OKBtn->click();
                  });
  ASSERT_TRUE(r.Ok);
  EXPECT_EQ(r.AutoTask, 1);
  EXPECT_EQ(r.Description, QStringLiteral("Automatic backup 1: Documents"));
}

TEST_F(DesktopIconDialog, EveryControlIsReachedByTabNamedAndHasItsOwnLetter) {
  // Two tasks, an automatic task and run-as 0 are passed so that parallel processing, the list
  // button and the run-as box are all shown and take part in the checks.
  run(QStringLiteral("a b"), QStringLiteral("1:Documents"), QString(), 0, [](TDesktopIconDialog &d) {
    const TFocusChain chain = FocusChain(&d);
    EXPECT_TRUE(chain.Unnamed().isEmpty()) << chain.Describe().toStdString();
    EXPECT_TRUE(chain.DuplicateMnemonics().isEmpty()) << chain.DuplicateMnemonics().join(u' ').toStdString();
    EXPECT_TRUE(bvtest::SharedMnemonics(&d).isEmpty()) << bvtest::SharedMnemonics(&d).join(u' ').toStdString();
    // The name, the field a user fills first, has its letter.
    QString nameLabel;
    // The label is found through its buddy, the field its letter leads to, so the test needs no
    // name for the label.
    for (QLabel *l : d.findChildren<QLabel *>())
      if (l->buddy() == d.edShortcut) nameLabel = l->text();
    EXPECT_EQ(MnemonicKey(nameLabel), QChar(u'N')) << nameLabel.toStdString();
    const QList<QWidget *> stops = chain.Widgets();
    EXPECT_LT(stops.indexOf(d.edShortcut), stops.indexOf(d.edDescription));
    EXPECT_LT(stops.indexOf(d.edDescription), stops.indexOf(d.rgStatus->Buttons(ssDelay)));
    EXPECT_LT(stops.indexOf(d.cbParallel), stops.indexOf(d.rbNone));
    EXPECT_LT(stops.indexOf(d.bbErrorAction), stops.indexOf(d.OKBtn));
    // The button opens this list, so the box behind it must not be a second stop for the same
    // choice.
    EXPECT_FALSE(stops.contains(d.cbAutoTask));
    d.reject();
  });
}

// The launcher the programs write from the dialog's result: valid for
// desktop-file-validate, and GLib's launcher starts the program with exactly
// the chosen options, a schedule name with quotes, blanks and "%" included.
TEST_F(DesktopIconDialog, TheLauncherRunsTheProgramWithTheChosenOptions) {
  bvtest::BorvaneStandIn standIn;
  const QString schedule = QStringLiteral("Week \"End\" 100%");
  // In the list of tasks a quote inside a quoted name is doubled. The plain name is what the
  // launcher gets and what the program must receive in the end.
  TResult r = run(QStringLiteral("\"Week \"\"End\"\" 100%\""), QString(), QStringLiteral("/hide /logmode:1"), 0,
                  [](TDesktopIconDialog &d) {
                    bvtest::ClickBox(d.rbHibernate);
                    bvtest::ClickBox(d.cbRunAs);
                    d.OKBtn->click();
                  });
  ASSERT_TRUE(r.Ok);
  const QString workDir = bvtest::newTempDir(QStringLiteral("job dir"));
  ASSERT_EQ(CreateDesktopShortcut(r.Shortcut, bvtest::BorvaneStandIn::program(), {schedule}, r.Options,
                                  {QStringLiteral("/interactive")}, workDir, r.Description, r.RunAs == 1),
            0);
  const QString file = DesktopShortcutFile(r.Shortcut);
  EXPECT_TRUE(file.startsWith(GetDesktopFolder() + u'/'));
  const bvtest::RunResult valid = bvtest::run(QStringLiteral("desktop-file-validate"), {file});
  EXPECT_EQ(valid.exitCode, 0) << valid.out.toStdString() << valid.err.toStdString();
  // The validator can print hints and still exit with 0, so its output has to be empty as well.
  EXPECT_TRUE(valid.out.trimmed().isEmpty()) << valid.out.toStdString();
  EXPECT_TRUE(bvtest::readFile(file).contains("X-Borvane-RunAsAdmin=true"));

  const bvtest::RunResult launched = bvtest::run(QStringLiteral("gio"), {QStringLiteral("launch"), file});
  ASSERT_EQ(launched.exitCode, 0) << launched.err.toStdString();
  // The launcher command does not wait for the program it starts, so the call is awaited before it
  // is read.
  ASSERT_TRUE(standIn.waitForCalls(1, true));
  const auto call = standIn.calls().at(0);
  // The name arrives as one argument without its quoting, followed by the dialog's options one by
  // one and then the extra argument. Hibernate is written as "/suspend:hibernate", not as an
  // "/end" value.
  EXPECT_EQ(call.args, (QStringList{schedule, QStringLiteral("/prompt:delay"), QStringLiteral("/hide"),
                                    QStringLiteral("/suspend:hibernate"), QStringLiteral("/logmode:1"),
                                    QStringLiteral("/interactive")}));
  EXPECT_EQ(call.workDir, workDir);

  // A slash cannot be part of a file name, so the launcher is refused with a negative result.
  EXPECT_LT(CreateDesktopShortcut(QStringLiteral("a/b"), bvtest::BorvaneStandIn::program(), {}, QString(), {},
                                  QString(), QString(), false),
            0);
}

}  // namespace
