#include "ScheduleRun.h"

#include "BuConsts.h"
#include "suite/BvUtils.h"
#include "Clock.h"
#include "DayNames.h"
#include "Exceptions.h"
#include "ErrorCodes.h"
#include "GnuGetText.h"
#include "platform/EventLog.h"
#include "StringFormat.h"
#include "StringUtils.h"
#include "platform/StopSignals.h"
#include "platform/WinExecute.h"
#include "suite/RunStop.h"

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

namespace {

constexpr int DaysPerWeek = 7;

// Position of an ISO weekday in a cycle that begins on FirstDay: 0 on that
// day, 6 on the day before it.
int WeekPosition(int IsoDay, int FirstDay) { return (IsoDay - FirstDay + DaysPerWeek) % DaysPerWeek; }

// The 0-based cycle of a weekly schedule (normalized, started before today)
// that a run on Today belongs to. The cycle of the last run goes on until a
// first day comes; the first run on or after one begins the next cycle,
// however many weeks were missed (the next cycle holds the oldest backups),
// and so does a run on a day before the last one (a clock set back), so that
// nothing of the cycle the last run belonged to is written again.
int WeeklyCycle(const TSchedTask &S, const QDate &Today, bool &NewCycle) {
  NewCycle = false;
  // Without the day of the last run only the counter tells the cycle.
  if (S.LastDay <= 0) return (S.NextCyc - 1) / DaysPerWeek;
  const int lastStep = S.NextCyc == 1 ? S.TotalSteps() : S.NextCyc - 1;
  const int lastCycle = (lastStep - 1) / DaysPerWeek;
  const int days = DayNumber(Today) - S.LastDay;
  const int lastPos = WeekPosition(DateOfDayNumber(S.LastDay).dayOfWeek(), S.FirstDay);
  NewCycle = days < 0 || lastPos + days >= DaysPerWeek;
  return NewCycle ? (lastCycle + 1) % S.Cycles : lastCycle;
}

}  // namespace

TScheduleStep PlanScheduleStep(const TSchedTask &S, const QDate &Today, bool RunAgain) {
  TSchedTask s = S;
  NormalizeSchedule(s);
  TScheduleStep r;
  const int total = s.TotalSteps();
  const int wd = Today.dayOfWeek();
  bool again = RunAgain;
  bool starts = false;

  if (s.NextCyc == 0) {
    // A weekly rotation begins on its first day, any other at once.
    if (!s.IsWeekly() || wd == s.FirstDay) {
      s.NextCyc = 1;
      starts = true;
    }
    again = false;
  }
  if (s.NextCyc < 1) {
    r.Waiting = true;
    r.Next = s;
    return r;
  }

  const TBackupMode between = s.Diff ? bmDifferential : bmIncremental;
  if (s.IsWeekly()) {
    // The step follows the calendar, not the number of runs: the folder is
    // named after today's weekday, and a step counted on past a missed day
    // would put a full backup into the folder its own cycle's backups stand
    // on. A missed day leaves its folder alone; run again the same day, the
    // step is the same.
    bool newCycle = false;
    const int cycle = starts ? 0 : WeeklyCycle(s, Today, newCycle);
    const int pos = WeekPosition(wd, s.FirstDay);
    s.NextCyc = cycle * DaysPerWeek + pos + 1;
    const QString cycleText = QString::number(cycle + 1);
    const int fullCycle = s.LastFull > 0 ? (s.LastFull - 1) / DaysPerWeek : cycle;
    // A cycle without its full backup yet (its first day was missed, or the
    // full backup made first failed): that is made first. On the first day
    // itself the step is the full backup.
    const bool missing = newCycle || fullCycle != cycle;
    if (pos != 0 && (missing || s.FullFailed)) {
      r.FullAgain = !missing;
      s.LastFull = cycle * DaysPerWeek + 1;
      r.FullFirst = true;
      r.FullStep = s.LastFull;
      r.FullFolder = QStringLiteral("Bu") + WeekdayAbbreviation(s.FirstDay) + cycleText + BackupModeLetter(bmFull);
    }
    if (pos == 0) {
      r.Mode = bmFull;
      s.LastFull = s.NextCyc;
      s.FullFailed = false;
    } else {
      r.Mode = between;
    }
    r.Folder = QStringLiteral("Bu") + WeekdayAbbreviation(wd) + cycleText;
  } else {
    if (again) s.NextCyc = s.NextCyc == 1 ? total : s.NextCyc - 1;
    r.Mode = (s.NextCyc - 1) % s.Steps == 0 ? bmFull : between;
    r.Folder = QStringLiteral("Bu") + QStringLiteral("%1").arg(s.NextCyc, total > 99 ? 3 : 2, 10, QLatin1Char('0'));
  }
  r.Step = s.NextCyc;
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
    return WaitUnlessStopped(process);
  } catch (const EProcessError &e) {
    return e.ErrorCode() != 0 ? e.ErrorCode() : ERROR_GEN_FAILURE_CODE;
  }
}

