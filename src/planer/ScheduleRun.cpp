#include "ScheduleRun.h"

#include "BuConsts.h"
#include "suite/BvUtils.h"
#include "Clock.h"
#include "Exceptions.h"
#include "ErrorCodes.h"
#include "GnuGetText.h"
#include "platform/PlanerUtils.h"
#include "StringUtils.h"
#include "platform/WinExecute.h"

#include <QFileInfo>

namespace {

const QString CrLf = QStringLiteral("\r\n");

}  // namespace

// ---------------------------------------------------------------- step arithmetic

QString BackupModeWord(TBackupMode Mode) {
  switch (Mode) {
    case bmFull: return QStringLiteral("full");
    case bmDifferential: return QStringLiteral("differential");
    case bmIncremental: return QStringLiteral("incremental");
  }
  return QString();
}

QChar BackupModeLetter(TBackupMode Mode) {
  switch (Mode) {
    case bmFull: return QLatin1Char('F');
    case bmDifferential: return QLatin1Char('D');
    case bmIncremental: return QLatin1Char('I');
  }
  return QChar();
}

QString BackupModeText(TBackupMode Mode) {
  switch (Mode) {
    case bmFull: return BvTr("Full");
    case bmDifferential: return BvTr("Differential");
    case bmIncremental: return BvTr("Incremental");
  }
  return QString();
}

QString WeekdayAbbreviation(int IsoDay) {
  static const char *const names[] = {"Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"};
  if (IsoDay < 1 || IsoDay > 7) return QString();
  return QString::fromLatin1(names[IsoDay - 1]);
}

TScheduleStep PlanScheduleStep(const TSchedTask &S, const QDate &Today, bool RunAgain) {
  TSchedTask s = S;
  NormalizeSchedule(s);
  TScheduleStep r;
  const int total = s.TotalSteps();
  const int wd = Today.dayOfWeek();
  bool again = RunAgain;

  if (s.NextCyc == 0) {
    // A weekly rotation begins on its first day, any other at once.
    if (!s.IsWeekly() || wd == s.FirstDay) s.NextCyc = 1;
    again = false;
  }
  if (s.NextCyc < 1) {
    r.Waiting = true;
    r.Next = s;
    return r;
  }
  if (again) s.NextCyc = s.NextCyc == 1 ? total : s.NextCyc - 1;
  r.Step = s.NextCyc;

  const TBackupMode between = s.Diff ? bmDifferential : bmIncremental;
  if (s.IsWeekly()) {
    const int cycle = (s.NextCyc - 1) / 7 + 1;
    const QString cycleText = QString::number(cycle);
    const int fullCycle = s.LastFull > 0 ? (s.LastFull - 1) / 7 + 1 : cycle;
    // A new cycle began without its full backup. On the first day itself the
    // step is the full backup anyway; running one before it would only copy
    // everything twice into the same folder.
    if (fullCycle != cycle && wd != s.FirstDay) {
      s.LastFull = ((s.NextCyc - 1) / 7) * 7 + 1;
      r.FullFirst = true;
      r.FullFolder = QStringLiteral("Bu") + WeekdayAbbreviation(s.FirstDay) + cycleText +
                     BackupModeLetter(bmFull);
    }
    if (wd == s.FirstDay) {
      r.Mode = bmFull;
      s.LastFull = s.NextCyc;
    } else {
      r.Mode = between;
    }
    r.Folder = QStringLiteral("Bu") + WeekdayAbbreviation(wd) + cycleText;
  } else {
    r.Mode = (s.NextCyc - 1) % s.Steps == 0 ? bmFull : between;
    r.Folder = QStringLiteral("Bu") + QStringLiteral("%1").arg(s.NextCyc, total > 99 ? 3 : 2, 10, QLatin1Char('0'));
  }
  r.Folder += BackupModeLetter(r.Mode);

  s.NextCyc = s.NextCyc + 1 > total ? 1 : s.NextCyc + 1;
  s.LastDay = DayNumber(Today);
  r.Next = s;
  return r;
}

