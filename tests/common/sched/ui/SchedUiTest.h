#pragma once
// What the tests of the wizard, its dialogs and the task list share: a task
// store, stand-ins for systemctl, crontab and loginctl (SchedFixture.h), the
// dialogs shown although no display is there, the suite's clock fixed at the
// current minute, and the running program taken to be the Borvane stand-in,
// so that a task the wizard makes starts the stand-in when the runner runs it.
#include "BorvaneStandIn.h"
#include "DialogDriver.h"
#include "FocusChain.h"
#include "SchedFixture.h"

#include "Clock.h"
#include "ProgramIdentity.h"
#include "sched/WinTask.h"
#include "sched/TaskStore.h"
#include "sched/ui/TaskSchedDlg.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMap>
#include <QTest>

namespace bvtest {

// Clicks a check box or radio button where a user would: on its box, which a
// click in the middle of a wide button misses.
inline void ClickBox(QAbstractButton *Button) {
  const int h = Button->height() / 2;
  QTest::mouseClick(Button, Qt::LeftButton, Qt::NoModifier, QPoint(h, h));
}

// Presses Alt and a letter in a window, as a user reaching a control by its
// underlined letter. A button so pressed clicks itself a moment later: Done
// tells when its effect is there (false: it never came).
inline bool PressMnemonic(QWidget *Window, char Letter, const std::function<bool()> &Done = {}) {
  // A dialog that was open over the window gave the activation back to it.
  if (!Window->isActiveWindow()) {
    Window->activateWindow();
    if (!QTest::qWaitForWindowActive(Window, bvtest::kWaitGuardMs)) return false;
  }
  QTest::keyClick(Window, Qt::Key(Qt::Key_A + (QChar::fromLatin1(Letter).toUpper().unicode() - 'A')), Qt::AltModifier);
  return !Done || QTest::qWaitFor(Done, bvtest::kWaitGuardMs);
}

// Captions whose letter another control shown in the window answers to as
// well (Alt+letter then only moves between them): every button, also the
// unchecked ones of a radio group, which are no tab stops, and every label
// of a field.
inline QStringList SharedMnemonics(QWidget *Window) {
  QMap<QChar, QStringList> byKey;
  const auto add = [&](const QString &Caption) {
    const QChar key = MnemonicKey(Caption);
    if (!key.isNull()) byKey[key] << Caption;
  };
  for (QAbstractButton *b : Window->findChildren<QAbstractButton *>())
    if (b->isVisibleTo(Window)) add(b->text());
  for (QLabel *l : Window->findChildren<QLabel *>())
    if (l->buddy() && l->isVisibleTo(Window)) add(l->text());
  QStringList shared;
  for (const QStringList &captions : byKey)
    if (captions.size() > 1) shared << captions.join(QStringLiteral(" = "));
  return shared;
}

class SchedUiTest : public SchedFixture {
 protected:
  std::unique_ptr<TWinTaskScheduler> Sched;
  BorvaneStandIn StandIn;
  ScopedValue<QString> Program{PrgFileName, BorvaneStandIn::program()};
  // The minute the tests start in; the suite's clock stays there.
  QDateTime Now;

  void SetUp() override {
    SchedFixture::SetUp();
    SetHeadlessMessages(hmOff);
    ClearMessageAnswers();
    TakeMessageLog();
    const QDateTime t = QDateTime::currentDateTime();
    Now = QDateTime(t.date(), QTime(t.time().hour(), t.time().minute()));
    Clock::SetNow(Now);
    ASSERT_EQ(ConnectTaskScheduler(Sched), 0);
    ASSERT_NE(Sched->TaskFolder(), nullptr);
  }
  void TearDown() override {
    Clock::Reset();
    ClearMessageAnswers();
    TakeMessageLog();
    SetHeadlessMessages(hmAuto);
    SchedFixture::TearDown();
  }
  TWinTaskFolder &Folder() { return *Sched->TaskFolder(); }

  // Runs the wizard on the connection; Action works its form while it is shown.
  int RunWizard(int AIndex, TBvAction Kind, const QString &Path, const QString &Task, const QString &Options,
                const std::function<void(TTaskScheduleDialog &)> &Action, int *TaskNr = nullptr,
                int *TrgNr = nullptr, int TrgIndex = 0) {
    TTaskScheduleDialog wizard;
    wizard.InitTaskScheduler(Sched.get());
    TDialogDriver<TTaskScheduleDialog> drive([&](TTaskScheduleDialog &w) {
      w.activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(&w, bvtest::kWaitGuardMs));
      Action(w);
    });
    int taskNr = -5, trgNr = -5;
    const int result = wizard.Execute(AIndex, TrgIndex, Kind, Path, Task, Options, taskNr, trgNr, false);
    if (TaskNr) *TaskNr = taskNr;
    if (TrgNr) *TrgNr = trgNr;
    return result;
  }

  // The task file of a registered task, as stored.
  QByteArray TaskBytes(const QString &Name) {
    Folder().Refresh();
    const int i = Folder().IndexOfTask(Name);
    return i < 0 ? QByteArray() : readFile(Folder().Tasks(i).File());
  }
  // A value of the task file read by xmllint (namespaces ignored).
  static QString XPath(const QString &File, const QString &Path) {
    const RunResult r = run(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), Path, File});
    return QString::fromUtf8(r.out).trimmed();
  }
  static QString Element(const QString &File, const QString &Name) {
    return XPath(File, QStringLiteral("string(//*[local-name()='%1'])").arg(Name));
  }
};

}  // namespace bvtest