// ---------------------------------------------------------------- the run

TRunExit StepOutcomeExit(TStepOutcome Outcome) {
  switch (Outcome) {
    case soStarted:
    case soAlreadyDone:
    case soWaitFirstDay: return reDone;
    case soFullFailed:
    case soNotStored: return reFailed;
    case soStartFailed:
    case soProgramNotFound: return reNoBackupProgram;
    case soNoSchedule:
    case soTaskMissing: return reNotRun;
    case soStopped: return reCancelled;
  }
  return reFailed;
}

TScheduleRunner::TScheduleRunner(TScheduleReporter *Reporter)
    : StartProgram(StartBackupProgram), FReporter(Reporter) {}

void TScheduleRunner::ReportInfo(const TSchedTask &S, quint32 EventId, const QString &Text) {
  if (UseEventLog(S)) {
    FReporter->ReportEvent(EVENTLOG_INFORMATION_TYPE, EventId, Text);
  } else {
    FReporter->InfoBox(Text, Wait);
  }
}

void TScheduleRunner::ReportError(const TSchedTask &S, int EventType, quint32 EventId, const QString &Text) {
  if (UseEventLog(S)) {
    FReporter->ReportEvent(EventType, EventId, Text);
  } else {
    FReporter->ErrorBox(Text);
  }
}

void TScheduleRunner::ReportProgramNotFound() {
  if (IsBatch) {
    FReporter->ReportEvent(EVENTLOG_ERROR_TYPE, PlanerEvent::ProgramNotFound, BackupProgramNotFoundText());
  } else {
    FReporter->ErrorBox(BackupProgramNotFoundText());
  }
}

void TScheduleRunner::ReportScheduleNotFound() {
  const QString text = SafeFormat(BvTr("Schedule \"%s\" not found!"), SchedName);
  if (IsBatch) {
    // The log says where it was looked for: a task may name another settings file.
    FReporter->ReportEvent(EVENTLOG_ERROR_TYPE, PlanerEvent::ScheduleNotFound,
                           text + CrLf + SafeFormat(BvTr("Settings file: %s"), IniName));
  } else {
    FReporter->ErrorBox(text);
  }
}

bool TScheduleRunner::ReportStart(const TSchedTask &S, int Result, TBackupMode Mode, int Step,
                                  bool Waited) {
  const QString stepText = QString::number(Step);
  if (Result == 0) {
    // Only started: the step's backup runs on by itself, and its result is
    // in the main backup program's own log.
    ReportInfo(S, PlanerEvent::BackupStarted,
               SafeFormat(BvTr("Backup program started for schedule: %s\r\nBackup task: %s\r\nMode: %s / Step: %s"),
                          S.SName, S.Task, BackupModeText(Mode), stepText));
    return true;
  }
  if (Waited && IsProgramExitCode(Result)) {
    const unsigned code = unsigned(ProgramExitCode(Result));
    ReportError(S, EVENTLOG_ERROR_TYPE, PlanerEvent::StartFailed,
                SafeFormat(BvTr("\"%s\" returned exit code: %u\r\nSchedule: %s\r\nBackup task: %s"),
                           BvBackupProgramText, code, S.SName, S.Task) +
                    CrLf + BvTr("The next run of this cycle makes the full backup again."));
    return false;
  }
  const QString error = SystemErrorMessage(Result);
  ReportError(S, EVENTLOG_ERROR_TYPE, PlanerEvent::StartFailed,
              SafeFormat(BvTr("Error %s on starting \"%s\"!\r\nSchedule: %s\r\nBackup task: %s"), error,
                         BvBackupProgramText, S.SName, S.Task));
  return false;
}

TStepOutcome TScheduleRunner::ReportStopped(const TSchedTask &S, bool StillRunning) {
  QString text = StoppedRunText();
  if (StillRunning) text += CrLf + StillRunningText(0);
  // Never a box: nobody may be there to close it, and the run has to end.
  FReporter->ReportEvent(
      EVENTLOG_WARNING_TYPE, PlanerEvent::RunStopped,
      text + CrLf +
          SafeFormat(BvTr("Schedule: %s\r\nBackup task: %s\r\nThe schedule stays at its step."), S.SName, S.Task));
  return soStopped;
}

