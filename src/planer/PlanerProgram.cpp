/*
 * Keeps the planner's state and hands the step run to Runner. Create has to come first: it settles
 * the folders, then the command line, then reads the settings. The schedules live in
 * Runner.Schedules, where the list methods change them in memory until WriteSettings saves them.
 * AddSchedule and ReplaceSchedule also note names in FReset, which StartBackup and WriteSettings
 * pass to TakeStoredStepState when they take over steps stored by other runs.
 */
#include "PlanerProgram.h"

#include "BuConsts.h"
#include "DayNames.h"
#include "Exceptions.h"
#include "PathUtils.h"
#include "PlanerOptions.h"
#include "ProgramIdentity.h"
#include "StringUtils.h"
#include "platform/LogonType.h"
#include "suite/BvUtils.h"
#include "suite/UnattendedOptions.h"

#include <QFileInfo>

namespace {

// Scheduled tasks of a schedule are named with this prefix before its name.
const QString ScheduleTaskMark = QStringLiteral("Schedule-");

}  // namespace

TPlanerProgram::TPlanerProgram(TScheduleReporter *Reporter) : Runner(Reporter), FReporter(Reporter) {}

void TPlanerProgram::Create(const QStringList &Args) {
  QString progPath;
  GetSuitePaths(AppPath, UserPath, progPath);
  JobDir = UserPath + QStringLiteral("Borvane/");
  Runner.IsBatch = IsBatchSession();
  Runner.BvPath = FindBackupProgram();
  Runner.IniName = GetPlanerIniName(AppPath, PrgName);

  TPlanerCommandLine cmd;
  // The default name goes in first, so it survives when the arguments hold no "ini".
  cmd.IniName = Runner.IniName;
  ParsePlanerCommandLine(Args, AppPath, cmd);
  Runner.IniName = cmd.IniName;
  Runner.SchedName = cmd.SchedName;
  Runner.OtherOptions = cmd.OtherOptions;
  Runner.Wait = cmd.Wait;
  Runner.IntAct = cmd.IntAct;
  UseAltIni = cmd.UseAltIni;
  UseDarkMode = cmd.UseDarkMode;

  // Needs the final IniName; any earlier, the default file would be read even when "ini" names
  // another.
  ReadSettings();
  Runner.DefOptions = BuildDefOptions(Runner.IniName, UseAltIni);
}

// On EBvError the method returns before any member is set, so JobDir keeps the folder from Create
// and HavePosition stays as it was.
void TPlanerProgram::ReadSettings() {
  TPlanerSettings s;
  s.JobDir = JobDir;
  try {
    ReadPlanerSettings(Runner.IniName, s);
  } catch (const EBvError &e) {
    // Nothing read: the list starts empty, and the user is told why.
    FReporter->ErrorBox(e.Message());
    return;
  }
  HavePosition = QFileInfo(Runner.IniName).isFile();
  Top = s.Top;
  Left = s.Left;
  JobDir = s.JobDir;
  Runner.Schedules = s.Schedules;
}

// ---------------------------------------------------------------------------
// The list

TScheduleCheck TPlanerProgram::AddSchedule(TSchedTask S, QString &Message) {
  const TScheduleCheck check = ValidateSchedule(Runner.Schedules, S, -1, Message);
  if (check != scValid) return check;
  // NextCyc 0 marks a rotation that has not started: PlanScheduleStep begins a weekly one on its
  // first day and any other at once with step 1.
  S.NextCyc = 0;
  S.LastFull = 0;
  S.LastDay = 0;
  S.FullFailed = false;
  Runner.Schedules.append(S);
  FReset << S.SName;
  UpdateActive();
  return scValid;
}

TScheduleCheck TPlanerProgram::ReplaceSchedule(int Row, TSchedTask S, QString &Message) {
  if (Row < 0 || Row >= Count()) return scValid;
  const TScheduleCheck check = ValidateSchedule(Runner.Schedules, S, Row, Message);
  if (check != scValid) return check;
  // Even an edit that leaves cycles and steps alone starts the rotation over.
  S.NextCyc = 0;
  S.LastFull = 0;
  S.LastDay = 0;
  S.FullFailed = false;
  Runner.Schedules[Row] = S;
  FReset << S.SName;
  UpdateActive();
  return scValid;
}

bool TPlanerProgram::RemoveSchedule(int Row) {
  if (Row < 0 || Row >= Count()) return false;
  Runner.Schedules.removeAt(Row);
  return true;
}

void TPlanerProgram::SetActiveTasks(const QStringList &TaskNames) {
  FActiveTasks.clear();
  for (const QString &name : TaskNames) {
    // In "X Schedule-Daily" the mark is found at 2 and is 9 long, so the name is taken from 11:
    // "Daily". A name without the mark is kept whole.
    const int mark = name.indexOf(ScheduleTaskMark);
    FActiveTasks << (mark >= 0 ? name.mid(mark + ScheduleTaskMark.size()) : name);
  }
  UpdateActive();
}

void TPlanerProgram::UpdateActive() {
  // Case is ignored, so a schedule "daily" is active for the task "Schedule-Daily".
  for (TSchedTask &s : Runner.Schedules) s.Active = FActiveTasks.contains(s.SName, Qt::CaseInsensitive);
}

QStringList TPlanerProgram::RowTexts(int Row) const {
  if (Row < 0 || Row >= Count()) return {};
  const TSchedTask &s = Runner.Schedules.at(Row);
  return {MarkOptionLikeName(s.SName, s.SName),
          QFileInfo(s.Task).fileName(),
          s.Active ? QStringLiteral("A") : QStringLiteral(" "),
          QString::number(s.Cycles),
          QString::number(s.Steps),
          ShortDayName(s.IsWeekly() ? s.FirstDay : 0),
          s.Diff ? QStringLiteral("Diff") : QStringLiteral("Incr")};
}

TStepOutcome TPlanerProgram::StartBackup(int Row) {
  if (Row < 0 || Row >= Count()) return soNoSchedule;
  // Without this, a step stored by a scheduled run in the meantime would be planned again from the
  // older counter in memory.
  TakeStoredStepState(Runner.Schedules, Runner.IniName, FReset);
  return Runner.RunScheduleStep(Row, Runner.DefOptions);
}

void TPlanerProgram::WriteSettings(int WindowTop, int WindowLeft) {
  // Has to come before the schedules are copied into s, else older counters would be written over
  // the stored ones.
  TakeStoredStepState(Runner.Schedules, Runner.IniName, FReset);
  TPlanerSettings s;
  s.Top = WindowTop;
  s.Left = WindowLeft;
  s.JobDir = JobDir;
  s.Schedules = Runner.Schedules;
  WritePlanerSettings(Runner.IniName, s);
  // Set after the write, so the members keep the former position when WritePlanerSettings raises.
  Top = WindowTop;
  Left = WindowLeft;
  HavePosition = true;
}

// ---------------------------------------------------------------------------
// Command lines

QString TPlanerProgram::DefOptionsText() const {
  QStringList quoted;
  for (const QString &o : Runner.DefOptions) quoted << QuoteIfNeeded(o, QStringLiteral(" "));
  return quoted.join(QLatin1Char(' '));
}

QStringList TPlanerProgram::EditTaskArguments(int Row) const {
  if (Row < 0 || Row >= Count()) return {};
  return {Runner.Schedules.at(Row).Task, BuildOptionValue(BvOpt::StartApp, PlanerStartAppWord), BuildOption(BvOpt::Edit)};
}
