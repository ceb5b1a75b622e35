// The main window: its creation, showing and closing, the settings file, and
// the window's own helpers (information, hints, help). The controls are built
// in BvPlanerMainControls.cpp, the schedule editor is BvPlanerMainEdit.cpp,
// scheduled tasks and shortcuts BvPlanerMainTasks.cpp.
#include "BvPlanerMain.h"

#include "BuConsts.h"
#include "Exceptions.h"
#include "GnuGetText.h"
#include "IniFileUtils.h"
#include "ProgramIdentity.h"
#include "StringUtils.h"
#include "VersionInfo.h"
#include "sched/WinTask.h"
#include "sched/ui/TaskSchedDlg.h"
#include "suite/BvUtils.h"
#include "ui/controls/KxButtons.h"
#include "ui/forms/BvUtilsUi.h"
#include "ui/forms/ShowMessageDlg.h"
#include "ui/forms/WinUtils.h"
#include "ui/forms/WindowPlace.h"
#include "ui/look/StyleUtils.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScreen>

namespace {

const QString ProgramName = QStringLiteral("BvPlaner");
const QString HelpTopic = QStringLiteral("bv-planer.html");
// The size the window is laid out for, in 96-dpi pixels.
const QSize DesignSize(760, 560);

// A label's text as it reads: without the "&" that marks its mnemonic.
QString ShownText(const QString &Label) {
  QString out = Label;
  out.replace(QRegularExpression(QStringLiteral("&(.)")), QStringLiteral("\\1"));
  return out;
}

}  // namespace

THauptForm::THauptForm(TPlanerProgram &Program, QWidget *parent) : QWidget(parent), FProgram(Program) {
  setObjectName(QStringLiteral("HauptForm"));
  ChooseFile = [this](const QString &Dir, const QString &Title, const QString &Filter) {
    return QFileDialog::getOpenFileName(this, Title, Dir, FileDialogFilters(Filter).join(QStringLiteral(";;")));
  };
  // Before the controls: their state asks whether it has a connection.
  Wizard = new TTaskScheduleDialog(this);
  BuildControls();
  FormCreate();
}

THauptForm::~THauptForm() = default;

QString THauptForm::Caption() const {
  return BvTr("Configure backup schedules") + GetBitnessText() + QStringLiteral(" (") +
         GetProgramVersionText(3, QStringLiteral("0.0.0.0")) + QLatin1Char(')');
}

void THauptForm::FormCreate() {
  QString title;
  GetProgramInfo(ProgramName, QStringLiteral(BV_VERSION), QString(), 3, title, ProgVersDate);
  ProgVersName = title;
  setWindowTitle(Caption());
  resize(minimumSizeHint().expandedTo(DesignSize));

  if (FProgram.HavePosition) RestoreWindowPlace(this, QPoint(FProgram.Left, FProgram.Top));

  TaskSchedStatus = ConnectTaskScheduler(TaskScheduler);

  InitStyleNames(QString::fromLatin1(DarkStyleNameWin10));
  if (FProgram.UseDarkMode)
    SetDarkMode(true);
  else if (!CfgFileName.isEmpty() &&
           ReadBoolFromIni(CfgFileName, QStringLiteral("Config"), QStringLiteral("DarkMode"), false))
    ApplySystemDarkMode();

  ClearEditor();
}

// ---------------------------------------------------------------------------
// Showing and closing

void THauptForm::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  if (!FFirstShow) return;
  FFirstShow = false;
  // After the window is on the screen, so that a message has its parent.
  QMetaObject::invokeMethod(this, &THauptForm::FormShow, Qt::QueuedConnection);
}

void THauptForm::FormShow() {
  if (TaskSchedStatus < 0) {
    ErrorDialog(ProgramName + GetBitnessText() + QStringLiteral(" (") +
                GetProgramVersionText(3, QStringLiteral("0.0.0.0")) + QStringLiteral(")\r\n") +
                GetTaskSchedulerErrorText(TaskSchedStatus));
    close();
    return;
  }
  Wizard->InitTaskScheduler(TaskScheduler.get());
  UpdateButtons();
  ReadActiveTasks();
  FillList(0);
}

void THauptForm::closeEvent(QCloseEvent *event) {
  WriteSettings();
  event->accept();
  Q_EMIT Closed();
}

bool THauptForm::WriteSettings() {
  try {
    FProgram.WriteSettings(WindowPlace(this).y(), WindowPlace(this).x());
  } catch (const EBvError &e) {
    ErrorDialog(e.Message());
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// The window's helpers

void THauptForm::ShowInfo() {
  const QString text = GetAboutText(FProgram.Runner.BvPath, BvTr("Configure backup schedules"), 3);
  InfoDialogAt(GetControlTopLeft(laMode), ProgVersName + QLatin1Char('|') + text);
}

void THauptForm::ShowHelpPage() { ShowHelp(HelpTopic); }

void THauptForm::ShowHint() {
  QWidget *w = focusWidget();
  if (!w) return;
  QString hint = w->toolTip();
  // A labelled edit says at least what its label says.
  if (hint.isEmpty() && qobject_cast<QLineEdit *>(w)) {
    for (QLabel *l : findChildren<QLabel *>())
      if (l->buddy() == w) hint = ShownText(l->text());
  }
  if (!hint.isEmpty()) ShowTypedMessage(hint, mdtCustom);
}
