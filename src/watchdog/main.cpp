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

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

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
// Test seams of the test build:
// - BV_TEST_WATCHDOG_KILL_AT set to "placed N" (or "rename N") ends the
//   program with SIGKILL right after the N-th copy went into place (or the
//   N-th rename of a version rotation), as a crash or a power cut at that
//   moment would end it; "thread-rename N" counts the renames of each backup
//   thread apart, so that a rotation is cut off at the same step whichever
//   thread comes first;
// - BV_TEST_WATCHDOG_HOLD set to a file name F holds the first backup thread
//   whose copies are written and flushed, before it enters their names into
//   the record and puts them in place (while it holds their folders): it
//   writes F.held and goes on once F exists;
// - BV_TEST_WATCHDOG_FOLDER_WAIT_MS: how long a run waits for a folder that
//   another run holds.
void InstallKillSeam() {
  const QStringList words = qEnvironmentVariable("BV_TEST_WATCHDOG_KILL_AT").split(u' ', Qt::SkipEmptyParts);
  if (words.size() != 2) return;
  const int at = words[1].toInt();
  static std::atomic<int> count{0};
  if (words[0] == QLatin1String("placed")) {
    TBackupThread::BatchHook() = [at](TBackupThread::TBatchStage Stage, int) {
      if (Stage == TBackupThread::bsPlaced && ++count == at) ::raise(SIGKILL);
    };
  } else if (words[0] == QLatin1String("rename") || words[0] == QLatin1String("thread-rename")) {
    const bool perThread = words[0] == QLatin1String("thread-rename");
    TBackupThread::RenameHook() = [at, perThread, plain = TBackupThread::RenameHook()](const QByteArray &From,
                                                                                     const QByteArray &To) {
      static thread_local int threadCount = 0;
      const int result = plain(From, To);
      if ((perThread ? ++threadCount : ++count) == at) ::raise(SIGKILL);
      return result;
    };
  }
}

void InstallHoldSeam() {
  const QString hold = qEnvironmentVariable("BV_TEST_WATCHDOG_HOLD");
  bool ok = false;
  const int waitMs = qEnvironmentVariableIntValue("BV_TEST_WATCHDOG_FOLDER_WAIT_MS", &ok);
  if (ok) TBackupThread::FolderWaitMs() = waitMs;
  if (hold.isEmpty()) return;
  // Never for ever: a test that went wrong ends the program itself.
  constexpr int kGuardMs = 300000;
  TBackupThread::BatchHook() = [hold, next = TBackupThread::BatchHook()](TBackupThread::TBatchStage Stage, int Index) {
    if (next) next(Stage, Index);
    static std::atomic<bool> taken{false};
    if (Stage != TBackupThread::bsFlushed || taken.exchange(true)) return;
    QFile held(hold + QStringLiteral(".held"));
    held.open(QIODevice::WriteOnly);
    held.close();
    QDeadlineTimer guard(kGuardMs);
    while (!QFileInfo::exists(hold) && !guard.hasExpired()) QThread::msleep(10);
  };
}
#endif

void Run(QApplication &App) {
#ifdef BV_TEST_SEAMS
  InstallKillSeam();
  InstallHoldSeam();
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
