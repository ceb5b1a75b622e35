// BvStarter: runs groups of backup tasks with the suite's main backup program
// under another account. Started with group names and "force" (by a scheduled
// task or a desktop shortcut) it does its whole job without showing its
// window: the groups, its run log, the error report, the lock screen and the
// end action; its exit code tells how it went (suite/RunExit.h). Otherwise its
// window edits and starts the groups.
#include "BuConsts.h"
#include "GnuGetText.h"
#include "platform/Display.h"
#include "platform/IniPath.h"
#include "platform/StopSignals.h"
#include "starter/ui/StarterMain.h"
#include "suite/LangUtils.h"
#include "suite/PlaceHolders.h"
#include "suite/RunExit.h"
#include "ui/forms/BvApplication.h"
#include "ui/forms/ShowMessageDlg.h"
#include "ui/forms/WinUtils.h"
#include "ui/look/IconSets.h"

#include <QApplication>

BV_PROGRAM_VERSION_INFO("BvStarter", "Start Borvane under different user account");

namespace {

int Run(QApplication &App) {
  // The language setting file lies in the suite's settings folder; a
  // relative IniPath is taken below the application-data folder.
  InitLanguage(GetIniPath(BvSettingsSubDir), BvCfgFileName, {QString::fromLatin1(UnitsDomain)});
  InitLocaleFormats(CurrentLcid);
  LoadZipImages(QStringLiteral("images"), {QStringLiteral("dialogs")});

  TMainForm form(App.arguments().mid(1));
  SetMainForm(&form);
  int exitCode = reDone;
  // A stop while the program started ends it before anything runs. Later an
  // unattended run that is stopped (the task runner's time limit, Ctrl-C, a
  // closed terminal) ends as a cancelled one: with its log, without its end
  // action. The window keeps the default actions.
  if (form.Run().Force ? StoppedAtStart() : StoppedBeforeWindow()) {
    SetMainForm(nullptr);
    return reCancelled;
  }
  if (form.CheckForce()) {
    exitCode = form.Run().ExitCode;
  } else {
    // A window that nobody can see would wait for ever.
    if (!HasGraphicalDisplay()) {
      ErrorDialog(BvTr("BvStarter needs a display for its window. To run backup groups unattended, start it "
                       "with the names of the groups and the option /force."));
      SetMainForm(nullptr);
      return reNoDisplay;
    }
    // A session manager asks before the session ends: the groups are kept.
    QObject::connect(&App, &QGuiApplication::commitDataRequest, &form, [&form] {
      form.StoreGroup();
      form.SaveToIni();
    });
    form.show();
    App.exec();
  }
  SetMainForm(nullptr);
  return exitCode;
}

}  // namespace

// Stop signals are held back from the program's first code on (before its
// libraries start up) and caught from the first line of main: a stop that
// comes while the program starts is never lost.
BV_HOLD_STOP_SIGNALS_FROM_START

int main(int argc, char **argv) {
  // A stop held back until now is taken here.
  CatchStopSignals();
  // An error that escapes the program is no finished run.
  int exitCode = reFailed;
  RunSuiteProgram(argc, argv, [&exitCode](QApplication &App) { exitCode = Run(App); });
  return exitCode;
}
