// Pocketsafe: backs up folders of phones, cameras and media players. Started
// with a task file and "force" (by a desktop shortcut or a schedule) it runs
// the task from the task file alone, never from the window's controls; with
// "close", or without a display, before any window exists, ending afterwards
// with an exit code that tells how the run went; otherwise in view of its
// window, which stays open with the run's log.
#include "BuConsts.h"
#include "GnuGetText.h"
#include "platform/IniPath.h"
#include "platform/StopSignals.h"
#include "pocketsafe/DeviceSession.h"
#include "pocketsafe/DeviceTaskRun.h"
#include "pocketsafe/PocketsafeCommandLine.h"
#include "pocketsafe/PocketsafeSettings.h"
#include "pocketsafe/devices/PortableDeviceUtils.h"
#include "pocketsafe/ui/DeviceMain.h"
#include "suite/BvUtils.h"
#include "suite/LangUtils.h"
#include "suite/PlaceHolders.h"
#include "suite/RunExit.h"
#include "ui/folders/ShellDirDlg.h"
#include "ui/forms/BvApplication.h"
#include "ui/forms/ShowMessageDlg.h"
#include "ui/forms/WinUtils.h"
#include "ui/look/IconSets.h"

#include <QApplication>
#include <QSocketNotifier>

#include <memory>

#ifdef BV_TEST_SEAMS
#include "pocketsafe/DeviceBackupRun.h"

#include <csignal>
#endif

BV_PROGRAM_VERSION_INFO("Pocketsafe", "Backup files from a portable device");

namespace {

// The header of a run log that the run ends the program with: the program
// and its version.
constexpr int HeaderVersionParts = 4;

// Nobody could close a window without a display: there a forced run ends the
// program, as it does with "close".
bool ForcedRunEnds(const TPocketsafeCommandLine &Cmd) { return Cmd.Close || HeadlessMessages(); }

// The task of the command line, from its file alone. A person is asked to
// plug the device in; a run without one does not wait.
TUnattendedResult RunForcedTask(const TPocketsafeCommandLine &Cmd, TDeviceSession &Session) {
  const QString header = Cmd.Close ? GetProgramTitle(HeaderVersionParts) : QString();
  return RunDeviceTaskFile(Session, Cmd.TaskName, header, [](const QString &Question) {
    return ConfirmDialogAt(CenterOnScreen, Question, HeadlessMessages() ? mbNo : mbYes);
  });
}

#ifdef BV_TEST_SEAMS
// Test seams of the test build: BV_TEST_POCKETSAFE_FOLDER_WAIT_MS shortens the
// wait for a destination folder that another run holds; with
// BV_TEST_POCKETSAFE_STOP_AT holding "names" and/or "wait" the program stops
// itself (SIGSTOP, for the test to continue it) just before it writes a
// record of names, or as it begins to wait for a folder.
void InstallRunSeams() {
  bool ok = false;
  const int waitMs = qEnvironmentVariableIntValue("BV_TEST_POCKETSAFE_FOLDER_WAIT_MS", &ok);
  if (ok && waitMs >= 0) TDeviceBackupRun::FolderWaitMs() = waitMs;
  const QStringList words = qEnvironmentVariable("BV_TEST_POCKETSAFE_STOP_AT").split(u' ', Qt::SkipEmptyParts);
  const bool atNames = words.contains(QLatin1String("names"));
  const bool atWait = words.contains(QLatin1String("wait"));
  if (!atNames && !atWait) return;
  TDeviceBackupRun::StageHook() = [atNames, atWait](TDeviceBackupRun::TRunStage Stage) {
    if ((Stage == TDeviceBackupRun::rsNames && atNames) || (Stage == TDeviceBackupRun::rsWait && atWait))
      ::raise(SIGSTOP);
  };
}
#endif

int Run(QApplication &App) {
#ifdef BV_TEST_SEAMS
  InstallRunSeams();
#endif
  const QStringList args = App.arguments().mid(1);
  // The language setting file lies in the suite's settings folder; a
  // relative IniPath is taken below the application-data folder.
  InitLanguage(GetIniPath(BvSettingsSubDir), BvCfgFileName, {QString::fromLatin1(UnitsDomain)});
  InitLocaleFormats(CurrentLcid);
  LoadZipImages(QStringLiteral("images"),
                {QStringLiteral("content"), QStringLiteral("dialogs"), QStringLiteral("default")}, args);

  // What the window's creation does besides its controls: the version
  // record, folders, the settings file's place, the command line.
  const TPocketsafeStart start = InitPocketsafeStart();
  const TPocketsafeCommandLine cmd = ParsePocketsafeCommandLine(args, start.TaskFolder);
  int exitCode = urDone;
  std::unique_ptr<TDeviceSession> session;
  // A stop while the program started ends it before anything runs. Later a
  // stop from outside (the task runner's time limit, Ctrl-C, a closed
  // terminal) ends an unattended run as a cancel does, with its log; the
  // window alone keeps the default actions.
  if (cmd.Force ? StoppedAtStart() : StoppedBeforeWindow()) return urCancelled;
  if (!cmd.Error.isEmpty()) {
    // Nobody watches the run: what it would pass over is refused first.
    ErrorDialog(cmd.Error);
    return urNotRun;
  }
  if (cmd.Force && ForcedRunEnds(cmd)) {
    // Before any window exists: nothing of the window decides or changes.
    session = std::make_unique<TDeviceSession>(std::make_unique<TPortableDeviceManager>(start.IniName));
    const TUnattendedResult result = RunForcedTask(cmd, *session);
    ReportDeviceTaskRun(*session, result, cmd.TaskName.isEmpty() ? QString() : RunLogFileName(IniDir, cmd.TaskName));
    return result;
  }
  if (!cmd.Force && HeadlessMessages()) {
    // Without a display nobody could use or close the window.
    ErrorDialog(BvTr("Pocketsafe needs a display for its window. To back up unattended, start it with the name "
                     "of a backup task and the option /force."));
    return reNoDisplay;
  }

  TMainForm form(args, std::move(session));
  if (cmd.Force) {
    // With a display the run is not hidden for its whole length: the window
    // shows its log and progress, and can pause or cancel it.
    form.ForcedRun = [&form, &cmd, &exitCode] { exitCode = RunForcedTask(cmd, form.Session()); };
  }
  SetMainForm(&form);
  QObject::connect(&form, &TMainForm::Closed, &App, [&App] { App.exit(0); }, Qt::QueuedConnection);
  // In view of the window a stop closes it: a run in progress is cancelled first.
  std::unique_ptr<QSocketNotifier> stop;
  if (cmd.Force && StopSignalFd() >= 0) {
    stop = std::make_unique<QSocketNotifier>(StopSignalFd(), QSocketNotifier::Read);
    QObject::connect(stop.get(), &QSocketNotifier::activated, &form, [&stop, &form, &exitCode] {
      stop->setEnabled(false);
      // Stopped before its run began: the task was not done.
      if (form.ForcedRun) exitCode = urCancelled;
      form.close();
    });
  }
  form.show();
  App.exec();
  SetMainForm(nullptr);
  // The folder chooser keeps no settings of its own: nothing to save.
  FreeShellDirDialog();
  // After a run with "force" the window only showed it: the run's result stands.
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
  // An error that escapes the program is no finished backup.
  int exitCode = urNotRun;
  RunSuiteProgram(argc, argv, [&exitCode](QApplication &App) { exitCode = Run(App); });
  return exitCode;
}
