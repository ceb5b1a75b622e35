// Terminating other programs before an unattended run: their windows asked
// to close first, then the programs behind those that stayed ended, each
// only when nothing speaks against it.
#include "StarterRun.h"

#include "ErrorCodes.h"
#include "GnuGetText.h"
#include "StringFormat.h"
#include "platform/StopSignals.h"

#include <QDeadlineTimer>

#include <unistd.h>

#include <algorithm>

namespace {

// Whether a window is in a list: the same window of the same program.
bool Listed(const QList<TTopWindow> &Windows, const TTopWindow &Window) {
  return std::any_of(Windows.begin(), Windows.end(), [&](const TTopWindow &w) {
    return w.Window == Window.Window && w.Owner == Window.Owner && w.ProcessId == Window.ProcessId;
  });
}

}  // namespace

QList<qint64> TStarterRun::SparedProcesses() const {
  const qint64 own = qint64(::getpid());
  QList<qint64> spared{own};
  // Whoever started this run: the terminal and its shell, the task runner,
  // the desktop's launcher. Ending them would end this run too, or leave the
  // user without the window that shows it.
  if (Desktop.ParentProcessId)
    for (qint64 p = Desktop.ParentProcessId(own); p > 1 && !spared.contains(p); p = Desktop.ParentProcessId(p))
      spared << p;
  // The session's leader holds the whole desktop session.
  const qint64 leader = Desktop.SessionLeader ? Desktop.SessionLeader() : 0;
  if (leader > 0 && !spared.contains(leader)) spared << leader;
  return spared;
}

void TStarterRun::TerminatePrograms(bool Interactive) {
  QList<TTopWindow> windows;
  QString reason;
  if (!Desktop.GetTopWindowList || !Desktop.GetTopWindowList(windows, reason)) {
    // Without a list nothing can be ended; with no desktop at all there is
    // nothing to end either.
    if (reason.isEmpty()) return;
    const QString text = BvTr("Running programs cannot be terminated:");
    if (Interactive) ShowError(text + QStringLiteral("\r\n") + reason);
    else LogError(text, reason);
    return;
  }
  TEndGuard guard = Desktop.EndGuard ? Desktop.EndGuard() : TEndGuard();
  guard.Starters = SparedProcesses();
  QList<TTopWindow> open;
  for (const TTopWindow &w : windows) {
    const QString spared = SpareReason(w, guard);
    if (spared.isEmpty()) open << w;
    else if (!Interactive) LogDetail(SafeFormat(BvTr("Spared: \"%s\" (%s)"), w.Title, spared));
  }

  // Asked first, as the window's close button would: a program may save its
  // work, and one that asks its user has the time below to get an answer.
  bool asked = false;
  for (const TTopWindow &w : open)
    if (Desktop.CloseWindow && Desktop.CloseWindow(w.Window)) asked = true;
  if (asked) {
    const QDeadlineTimer deadline(CloseWaitMs);
    QList<TTopWindow> still = open;
    while (!still.isEmpty() && !deadline.hasExpired() && !StopRequested()) {
      Pause(int(qMin<qint64>(CloseCheckMs, qMax<qint64>(deadline.remainingTime(), 0))));
      QList<TTopWindow> now;
      QString ignored;
      if (!Desktop.GetTopWindowList(now, ignored)) break;
      still.erase(std::remove_if(still.begin(), still.end(), [&](const TTopWindow &w) { return !Listed(now, w); }),
                  still.end());
    }
    if (!Interactive)
      for (const TTopWindow &w : open)
        if (!Listed(still, w)) LogDetail(SafeFormat(BvTr("Closed: \"%s\""), w.Title));
    open = still;
  }
  // A stopped run ends nobody else's program.
  if (StopRequested()) return;
  EndPrograms(open, guard, Interactive);
}

void TStarterRun::EndPrograms(const QList<TTopWindow> &Open, const TEndGuard &Guard, bool Interactive) {
  const auto report = [&](const QString &Text, const QString &Detail) {
    if (Interactive) ShowError(Text + QStringLiteral("\r\n") + Detail);
    else LogError(Text, Detail);
  };
  // One attempt per program: its other windows go with it.
  QList<qint64> handled;
  for (const TTopWindow &w : Open) {
    if (w.Owner > 0 && handled.contains(w.Owner)) continue;
    handled << w.Owner;
    // The program that made the window, as the X server knows it, is checked
    // before anything is sent to it, and once more, held, as it is signalled:
    // the number may have passed to another program meanwhile.
    QString refusal = EndRefusal(w, Guard);
    TEndResult ended;
    if (refusal.isEmpty()) {
      if (Desktop.TerminateProcess) ended = Desktop.TerminateProcess(w.Window, w.Owner);
      else ended.ErrorCode = ERROR_NOT_SUPPORTED_CODE;
      refusal = ended.Refusal;
    }
    if (!refusal.isEmpty()) {
      // Its window was asked to close; that is all it gets.
      report(SafeFormat(BvTr("Terminating of \"%s\" refused:"), w.Title), refusal);
      continue;
    }
    const QString name = ended.Name.isEmpty() ? w.Title : ended.Name;
    if (!ended.Ended) {
      report(SafeFormat(BvTr("Terminating of \"%s\" failed:"), name), SystemErrorMessage(ended.ErrorCode));
      continue;
    }
    if (Interactive) continue;
    LogDetail(SafeFormat(BvTr("Terminated: \"%s\" (process %s)"), name, QString::number(w.Owner)));
    // What the window claimed instead is anybody's to write: only told.
    if (w.ProcessId != 0 && w.ProcessId != w.Owner)
      LogDetail(SafeFormat(BvTr("Its window named process %s."), QString::number(w.ProcessId)));
  }
}
