// BvStarter: runs groups of backup tasks with the suite's main backup program
// under another account. Started with group names and "force" (by a scheduled
// task or a desktop shortcut) it does its whole job without showing a window:
// the groups, its run log, the lock screen, and the end action.
#include "BuConsts.h"
#include "platform/IniPath.h"
#include "ui/forms/BvApplication.h"
#include "GnuGetText.h"
#include "ui/look/IconSets.h"
#include "suite/LangUtils.h"
#include "suite/PlaceHolders.h"
#include "ui/input/PwdDlg.h"
#include "ui/forms/SelectDlg.h"
#include "ui/forms/ShowMessageDlg.h"
#include "StarterRun.h"

#include <QApplication>

#include <cstdio>


BV_PROGRAM_VERSION_INFO("BvStarter", "Start Borvane under different user account");

namespace {

QString Caption() { return BvTr("Start Borvane under different user account"); }


void NobodyToAsk(const QString &Question, const QString &Answer) {
  std::fprintf(stderr, "%s: %s\n  -> %s\n", qPrintable(PrgName), qPrintable(Question), qPrintable(Answer));
}

// The password of a group's account, in the suite's password dialog. Nobody
// can type one in a run without a display: the question counts as cancelled.
bool AskPassword(const QString &Prompt, QString &Password) {
  if (HeadlessMessages()) {
    QString text = Prompt;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    NobodyToAsk(text, BvTr("Cancel"));
    return false;
  }
  QString answer;
  if (QueryPassword(Caption(), Prompt, false, answer) != mrOk) return false;
  Password = answer;
  return true;
}

// The question which action follows the backups, in the suite's selection
// dialog. Without a display the command line's choices stand.
int AskAction(const QString &Question) {
  if (HeadlessMessages()) {
    NobodyToAsk(Question, BvTr("Only backup"));
    return SelectActionNotAsked;
  }
  const TButtonArray buttons = {BvTr("Only backup"),     BvTr("Backup + Standby"), BvTr("Backup + Hibernate"),
                                BvTr("Backup + Logoff"), BvTr("Backup + Restart"), BvTr("Backup + Shutdown")};
  // No button is preselected: the focus starts on the closing button.
  const int r = ShowSelectDialog(QStringLiteral("Borvane"), Question, mtConfirmation, fsfBold, buttons,
                                 BvTr("Terminate all running programs before starting backups"), 200,
                                 int(buttons.size()));
  if (r < 0) return SelectActionCancelled;
  return (r & 0xFF) + ((r & SelectOptionChecked) ? SelectActionTerminateFlag : 0);
}

void WireDialogs(TStarterRun &Starter) {
  Starter.Ui.ShowError = [](const QString &Text) { ErrorDialog(Text); };
  Starter.Ui.QueryPassword = AskPassword;
  Starter.Ui.SelectAction = AskAction;
  // The error mail joins with the suite's mailer; until then nothing is sent.
}

void Run(QApplication &App) {
  // The language setting file lies in the suite's settings folder; a
  // relative IniPath is taken below the application-data folder.
  InitLanguage(GetIniPath(BvSettingsSubDir), BvCfgFileName, {QString::fromLatin1(UnitsDomain)});
  InitLocaleFormats(CurrentLcid);
  LoadZipImages(QStringLiteral("images"), {QStringLiteral("dialogs")});

  // What the main window's creation does besides building its controls:
  // folders, command line, settings files and groups.
  TStarterRun starter;
  WireDialogs(starter);
  starter.Create(App.arguments().mid(1));
  if (starter.CheckForce()) return;

  // The window of an interactive run is not part of this program yet.
  InfoDialog(BvTr("BvStarter runs unattended only: start it with the names of backup groups "
                  "and the option /force."));
}

}  // namespace

int main(int argc, char **argv) { return RunSuiteProgram(argc, argv, Run); }
