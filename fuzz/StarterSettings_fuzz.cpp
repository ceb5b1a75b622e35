// BvStarter.ini as a damaged disk or a hand edit may leave it, and the
// command line of a shortcut or scheduled task as another program may have
// changed it. Reading the settings gives groups or raises EBvError; groups
// read are written and read back unchanged, their passwords included. A
// command line read back and written again reads the same.
//
// Input: the command line's arguments, one per line, up to a NUL byte; the
// rest is the settings file.
#include "FuzzSupport.h"

#include "Exceptions.h"
#include "StringUtils.h"
#include "starter/StarterSettings.h"
#include "starter/StarterShortcut.h"

namespace {

// Round trips are checked for lists of ordinary size; a huge one only has to
// be read without harm.
constexpr int MaxRoundTrip = 100;

bool SameGroup(const TTaskProperties &A, const TTaskProperties &B) {
  if (A.Desc != B.Desc || A.User != B.User || A.Pwd != B.Pwd || A.AltLogDir != B.AltLogDir ||
      A.PwdPrompt != B.PwdPrompt || A.NoSplash != B.NoSplash || A.PlaySound != B.PlaySound || A.ParProc != B.ParProc ||
      A.RunAs != B.RunAs || A.Delay != B.Delay || A.StartDelay != B.StartDelay || A.Status != B.Status ||
      A.Tasks.size() != B.Tasks.size())
    return false;
  for (int i = 0; i < A.Tasks.size(); ++i)
    if (A.Tasks[i].FileName != B.Tasks[i].FileName || A.Tasks[i].Enabled != B.Tasks[i].Enabled) return false;
  return true;
}

void CheckSettings(const QByteArray &Bytes) {
  const QString file = bvfuzz::WriteScratchFile(QStringLiteral("BvStarter.ini"), Bytes);
  TStarterSettings s;
  try {
    ReadStarterSettings(file, s, false);
  } catch (const EBvError &) {
    return;
  }
  int unnamable = 0;
  for (int i = 0; i < s.Groups.Count(); ++i) {
    const TTaskProperties &g = *s.Groups.At(i);
    if (g.Index != i) bvfuzz::Fail("a group out of its place");
    if (g.StartDelay < 0 || g.StartDelay > MaxStartDelay || g.Delay < MinWaitTime || g.Delay > MaxWaitTime)
      bvfuzz::Fail("a delay out of its bounds");
    // A comma splits the name; a leading "-" or "/" makes it an option.
    if (g.Desc.contains(QLatin1Char(',')) || IsOptionArgument(g.Desc)) ++unnamable;
  }
  if (s.Notes.size() != unnamable) bvfuzz::Fail("a group no command line can name went untold");
  if (s.Groups.Count() > MaxRoundTrip) return;

  s.ProgramName = QStringLiteral("BvStarter");
  s.Version = QStringLiteral("1.0");
  const QString copy = bvfuzz::ScratchDir() + QStringLiteral("/copy.ini");
  try {
    SaveToIni(copy, s);
  } catch (const EBvError &) {
    bvfuzz::Fail("settings read could not be written");
  }
  TStarterSettings again;
  ReadStarterSettings(copy, again, false);
  if (again.Groups.Count() != s.Groups.Count()) bvfuzz::Fail("groups lost in a write");
  for (int i = 0; i < s.Groups.Count(); ++i)
    if (!SameGroup(*s.Groups.At(i), *again.Groups.At(i))) bvfuzz::Fail("a group changed in a write");
  const MailDlg::TMailData &a = s.MailData, &b = again.MailData;
  if (a.SMTP != b.SMTP || a.Password != b.Password || a.Recipients != b.Recipients || a.Port != b.Port ||
      a.SecureMode != b.SecureMode || a.Enabled != b.Enabled)
    bvfuzz::Fail("the mail settings changed in a write");
  if (again.LastTask != s.LastTask || again.Top != s.Top || again.Left != s.Left)
    bvfuzz::Fail("a setting changed in a write");
}

void CheckCommandLine(const QByteArray &Bytes) {
  const QStringList args = QString::fromUtf8(Bytes).split(QLatin1Char('\n'));
  const QStringList groups{QStringLiteral("Daily"), QStringLiteral("Week End"), QStringLiteral("a,b")};
  for (const bool lock : {false, true}) {
    const TStarterShortcut first = ParseStarterShortcut(args, groups, lock);
    if (first.Terminate && !CanTerminate(first.Action)) bvfuzz::Fail("terminate kept with an action that forbids it");
    if (first.LockScreen && !lock) bvfuzz::Fail("the lock screen read where it is hidden");
    for (const QString &g : first.Groups)
      if (!groups.contains(g)) bvfuzz::Fail("a group read that is not in the list");
    const QStringList built = BuildStarterShortcut(first);
    const TStarterShortcut second = ParseStarterShortcut(built, groups, lock);
    if (second.Groups != first.Groups || second.Action != first.Action || second.Terminate != first.Terminate ||
        second.WriteLog != first.WriteLog || second.LockScreen != first.LockScreen ||
        second.ActErr != qMax(0, first.ActErr) || second.IniPath != first.IniPath)
      bvfuzz::Fail("a command line written did not read back");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  bvfuzz::ResetScratch();
  bvfuzz::TInput in(Data, Size);
  CheckCommandLine(in.Until('\0'));
  CheckSettings(in.Rest());
  return 0;
}