TStepOutcome TScheduleRunner::RunScheduleStep(int Index, const QStringList &Options) {
  if (Index < 0 || Index >= Schedules.size()) return soNoSchedule;
  // Worked out on a copy: the list may change while a waited backup runs.
  const TSchedTask S = Schedules.at(Index);
  if (BvPath.isEmpty()) {
    ReportError(S, EVENTLOG_ERROR_TYPE, PlanerEvent::ProgramNotFound, BackupProgramNotFoundText());
    return soProgramNotFound;
  }
  // Started without it, the backup program would fail on its own, and the
  // rotation would move on past a step that never ran.
  if (!QFileInfo(S.Task).isFile()) {
    ReportError(S, EVENTLOG_ERROR_TYPE, PlanerEvent::TaskNotFound,
                SafeFormat(BvTr("Backup task not found!\r\nSchedule: %s\r\nBackup task: %s\r\nNothing was started; "
                                "the schedule stays at its step."),
                           S.SName, S.Task));
    return soTaskMissing;
  }

  const QDate today = Clock::Today();
  bool again = false;
  if (S.LastDay == DayNumber(today)) {
    const QString text =
        SafeFormat(BvTr("Backup already done for this day!\r\nSchedule: %s\r\nBackup task: %s"), S.SName, S.Task);
    if (UseEventLog(S)) {
      FReporter->ReportEvent(EVENTLOG_INFORMATION_TYPE, PlanerEvent::AlreadyDone, text);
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
    ReportInfo(S, PlanerEvent::WaitFirstDay,
               SafeFormat(BvTr("First full backup on next \"%s\"!\r\nSchedule: %s\r\nBackup task: %s"), day,
                          S.SName, S.Task));
    return soWaitFirstDay;
  }

  TSchedTask next = step.Next;
  bool fullFailed = false;
  if (step.FullFirst) {
    if (StopRequested()) return ReportStopped(S, false);
    if (step.FullAgain)
      ReportInfo(S, PlanerEvent::BackupStarted,
                 SafeFormat(BvTr("The full backup of this cycle failed on its last run: it is made again before the "
                                 "backups that depend on it.\r\nSchedule: %s\r\nBackup task: %s"),
                            S.SName, S.Task));
    // Its failure is reported but does not hold back the day's own step; the
    // next run of the cycle makes it again.
    const int r = StartProgram(BvPath, BuildStepArguments(S.Task, bmFull, step.FullFolder, Options), true);
    if (StopRequested()) return ReportStopped(S, r == WAIT_TIMEOUT_CODE);
    fullFailed = !ReportStart(S, r, bmFull, step.FullStep, true);
    next.FullFailed = fullFailed;
  }

  // Reports name the step that was started (the counter already points at
  // the next one, which after the last step of the rotation would read 1).
  if (StopRequested()) return ReportStopped(S, false);
  const int r = StartProgram(BvPath, BuildStepArguments(S.Task, step.Mode, step.Folder, Options), false);
  if (!ReportStart(S, r, step.Mode, step.Step, false)) return soStartFailed;

  // Stored only now that the step runs.
  const int pos = FindSchedule(Schedules, S.SName);
  if (pos >= 0) {
    TSchedTask &t = Schedules[pos];
    t.NextCyc = next.NextCyc;
    t.LastFull = next.LastFull;
    t.LastDay = next.LastDay;
    t.FullFailed = next.FullFailed;
  }
  try {
    UpdateScheduleState(IniName, next);
  } catch (const EBvError &e) {
    FReporter->ErrorBox(e.Message());
    return soNotStored;
  }
  return fullFailed ? soFullFailed : soStarted;
}

bool TScheduleRunner::CheckSchedule() {
  ExitCode = reDone;
  if (BvPath.isEmpty()) ReportProgramNotFound();
  const bool haveIni = QFileInfo(IniName).isFile();
  // Only a named schedule needs the file; a first start simply has none yet.
  if (!IsBatch && !haveIni && !SchedName.isEmpty())
    FReporter->ErrorBox(QStringLiteral("Borvane") + CrLf +
                        SafeFormat(BvTr("File\r\n\"%s\"\r\nnot found!"), IniName));
  if (SchedName.isEmpty()) {
    // Without a name there is only the window, and nobody to see it.
    if (IsBatch) {
      FReporter->ReportEvent(EVENTLOG_ERROR_TYPE, PlanerEvent::ScheduleNotFound,
                             BvTr("BvPlaner needs a display for its window. To run a schedule unattended, start it "
                                  "with the name of the schedule."));
      ExitCode = reNoDisplay;
    }
    return IsBatch;
  }
  const int index = haveIni ? FindSchedule(Schedules, SchedName) : -1;
  if (index < 0) {
    if (haveIni || IsBatch) ReportScheduleNotFound();
    ExitCode = reNotRun;
    return IsBatch;
  }
  // Reported above; there is nothing to start.
  if (BvPath.isEmpty()) {
    ExitCode = reNoBackupProgram;
    return true;
  }
  if (OtherOptions.isEmpty()) OtherOptions = DefOptions;
  ExitCode = StepOutcomeExit(RunScheduleStep(index, OtherOptions));
  return true;
}
