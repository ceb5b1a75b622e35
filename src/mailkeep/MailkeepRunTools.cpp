// The window's dialogs as the tools reach them, the checks and texts of
// scheduled tasks and desktop shortcuts, and Thunderbird's locks.
#include "MailkeepRun.h"

#include "GnuGetText.h"
#include "PathUtils.h"
#include "StringFormat.h"
#include "StringUtils.h"
#include "ThunderbirdLock.h"
#include "suite/UnattendedOptions.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

// ---------------------------------------------------------------- dialogs

void TMailkeep::ShowInfo(const QString &Text) {
  // Each dialog here is an optional callback in Ui. Without one the text goes to standard output,
  // where the dialogs' CR LF pairs become plain line feeds.
  if (Ui.ShowInfo) {
    Ui.ShowInfo(Text);
    return;
  }
  std::fprintf(stdout, "%s\n", qPrintable(QString(Text).replace(QLatin1String("\r\n"), QLatin1String("\n"))));
}

// Without a callback the answer is no, so a step that needs the user's consent is not taken when
// there is nobody to ask.
bool TMailkeep::Confirm(const QString &Text) { return Ui.Confirm && Ui.Confirm(Text); }

// A missing callback gives -1, which callers treat like a cancelled dialog because they test for a
// negative answer.
int TMailkeep::Select(const TSelectRequest &Request) { return Ui.Select ? Ui.Select(Request) : -1; }

// An empty string means that nothing was chosen, whether the user cancelled or there is no dialog.
QString TMailkeep::ChooseDirectory(const QString &Title, const QString &StartDir, const QString &HomeDir) {
  return Ui.ChooseDirectory ? Ui.ChooseDirectory(Title, StartDir, HomeDir) : QString();
}

// ---------------------------------------------------------------- profiles and Thunderbird

bool TMailkeep::CheckProfile() {
  // Taken before the list is read again: afterwards the profile may be gone from it, and the
  // message below still has to name it.
  const QString shown = ProfileList.GetProfileName(MailProfile);
  if (!ProfileList.ReadUserProfiles(TbApp)) {
    ShowError(BvTr("No Thunderbird profiles found!"));
    return false;
  }
  const int index = ProfileList.IndexOf(MailProfile);
  if (index < 0) {
    ShowError(SafeFormat(BvTr("Profile \"%s\" not found!"), shown));
    return false;
  }
  // Name and folder are both taken from the list just read, so a profile whose folder has changed
  // since the last reading is used at its present place. The window is told afterwards, when both
  // fields fit together.
  MailProfile = ProfileList.Name(index);
  MailDir = ProfileList.GetFullPath(MailProfile);
  if (Ui.ProfileChanged) Ui.ProfileChanged();
  return true;
}

bool TMailkeep::ThunderbirdRunning(const QStringList &Folders) const {
  // Thunderbird rewrites its profile list while it runs, whichever profile it has open.
  QStringList folders = Folders;
  // The folders of all listed profiles join the caller's own, so one lock in any of them counts as
  // running. A folder that appears twice is merely tested twice.
  for (int i = 0; i < ProfileList.Count(); ++i) folders << ProfileList.Profile(i)->FullPath;
  for (const QString &f : folders)
    if (IsThunderbirdRunning(f)) return true;
  return false;
}

// Asks once and does not loop: after "Continue" the locks are tested a second time, and a
// Thunderbird still running ends the step with an error built from Refusal. A cancelled dialog
// returns false without a message. Purpose completes the sentence of the request.
bool TMailkeep::WaitForThunderbird(const QStringList &Folders, const QString &Purpose, const QString &Refusal) {
  if (!ThunderbirdRunning(Folders)) return true;
  TSelectRequest r;
  r.Caption = BvTr("Please close the running Thunderbird application\r\nand then click \"Continue\" ") + Purpose;
  r.Warning = true;
  r.Buttons = QStringList{BvTr("Continue")};
  if (Select(r) < 0) return false;
  if (!ThunderbirdRunning(Folders)) return true;
  ShowError(BvTr("Thunderbird is still running - ") + Refusal);
  return false;
}

// ---------------------------------------------------------------- scheduled tasks and shortcuts

QStringList TMailkeep::ScheduledArguments() const { return QStringList{MailProfile} + GetPromptOptions(false); }

// The same arguments as ScheduledArguments, joined into one line; both must change together. Only
// the profile name is passed through quoting, as it may contain spaces.
QString TMailkeep::ScheduledArgumentText() const {
  QStringList parts{QuoteIfNeeded(MailProfile, QStringLiteral(" "))};
  parts += GetPromptOptions(false);
  return parts.join(QLatin1Char(' '));
}

// Made from the task's file name without folder and extension: a task file "jobs/Mail.ini" gives
// "Backup Mail".
QString TMailkeep::ShortcutName() const {
  return QStringLiteral("Backup ") + RemoveExt(QFileInfo(BuTaskName).fileName());
}

QString TMailkeep::ShortcutDescription() const {
  return BvTr("Thunderbird mail backup") + QStringLiteral(": ") + ProfileList.GetProfileName(MailProfile);
}

// A missing task name returns false silently, while the other two refusals tell the user why.
bool TMailkeep::CanScheduleBackup() {
  if (BuTaskName.isEmpty()) return false;
  // Thunderbird names its profiles: one whose name the command line takes
  // for an option can be backed up from the window only.
  const QString nameError = OptionLikeNameError(MailProfile);
  if (!nameError.isEmpty()) {
    ShowError(nameError);
    return false;
  }
  if (RealDir.isEmpty()) {
    ShowError(BvTr("Destination") + QStringLiteral(": ") + BvTr("No directory specified!"));
    return false;
  }
  return true;
}

bool TMailkeep::PrepareScheduledBackup() {
  bool volumeMissing = false;
  const QString dest = GetBackupDestination(false, volumeMissing);
  // The order of the tests matters: no folder is created while the volume is missing. The task is
  // saved only once its destination exists. An empty destination leaves nothing to show, so the
  // message then names RealDir.
  if (dest.isEmpty() || volumeMissing || !QDir().mkpath(dest)) {
    ShowError(SafeFormat(BvTr("Could not create directory:\r\n\"%s\""), dest.isEmpty() ? RealDir : dest));
    return false;
  }
  return SaveBackupTask(BuTaskName, false);
}