QStringList BuildStepArguments(const QString &Task, TBackupMode Mode, const QString &Folder,
                               const QStringList &Options) {
  QStringList a{Task,
                BuildOptionValue(BvOpt::StartApp, PlanerStartAppWord),
                BuildOptionValue(BvOpt::Mode, BackupModeWord(Mode)),
                BuildOptionValue(BvOpt::BackupDir, Folder),
                BuildOption(BvOpt::Force)};
  a << Options;
  return a;
}

// ---------------------------------------------------------------- program start

int StartBackupProgram(const QString &Prog, const QStringList &Params, bool Wait) {
  try {
    TProcessHandle process = StartProcess(Prog, Params);
    // Not waited for: the step runs on after this program has ended.
    if (!Wait) return 0;
    return WaitForProcess(process, 0, true);
  } catch (const EProcessError &e) {
    return e.ErrorCode() != 0 ? e.ErrorCode() : ERROR_GEN_FAILURE_CODE;
  }
}

// ---------------------------------------------------------------- the run

TScheduleRunner::TScheduleRunner(TScheduleReporter *Reporter)
    : StartProgram(StartBackupProgram), FReporter(Reporter) {}

void TScheduleRunner::ReportInfo(const TSchedTask &S, quint32 EventId, const QStringList &Strings,
                                 const QString &Text) {
  if (UseEventLog(S)) {
    if (EventLogAvailable) FReporter->ReportEvent(EVENTLOG_INFORMATION_TYPE, EventId, Strings);
  } else {
    FReporter->InfoBox(Text, Wait);
  }
}

void TScheduleRunner::ReportError(const TSchedTask &S, int EventType, quint32 EventId,
                                  const QStringList &Strings, const QString &Text) {
  if (UseEventLog(S)) {
    if (EventLogAvailable) FReporter->ReportEvent(EventType, EventId, Strings);
  } else {
    FReporter->ErrorBox(Text);
  }
}

void TScheduleRunner::ReportProgramNotFound() {
  if (IsBatch) {
    if (EventLogAvailable) FReporter->ReportEvent(EVENTLOG_ERROR_TYPE, PlanerEvent::ProgramNotFound, {});
  } else {
    FReporter->ErrorBox(BackupProgramNotFoundText());
  }
}

bool TScheduleRunner::ReportStart(const TSchedTask &S, int Result, TBackupMode Mode, int Step,
                                  bool Waited) {
  const QString stepText = QString::number(Step);
  if (Result == 0) {
    ReportInfo(S, PlanerEvent::BackupStarted, {S.SName, S.Task, BackupModeText(Mode), stepText},
               SafeFormat(BvTr("Backup started for schedule: %s\r\nBackup task: %s\r\nMode: %s / Step: %s"),
                          S.SName, S.Task, BackupModeText(Mode), stepText));
    return true;
  }
  if (Waited && IsProgramExitCode(Result)) {
    const unsigned code = unsigned(ProgramExitCode(Result));
    ReportError(S, EVENTLOG_INFORMATION_TYPE, PlanerEvent::StartFailed,
                {QStringLiteral("ExitCode = ") + QString::number(code), S.SName, S.Task},
                SafeFormat(BvTr("\"%s\" returned exit code: %u\r\nSchedule: %s\r\nBackup task: %s"),
                           BvBackupProgramText, code, S.SName, S.Task));
    return false;
  }
  const QString error = SystemErrorMessage(Result);
  ReportError(S, EVENTLOG_ERROR_TYPE, PlanerEvent::StartFailed, {error, S.SName, S.Task},
              SafeFormat(BvTr("Error %s on starting \"%s\"!\r\nSchedule: %s\r\nBackup task: %s"), error,
                         BvBackupProgramText, S.SName, S.Task));
  return false;
}

