// Pocketsafe: backs up folders of phones, cameras and media players. Started
// with a task file and "force" (by a desktop shortcut or a schedule) it runs
// the task as soon as its window is up; with "close", or without a display,
// it ends afterwards, its exit code telling how the run went.
#include "BuConsts.h"
#include "GnuGetText.h"
#include "platform/IniPath.h"
#include "pocketsafe/DeviceSession.h"
#include "pocketsafe/devices/PortableDeviceUtils.h"
#include "pocketsafe/ui/DeviceMain.h"
#include "suite/LangUtils.h"
#include "suite/PlaceHolders.h"
#include "ui/folders/ShellDirDlg.h"
#include "ui/forms/BvApplication.h"
#include "ui/forms/ShowMessageDlg.h"
#include "ui/forms/WinUtils.h"
#include "ui/look/IconSets.h"

#include <QApplication>

BV_PROGRAM_VERSION_INFO("Pocketsafe", "Backup files from a portable device");

namespace {

int Run(QApplication &App) {
  const QStringList args = App.arguments().mid(1);
  // The language setting file lies in the suite's settings folder; a
  // relative IniPath is taken below the application-data folder.
  InitLanguage(GetIniPath(BvSettingsSubDir), BvCfgFileName, {QString::fromLatin1(UnitsDomain)});
  InitLocaleFormats(CurrentLcid);
  LoadZipImages(QStringLiteral("images"),
                {QStringLiteral("content"), QStringLiteral("dialogs"), QStringLiteral("default")}, args);

  TMainForm form(args);
  // Without a display nobody could use or close the window: only a task run
  // with "force" has anything to do there.
  if (!form.ForceTask && HeadlessMessages()) {
    ErrorDialog(BvTr("Pocketsafe needs a display for its window. To back up unattended, start it with the name "
                     "of a backup task and the option /force."));
    return urNotRun;
  }
  SetMainForm(&form);
  QObject::connect(&form, &TMainForm::Closed, &App, [&App] { App.exit(0); }, Qt::QueuedConnection);
  form.show();
  App.exec();
  SetMainForm(nullptr);
  // The folder chooser keeps no settings of its own: nothing to save.
  FreeShellDirDialog();
  return form.ExitCode;
}

}  // namespace

int main(int argc, char **argv) {
  // An error that escapes the program is no finished backup.
  int exitCode = urNotRun;
  RunSuiteProgram(argc, argv, [&exitCode](QApplication &App) { exitCode = Run(App); });
  return exitCode;
}
