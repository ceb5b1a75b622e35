/*
 * Holds the rules for backup schedules and moves them between memory and the ini file, which is
 * the state these functions share. Reading passes each section through NormalizeSchedule, so
 * callers get values in range, while ValidateSchedule applies the stricter checks to what a user
 * entered. There are two ways to write: WritePlanerSettings replaces the whole file, and
 * UpdateScheduleState changes just the step state of one schedule. Because a full write would
 * overwrite steps noted in between, TakeStoredStepState has to merge them into the list before it.
 */
#include "Schedules.h"

#include "BuConsts.h"
#include "Exceptions.h"
#include "files/FileTimes.h"
#include "GnuGetText.h"
#include "IniFileUtils.h"
#include "PathUtils.h"
#include "StringFormat.h"
#include "StringUtils.h"
#include "suite/UnattendedOptions.h"

#include <QFileInfo>

namespace {

// Reader and writers share these names. Changing one makes existing files fall back to the
// defaults for that entry.
const QString SecConfig = QStringLiteral("Config");
const QString KeyTop = QStringLiteral("Top");
const QString KeyLeft = QStringLiteral("Left");
const QString KeyJobDir = QStringLiteral("JobDir");
const QString KeyCount = QStringLiteral("Count");
const QString KeyName = QStringLiteral("Name");
const QString KeyTask = QStringLiteral("Task");
const QString KeyCycles = QStringLiteral("Cycles");
const QString KeySteps = QStringLiteral("Steps");
const QString KeyFirstDay = QStringLiteral("FirstDay");
const QString KeyDiff = QStringLiteral("Differential");
const QString KeyNextCycle = QStringLiteral("NextCycle");
const QString KeyLastFull = QStringLiteral("LastFull");
const QString KeyLastDay = QStringLiteral("LastDay");
const QString KeySilent = QStringLiteral("Silent");
const QString KeyFullFailed = QStringLiteral("FullFailed");

// The number of schedule sections a file claims to hold.
int StoredCount(const TMemIniFile &Ini) { return qBound(0, Ini.ReadInteger(SecConfig, KeyCount, 0), MaxSchedules); }

// Diff and Silent are left out, so changing them keeps the counters. Task is compared with regard
// to case, so a path that differs just in case counts as another rotation.
bool SameRotation(const TSchedTask &A, const TSchedTask &B) {
  return A.Task == B.Task && A.Cycles == B.Cycles && A.Steps == B.Steps && A.FirstDay == B.FirstDay;
}

}  // namespace