TStepOutcome TScheduleRunner::RunScheduleStep(int Index, const QStringList &Options) {
  if (Index < 0 || Index >= Schedules.size()) return soNoSchedule;
  // Worked out on a copy: the list may change while a waited backup runs.
  const TSchedTask S = Schedules.at(Index);
  if (BvPath.isEmpty()) {
    ReportError(S, EVENTLOG_ERROR_TYPE, PlanerEvent::ProgramNotFound, {},
                BackupProgramNotFoundText());
    return soProgramNotFound;
  }

  const QDate today = Clock::Today();
  bool again = false;
  if (S.LastDay == DayNumber(today)) {
    const QString text =
        SafeFormat(BvTr("Backup already done for this day!\r\nSchedule: %s\r\nBackup task: %s"), S.SName, S.Task);
    if (UseEventLog(S)) {
      if (EventLogAvailable)
        FReporter->ReportEvent(EVENTLOG_INFORMATION_TYPE, PlanerEvent::AlreadyDone, {S.SName, S.Task});
    } else if (IntAct) {
      again = FReporter->Confirm(text + CrLf + BvTr("Run again?"));
    } else {
      FReporter->InfoBox(text, Wait);
    }
    if (!again) return soAlreadyDone;
  }

  const TScheduleStep step = PlanScheduleStep(S, today, again);
  if (step.Waiting) {
    const QString day = LongDayName(step.Next.FirstDay, true);
    ReportInfo(S, PlanerEvent::WaitFirstDay, {day, S.SName, S.Task},
               SafeFormat(BvTr("First full backup on next \"%s\"!\r\nSchedule: %s\r\nBackup task: %s"), day,
                          S.SName, S.Task));
    return soWaitFirstDay;
  }

  if (step.FullFirst) {
    // Its failure is reported but does not hold back the day's own step.
    const int r = StartProgram(BvPath, BuildStepArguments(S.Task, bmFull, step.FullFolder, Options), true);
    ReportStart(S, r, bmFull, step.Step, true);
  }

  // Reports name the step that was started (the counter already points at
  // the next one, which after the last step of the rotation would read 1).
  const int r = StartProgram(BvPath, BuildStepArguments(S.Task, step.Mode, step.Folder, Options), false);
  if (!ReportStart(S, r, step.Mode, step.Step, false)) return soStartFailed;

  // Stored only now that the step runs.
  const int pos = FindSchedule(Schedules, S.SName);
  if (pos >= 0) {
    TSchedTask &t = Schedules[pos];
    t.NextCyc = step.Next.NextCyc;
    t.LastFull = step.Next.LastFull;
    t.LastDay = step.Next.LastDay;
  }
  try {
    UpdateScheduleState(IniName, step.Next);
  } catch (const EBvError &e) {
    FReporter->ErrorBox(e.Message());
  }
  return soStarted;
}

bool TScheduleRunner::CheckSchedule() {
  if (BvPath.isEmpty()) ReportProgramNotFound();
  const bool haveIni = QFileInfo(IniName).isFile();
  // Only a named schedule needs the file; a first start simply has none yet.
  if (!IsBatch && !haveIni && !SchedName.isEmpty())
    FReporter->ErrorBox(QStringLiteral("Borvane") + CrLf +
                        SafeFormat(BvTr("File\r\n\"%s\"\r\nnot found!"), IniName));
  if (!haveIni || SchedName.isEmpty()) {
    if (IsBatch && EventLogAvailable)
      FReporter->ReportEvent(EVENTLOG_ERROR_TYPE, PlanerEvent::ScheduleNotFound, {SchedName, IniName});
    return IsBatch;
  }
  const int index = FindSchedule(Schedules, SchedName);
  if (index < 0) {
    if (IsBatch) {
      if (EventLogAvailable)
        FReporter->ReportEvent(EVENTLOG_ERROR_TYPE, PlanerEvent::ScheduleNotFound, {SchedName, IniName});
    } else {
      FReporter->ErrorBox(SafeFormat(BvTr("Schedule \"%s\" not found!"), SchedName));
    }
    return IsBatch;
  }
  // Reported above; there is nothing to start.
  if (BvPath.isEmpty()) return true;
  if (OtherOptions.isEmpty()) OtherOptions = DefOptions;
  RunScheduleStep(index, OtherOptions);
  return true;
}
