// BvStarter: runs groups of backup tasks with the suite's main backup program
// under another account. Started with group names and "force" (by a scheduled
// task or a desktop shortcut) it does its whole job without showing a window:
// the groups, its run log, the lock screen, and the end action.
#include "BuConsts.h"
#include "BvApplication.h"
#include "GnuGetText.h"
#include "IconSets.h"
#include "LangUtils.h"
#include "PlaceHolders.h"
#include "ShowMessageDlg.h"
#include "StarterRun.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>


BV_PROGRAM_VERSION_INFO("BvStarter", "Start Borvane under different user account");

namespace {

QString Caption() { return BvTr("Start Borvane under different user account"); }


void NobodyToAsk(const QString &Question, const QString &Answer) {
  std::fprintf(stderr, "%s: %s\n  -> %s\n", qPrintable(PrgName), qPrintable(Question), qPrintable(Answer));
}

// The password of a group's account. Nobody can type one in a run without a
// display: the question counts as cancelled.
// (A plain input dialog until the suite's password dialog joins the toolkit.)
bool AskPassword(const QString &Prompt, QString &Password) {
  QString text = Prompt;
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  if (HeadlessMessages()) {
    NobodyToAsk(text, BvTr("Cancel"));
    return false;
  }
  bool ok = false;
  const QString answer = QInputDialog::getText(nullptr, Caption(), text, QLineEdit::Password, QString(), &ok);
  if (ok) Password = answer;
  return ok;
}

// The question which action follows the backups. Without a display the
// command line's choices stand.
// (A plain dialog until the suite's selection dialog joins the toolkit.)
int AskAction(const QString &Question) {
  if (HeadlessMessages()) {
    NobodyToAsk(Question, BvTr("Only backup"));
    return SelectActionNotAsked;
  }
  QDialog dlg;
  dlg.setWindowTitle(QStringLiteral("Borvane"));
  auto *layout = new QVBoxLayout(&dlg);
  auto *label = new QLabel(Question.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br><b>")) +
                           QStringLiteral("</b>"));
  layout->addWidget(label);
  auto *buttons = new QGridLayout;
  const char *captions[] = {"Only backup",     "Backup + Standby", "Backup + Hibernate",
                            "Backup + Logoff", "Backup + Restart", "Backup + Shutdown"};
  for (int i = 0; i < 6; ++i) {
    auto *b = new QPushButton(BvTr(captions[i]));
    b->setMinimumWidth(200);
    b->setAutoDefault(false);
    QObject::connect(b, &QPushButton::clicked, &dlg, [&dlg, i] { dlg.done(i + 1); });
    buttons->addWidget(b, i / 2, i % 2);
  }
  layout->addLayout(buttons);
  auto *term = new QCheckBox(BvTr("Terminate all running programs before starting backups"));
  layout->addWidget(term);
  const int r = dlg.exec();
  if (r <= 0) return SelectActionCancelled;
  return (r - 1) + (term->isChecked() ? SelectActionTerminateFlag : 0);
}

void WireDialogs(TStarterRun &Starter) {
  Starter.Ui.ShowError = [](const QString &Text) { ErrorDialog(Text); };
  Starter.Ui.QueryPassword = AskPassword;
  Starter.Ui.SelectAction = AskAction;
  // The error mail joins with the suite's mailer; until then nothing is sent.
}

void Run(QApplication &App) {
  InitProgramIdentity();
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
