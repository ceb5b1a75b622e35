// BvWatchdog: watches the source folders of backup tasks and copies what
// changed at its interval. Started on logon with "hide" and "force" it goes
// straight to the notification area; a second start hands its request to the
// running one over the user's local socket and ends.
#include "BuConsts.h"
#include "platform/IniPath.h"
#include "platform/SessionEnd.h"
#include "ui/forms/BvApplication.h"
#include "watchdog/ui/DirectMain.h"
#include "ForceRequest.h"
#include "GnuGetText.h"
#include "ui/look/IconSets.h"
#include "suite/LangUtils.h"
#include "suite/PlaceHolders.h"
#include "watchdog/ui/SelectListItemDlg.h"
#include "watchdog/ui/ShowFilter.h"
#include "watchdog/ui/ShowHint.h"
#include "StringUtils.h"
#include "ui/forms/WinUtils.h"
#ifdef BV_TEST_SEAMS
#include "watchdog/BackupThread.h"

#include <atomic>
#include <csignal>
#endif

#include <QApplication>

#include <cstdio>

BV_PROGRAM_VERSION_INFO("BvWatchdog", "File change monitoring with direct backup");

namespace {

// "force" among the options of the command line.
bool HasForceOption(const QStringList &Args) {
  for (const QString &arg : Args) {
    QString word;
    if (IsOptionArgument(arg, &word) && MatchesOption(word, QStringLiteral("force"))) return true;
  }
  return false;
}

#ifdef BV_TEST_SEAMS
// Test seam of the test build: with BV_TEST_WATCHDOG_KILL_AT set to "placed N"
// (or "rename N") the program ends itself with SIGKILL right after the N-th
// copy went into place (or the N-th rename of a version rotation), as a crash
// or a power cut at that moment would end it.
void InstallKillSeam() {
  const QStringList words = qEnvironmentVariable("BV_TEST_WATCHDOG_KILL_AT").split(u' ', Qt::SkipEmptyParts);
  if (words.size() != 2) return;
  const int at = words[1].toInt();
  static std::atomic<int> count{0};
  if (words[0] == QLatin1String("placed")) {
    TBackupThread::BatchHook() = [at](TBackupThread::TBatchStage Stage, int) {
      if (Stage == TBackupThread::bsPlaced && ++count == at) ::raise(SIGKILL);
    };
  } else if (words[0] == QLatin1String("rename")) {
    TBackupThread::RenameHook() = [at, plain = TBackupThread::RenameHook()](const QByteArray &From,
                                                                          const QByteArray &To) {
      const int result = plain(From, To);
      if (++count == at) ::raise(SIGKILL);
      return result;
    };
  }
}
#endif

void Run(QApplication &App) {
#ifdef BV_TEST_SEAMS
  InstallKillSeam();
#endif
  const QStringList args = App.arguments().mid(1);
  // From the start: a session that ends while the program starts up still
  // gets its settings written.
  QObject sessionContext;
  bool sessionEnded = false;
  CatchSessionEnd(&sessionContext, [&App, &sessionEnded] {
    sessionEnded = true;
    // Not quit(): that closes the windows first, and a window that goes to
    // the notification area (or stays, where there is none) refuses.
    App.exit(0);
  });

  // One BvWatchdog per user: a second start hands over what it was asked
  // for ("force": an immediate backup; else: show the window) and ends.
  TForceRequestServer server;
  switch (server.Listen()) {
    case TForceRequestServer::lrRunning: {
      QString error;
      const TForceRequest request = HasForceOption(args) ? frForce : frShow;
      if (!SendForceRequest(request, 5000, QString(), &error))
        std::fprintf(stderr, "BvWatchdog: the running instance did not take the request: %s\n", qPrintable(error));
      return;
    }
    case TForceRequestServer::lrFailed:
      // Requests of other programs cannot reach this instance; it works on.
      std::fprintf(stderr, "BvWatchdog: %s\n", qPrintable(server.ErrorText()));
      break;
    case TForceRequestServer::lrListening:
      break;
  }

  // The language setting file lies in the suite's settings folder; a
  // relative IniPath is taken below the application-data folder.
  InitLanguage(GetIniPath(BvSettingsSubDir), BvCfgFileName, {QString::fromLatin1(UnitsDomain)});
  InitLocaleFormats(CurrentLcid);
  LoadZipImages(QStringLiteral("images"), {QStringLiteral("dialogs"), QStringLiteral("default")}, args);

  // The notification icon keeps the program alive while the window is hidden.
  App.setQuitOnLastWindowClosed(false);
  TfrmBvWatchdog form(args);
  SetMainForm(&form);
  CreateShowHint();
  QObject::connect(&server, &TForceRequestServer::Requested, &form, &TfrmBvWatchdog::ForceRequested);
  // The window has closed for good; other windows left open (a hint) do not
  // hold the program.
  QObject::connect(&form, &TfrmBvWatchdog::Closed, &App, [&App] { App.exit(0); }, Qt::QueuedConnection);
  // A session manager asks before the session ends.
  QObject::connect(&App, &QGuiApplication::commitDataRequest, &form, [&form] { form.WriteSettings(); });
  form.CheckForce();
  if (!sessionEnded) App.exec();
  ReleaseSessionEnd();
  // The session ends: whatever the window was doing, its settings are kept.
  if (sessionEnded) form.WriteSettings();
  SetMainForm(nullptr);
}

}  // namespace

int main(int argc, char **argv) { return RunSuiteProgram(argc, argv, Run); }
