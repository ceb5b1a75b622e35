// Mailkeep: backs up a Thunderbird profile through the suite's main backup
// program. Started with a profile name and "force" (by a scheduled task or a
// desktop shortcut) it does its whole job without showing a window and ends.
#include "BuConsts.h"
#include "platform/IniPath.h"
#include "ui/forms/BvApplication.h"
#include "GnuGetText.h"
#include "ui/look/IconSets.h"
#include "suite/LangUtils.h"
#include "MailkeepRun.h"
#include "suite/PlaceHolders.h"
#include "ui/forms/ShowMessageDlg.h"

#include <QApplication>

BV_PROGRAM_VERSION_INFO("Mailkeep", "Backup and restore Thunderbird mail data");

namespace {


// The message dialog of the suite at its default position.
void WireDialogs(TMailkeep &Mailkeep) {
  Mailkeep.Ui.ShowError = [](const QString &Text) { ErrorDialog(Text); };
  Mailkeep.Ui.AskRetry = [](const QString &Text) { return ConfirmRetryDialog(Text); };
}

int Run(QApplication &App) {
  // The language setting file lies in the suite's settings folder; a
  // relative IniPath is taken below the application-data folder.
  InitLanguage(GetIniPath(BvSettingsSubDir), BvCfgFileName, {QString::fromLatin1(UnitsDomain)});
  InitLocaleFormats(CurrentLcid);
  LoadZipImages(QStringLiteral("images"), {QStringLiteral("dialogs")});

  // What the main window's creation does besides building its controls:
  // folders, profiles, settings file and command line.
  TMailkeep mailkeep;
  WireDialogs(mailkeep);
  mailkeep.Create(App.arguments().mid(1));
  if (mailkeep.CheckForce()) return mailkeep.ExitCode;

  // The window of an interactive run is not part of this program yet.
  InfoDialog(BvTr("Mailkeep runs unattended only: start it with the name of a Thunderbird profile "
                  "and the option /force."));
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  int exitCode = 0;
  const int result = RunSuiteProgram(argc, argv, [&exitCode](QApplication &App) { exitCode = Run(App); });
  return result != 0 ? result : exitCode;
}
