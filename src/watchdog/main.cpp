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

void Run(QApplication &App) {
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
