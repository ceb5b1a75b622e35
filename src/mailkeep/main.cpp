// Mailkeep: backs up and restores a Thunderbird profile through the suite's
// main backup program. Started with a profile name and "force" (by a scheduled
// task or a desktop shortcut) it does its whole job without a window and ends;
// otherwise it shows its window.
#include "BuConsts.h"
#include "GnuGetText.h"
#include "MailkeepRun.h"
#include "mailkeep/ui/TbMain.h"
#include "platform/Display.h"
#include "platform/IniPath.h"
#include "platform/StopSignals.h"
#include "suite/LangUtils.h"
#include "suite/PlaceHolders.h"
#include "suite/RunExit.h"
#include "suite/TaskLogs.h"
#include "ui/folders/ShellDirDlg.h"
#include "ui/forms/BvApplication.h"
#include "ui/forms/ShowMessageDlg.h"
#include "ui/forms/WinUtils.h"
#include "ui/look/IconSets.h"

#include <QApplication>

#include <memory>

BV_PROGRAM_VERSION_INFO("Mailkeep", "Backup and restore Thunderbird mail data");

namespace {

// The message dialog of the suite at its default position.
void WireDialogs(TMailkeep &Mailkeep) {
  Mailkeep.Ui.ShowError = [](const QString &Text) { ErrorDialog(Text); };
  Mailkeep.Ui.AskRetry = [](const QString &Text) { return ConfirmRetryDialog(Text); };
}

int Run(QApplication &App) {
  const QStringList args = App.arguments().mid(1);
  // The language setting file lies in the suite's settings folder; a
  // relative IniPath is taken below the application-data folder.
  InitLanguage(GetIniPath(BvSettingsSubDir), BvCfgFileName, {QString::fromLatin1(UnitsDomain)});
  InitLocaleFormats(CurrentLcid);
  LoadZipImages(QStringLiteral("images"), {QStringLiteral("dialogs"), QStringLiteral("default")}, args);

  // What the main window's creation does besides building its controls:
  // folders, profiles, settings file and command line.
  auto mailkeep = std::make_unique<TMailkeep>();
  WireDialogs(*mailkeep);
  mailkeep->Create(args);
  // A stop while the program started ends it before anything runs. Later an
  // unattended run that is stopped (the task runner's time limit, Ctrl-C, a
  // closed terminal) ends as a cancelled one, without its end action. The
  // window keeps the default actions.
  if (mailkeep->Force ? StoppedAtStart() : StoppedBeforeWindow()) return reCancelled;
  if (mailkeep->CheckForce()) return mailkeep->ExitCode;

  // A window that nobody can see would wait for ever.
  if (!HasGraphicalDisplay()) {
    ErrorDialog(BvTr("Mailkeep needs a display for its window. To back up unattended, start it with the name "
                     "of a Thunderbird profile and the option /force."));
    return reNoDisplay;
  }
  VolumePathUi().AskRetry = [](const QString &Text) { return ConfirmRetryDialog(Text); };
  VolumePathUi().ShowError = [](const QString &Text) { ErrorDialog(Text); };
  TMainForm form(std::move(mailkeep));
  SetMainForm(&form);
  QObject::connect(&form, &TMainForm::Closed, &App, [&App] { App.exit(0); }, Qt::QueuedConnection);
  form.show();
  App.exec();
  SetMainForm(nullptr);
  FreeShellDirDialog();
  return 0;
}

}  // namespace

// Stop signals are held back from the program's first code on (before its
// libraries start up) and caught from the first line of main: a stop that
// comes while the program starts is never lost.
BV_HOLD_STOP_SIGNALS_FROM_START

int main(int argc, char **argv) {
  // A stop held back until now is taken here.
  CatchStopSignals();
  // Stays when an error ends the program before Run does.
  int exitCode = reFailed;
  const int result = RunSuiteProgram(argc, argv, [&exitCode](QApplication &App) { exitCode = Run(App); });
  return result != 0 ? result : exitCode;
}