int FindSchedule(const TSchedules &Schedules, const QString &Name) {
  for (int i = 0; i < Schedules.size(); ++i)
    if (Schedules.at(i).SName.compare(Name, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

void NormalizeSchedule(TSchedTask &S) {
  // Cycles and Steps are bounded first because the counters below are measured against their
  // product. Each is bounded on its own: 499 x 999 = 498501 steps passes here, although
  // ValidateSchedule would refuse that total.
  S.Cycles = qBound(MinCycles, S.Cycles, MaxCycles);
  S.Steps = qBound(MinSteps, S.Steps, MaxSteps);
  if (S.IsWeekly() && (S.FirstDay < 1 || S.FirstDay > 7)) S.FirstDay = 1;
  const int total = S.TotalSteps();
  // A counter outside the rotation starts it anew.
  if (S.NextCyc < 0 || S.NextCyc > total) S.NextCyc = 0;
  // LastFull must be corrected before FullFailed is judged: a value beyond the rotation becomes 0
  // here, and that in turn clears the flag.
  if (S.LastFull < 0 || S.LastFull > total) S.LastFull = 0;
  if (S.LastDay < 0) S.LastDay = 0;
  // Only a weekly schedule waits for the full backup it makes first.
  if (!S.IsWeekly() || S.LastFull == 0) S.FullFailed = false;
}

int DayNumber(const QDate &Date) { return int(DateTimeOfDate(Date)); }

QDate DateOfDayNumber(int Day) { return DateOfDateTime(Day); }

QString SchedSectionName(int Index) {
  return QStringLiteral("Sched") + QStringLiteral("%1").arg(Index, 2, 10, QLatin1Char('0'));
}

TScheduleCheck ValidateSchedule(const TSchedules &Schedules, const TSchedTask &S, int Row,
                                QString &Message) {
  Message.clear();
  // A replacement (Row 0 or higher) does not lengthen the list, so it is still accepted when the
  // list is full.
  if (Row < 0 && Schedules.size() >= MaxSchedules) {
    Message = SafeFormat(BvTr("The list of schedules is full: it holds at most %u schedules!"), MaxSchedules);
    return scFull;
  }
  if (S.SName.trimmed().isEmpty()) {
    Message = BvTr("Please specify a name for this schedule!");
    return scName;
  }
  // Skipping Row lets an edited schedule keep its own name or change just its case.
  for (int i = 0; i < Schedules.size(); ++i) {
    if (i != Row && Schedules.at(i).SName.compare(S.SName, Qt::CaseInsensitive) == 0) {
      Message = BvTr("Please select a unique name for this schedule!");
      return scName;
    }
  }
  // Its scheduled tasks and shortcuts would hand the name over as an option.
  Message = OptionLikeNameError(S.SName);
  if (!Message.isEmpty()) return scName;
  // A relative path would name another file in every folder a run starts in.
  if (S.Task.isEmpty() || !IsAbsolutePath(S.Task) || !QFileInfo(S.Task).isFile()) {
    Message = BvTr("Please select a valid backup task!");
    return scTask;
  }
  // Widened before multiplying, since S has not been through NormalizeSchedule and its product
  // might not fit an int. A weekly schedule passes with 99 cycles (693 steps) and fails with 100
  // (700); otherwise 3 x 333 = 999 passes and 4 x 250 = 1000 fails.
  const qint64 total = qint64(S.Steps) * S.Cycles;
  const QString fmt = BvTr("The total number of steps exceeds the maximum of %u!");
  // With 7 steps the total can shrink only through the cycles if the schedule is to stay weekly,
  // so that field is reported; otherwise it is the steps.
  if (S.Steps == 7) {
    if (total > MaxWeeklyTotal) {
      Message = SafeFormat(fmt, MaxWeeklyTotal);
      return scCycles;
    }
  } else if (total > MaxTotalSteps) {
    Message = SafeFormat(fmt, MaxTotalSteps);
    return scSteps;
  }
  return scValid;
}

void ReadPlanerSettings(const QString &IniName, TPlanerSettings &Settings) {
  const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(IniName);
  // The present value serves as the default, so a missing key leaves the caller's preset alone.
  Settings.Top = ini.ReadInteger(SecConfig, KeyTop, Settings.Top);
  Settings.Left = ini.ReadInteger(SecConfig, KeyLeft, Settings.Left);
  Settings.JobDir = ini.ReadString(SecConfig, KeyJobDir, Settings.JobDir);
  Settings.Schedules.clear();
  const int count = StoredCount(ini);
  for (int i = 0; i < count; ++i) {
    const QString sec = SchedSectionName(i);
    TSchedTask s;
    // A section without a name takes its section name. UpdateScheduleState uses the same fallback
    // and so finds such a schedule again.
    s.SName = ini.ReadString(sec, KeyName, sec);
    s.Task = ini.ReadString(sec, KeyTask, QString());
    s.Cycles = ini.ReadInteger(sec, KeyCycles, 2);
    s.Steps = ini.ReadInteger(sec, KeySteps, 7);
    s.FirstDay = ini.ReadInteger(sec, KeyFirstDay, 1);
    s.Diff = ini.ReadBool(sec, KeyDiff, true);
    s.NextCyc = ini.ReadInteger(sec, KeyNextCycle, 0);
    s.LastFull = ini.ReadInteger(sec, KeyLastFull, 0);
    s.LastDay = ini.ReadInteger(sec, KeyLastDay, 0);
    s.Silent = ini.ReadBool(sec, KeySilent, false);
    s.FullFailed = ini.ReadBool(sec, KeyFullFailed, false);
    NormalizeSchedule(s);
    Settings.Schedules.append(s);
  }
}

void WritePlanerSettings(const QString &IniName, const TPlanerSettings &Settings) {
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(IniName, true);
  ini.WriteProgramHeader(Settings.ProgramName, Settings.Version);

  // The same bound that StoredCount applies on reading, so the stored count matches the sections
  // written.
  const int count = qMin(int(Settings.Schedules.size()), MaxSchedules);
  ini.WriteInteger(SecConfig, KeyTop, Settings.Top);
  ini.WriteInteger(SecConfig, KeyLeft, Settings.Left);
  ini.WriteString(SecConfig, KeyJobDir, Settings.JobDir);
  ini.WriteInteger(SecConfig, KeyCount, count);
  for (int i = 0; i < count; ++i) {
    const TSchedTask &s = Settings.Schedules.at(i);
    const QString sec = SchedSectionName(i);
    ini.WriteString(sec, KeyName, s.SName);
    ini.WriteString(sec, KeyTask, s.Task);
    ini.WriteInteger(sec, KeyCycles, s.Cycles);
    ini.WriteInteger(sec, KeySteps, s.Steps);
    ini.WriteInteger(sec, KeyFirstDay, s.FirstDay);
    ini.WriteBool(sec, KeyDiff, s.Diff);
    ini.WriteInteger(sec, KeyNextCycle, s.NextCyc);
    ini.WriteInteger(sec, KeyLastFull, s.LastFull);
    ini.WriteInteger(sec, KeyLastDay, s.LastDay);
    ini.WriteBool(sec, KeySilent, s.Silent);
    // Leaving the key out is enough here, as the file starts out cleared and a missing key reads
    // as false.
    if (s.FullFailed) ini.WriteBool(sec, KeyFullFailed, true);
  }
  ini.UpdateFile();
}

bool UpdateScheduleState(const QString &IniName, const TSchedTask &S) {
  // Never create a settings file just to note a step.
  if (!QFileInfo(IniName).isFile()) return false;
  QString section;
  {
    // The block ends the reader's life before the same file is opened for writing.
    const TUnicodeIniFile reader = TUnicodeIniFile::CreateForRead(IniName);
    const int count = StoredCount(reader);
    // A section name is never empty, so an empty section means "not found yet" and the first match
    // ends the loop.
    for (int i = 0; i < count && section.isEmpty(); ++i) {
      const QString sec = SchedSectionName(i);
      if (reader.ReadString(sec, KeyName, sec).compare(S.SName, Qt::CaseInsensitive) == 0) section = sec;
    }
  }
  if (section.isEmpty()) return false;
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(IniName, false);
  ini.WriteInteger(section, KeyNextCycle, S.NextCyc);
  ini.WriteInteger(section, KeyLastFull, S.LastFull);
  ini.WriteInteger(section, KeyLastDay, S.LastDay);
  if (S.FullFailed) ini.WriteBool(section, KeyFullFailed, true);
  else ini.DeleteKey(section, KeyFullFailed);
  ini.UpdateFile();
  return true;
}

void TakeStoredStepState(TSchedules &Schedules, const QString &IniName, const QStringList &Reset) {
  if (!QFileInfo(IniName).isFile()) return;
  TPlanerSettings stored;
  try {
    // Read into a separate object, so a failure halfway through leaves the caller's list
    // untouched.
    ReadPlanerSettings(IniName, stored);
  } catch (const EBvError &) {
    return;
  }
  for (TSchedTask &s : Schedules) {
    if (Reset.contains(s.SName, Qt::CaseInsensitive)) continue;
    const int i = FindSchedule(stored.Schedules, s.SName);
    // A step number has meaning only within its rotation: step 9 is the second step of cycle 2
    // with 7 steps per cycle, but the fourth with 5.
    if (i < 0 || !SameRotation(stored.Schedules.at(i), s)) continue;
    const TSchedTask &t = stored.Schedules.at(i);
    // The four values are taken together because they describe one state; a LastFull from one run
    // beside a NextCyc from another would not fit.
    s.NextCyc = t.NextCyc;
    s.LastFull = t.LastFull;
    s.LastDay = t.LastDay;
    s.FullFailed = t.FullFailed;
  }
}
