// BvPlaner: alternating full, differential and incremental backups. Started
// with the name of a schedule (by a scheduled task or a desktop shortcut that
// it made itself) it runs that schedule's next step without a window and
// ends; started without one it shows its window, in which the schedules are
// edited and their scheduled tasks and shortcuts are made.
#include "BuConsts.h"
#include "GnuGetText.h"
#include "planer/PlanerOptions.h"
#include "planer/PlanerProgram.h"
#include "planer/ui/BvPlanerMain.h"
#include "planer/ui/PlanerReports.h"
#include "platform/EventLog.h"
#include "platform/IniPath.h"
#include "platform/LogonType.h"
#include "platform/SessionEnd.h"
#include "platform/StopSignals.h"
#include "platform/SysLog.h"
#include "suite/LangUtils.h"
#include "suite/PlaceHolders.h"
#include "suite/RunExit.h"
#include "ui/forms/BvApplication.h"
#include "ui/forms/ShowMessageDlg.h"
#include "ui/forms/WinUtils.h"
#include "ui/look/IconSets.h"

#include <QApplication>

BV_PROGRAM_VERSION_INFO("BvPlaner", "Configure backup schedules");

namespace {

int Run(QApplication &App) {
  const QStringList args = App.arguments().mid(1);
  // The language setting file lies in the suite's settings folder; a
  // relative IniPath is taken below the application-data folder.
  InitLanguage(GetIniPath(BvSettingsSubDir), BvCfgFileName, {QString::fromLatin1(UnitsDomain)});
  InitLocaleFormats(CurrentLcid);
  LoadZipImages(QStringLiteral("images"), {QStringLiteral("dialogs"), QStringLiteral("default")}, args);

  // What a batch run answers by itself goes to standard error and to the
  // system log, where its other reports go, in the same form.
  if (IsBatchSession()) {
    SetHeadlessMessageHook([](const TMessageRequest &M) {
      const bool error = M.Type == mdtError || M.Type == mdtConfirmError;
      SyslogWrite(sfUser, error ? ssError : ssInfo, BvEventSource, EventMessageText(M.Message));
    });
  }
  TPlanerReporter reporter;
  TPlanerProgram planer(&reporter);
  planer.Create(args);
  // A schedule named on the command line runs without a window; stopped (the
  // task runner's time limit, Ctrl-C, a closed terminal), it ends as a
  // cancelled run and leaves the rotation as it was. A stop while the program
  // started ends it before anything runs.
  const bool named = !planer.Runner.SchedName.isEmpty();
  if (named ? StoppedAtStart() : StoppedBeforeWindow(true)) return reCancelled;
  if (named) {
    // Nobody watches the run: an option it could take for either of two is
    // refused before anything runs.
    const QString refused = RefusedPlanerOption(args);
    if (!refused.isEmpty()) {
      reporter.ErrorBox(refused);
      return reNotRun;
    }
  }
  if (planer.CheckSchedule()) return planer.ExitCode();
  // The window handles the end of the session on its own (SIGTERM stays
  // caught for it).
  if (named && StoppedBeforeWindow(true)) return reCancelled;

  THauptForm form(planer);
  SetMainForm(&form);
  QObject::connect(&form, &THauptForm::Closed, &App, [&App] { App.exit(0); }, Qt::QueuedConnection);
  // The session ends: the settings are written as on closing the window.
  CatchSessionEnd(&form, [&form] { form.close(); });
  QObject::connect(&App, &QGuiApplication::commitDataRequest, &form, [&form] { form.WriteSettings(); });
  form.show();
  App.exec();
  ReleaseSessionEnd();
  SetMainForm(nullptr);
  return planer.ExitCode();
}

}  // namespace

// Stop signals are held back from the program's first code on (before its
// libraries start up) and caught from the first line of main: a stop that
// comes while the program starts is never lost.
BV_HOLD_STOP_SIGNALS_FROM_START

int main(int argc, char **argv) {
  // A stop held back until now is taken here.
  CatchStopSignals();
  // An error that escapes the program is no step started.
  int exitCode = reNotRun;
  RunSuiteProgram(argc, argv, [&exitCode](QApplication &App) { exitCode = Run(App); });
  return exitCode;
}
