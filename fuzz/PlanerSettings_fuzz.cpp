// BvPlaner.ini as a damaged disk or a hand edit may leave it: reading gives
// schedules or raises EBvError; every schedule read is one whose next step
// can be worked out on any day; schedules once read are written and read
// back unchanged, and a step noted in the file lands on its schedule only.
#include "FuzzSupport.h"

#include "Exceptions.h"
#include "planer/ScheduleRun.h"
#include "planer/Schedules.h"

namespace {

// Round trips are checked for lists of ordinary size; a huge count only has
// to be read without harm.
constexpr int MaxRoundTrip = 200;

bool SameSchedule(const TSchedTask &A, const TSchedTask &B) {
  return A.SName == B.SName && A.Task == B.Task && A.Cycles == B.Cycles && A.Steps == B.Steps &&
         A.FirstDay == B.FirstDay && A.NextCyc == B.NextCyc && A.LastFull == B.LastFull && A.LastDay == B.LastDay &&
         A.Diff == B.Diff && A.Silent == B.Silent && A.FullFailed == B.FullFailed;
}

void CheckSteps(const TSchedTask &S) {
  if (S.Cycles < MinCycles || S.Cycles > MaxCycles || S.Steps < MinSteps || S.Steps > MaxSteps)
    bvfuzz::Fail("a rotation out of range was kept");
  if (S.NextCyc < 0 || S.NextCyc > S.TotalSteps() || S.LastFull < 0 || S.LastFull > S.TotalSteps())
    bvfuzz::Fail("a step counter outside the rotation was kept");
  if (S.IsWeekly() && (S.FirstDay < 1 || S.FirstDay > 7)) bvfuzz::Fail("a weekly schedule without its day");
  // A Monday and a Thursday, once as the day of the last start, and the days
  // around the last start the file names.
  QList<QDate> days{QDate(2024, 1, 1), QDate(2024, 1, 4)};
  const QDate last = DateOfDayNumber(S.LastDay);
  if (S.LastDay > 0 && last.isValid()) days << last.addDays(-1) << last << last.addDays(1) << last.addDays(9);
  for (const QDate &day : days) {
    if (!day.isValid()) continue;
    const TScheduleStep step = PlanScheduleStep(S, day, S.LastDay == DayNumber(day));
    if (step.Waiting) continue;
    if (step.Step < 1 || step.Step > S.TotalSteps()) bvfuzz::Fail("a step outside the rotation");
    if (step.Folder.size() < 4 || !step.Folder.startsWith(QLatin1String("Bu"))) bvfuzz::Fail("no step folder");
    if (step.Next.NextCyc < 1 || step.Next.NextCyc > S.TotalSteps()) bvfuzz::Fail("the next step left the rotation");
    // A weekly step is the day's: its folder and its place after the first day.
    if (S.IsWeekly()) {
      if (!step.Folder.startsWith(QLatin1String("Bu") + WeekdayAbbreviation(day.dayOfWeek())))
        bvfuzz::Fail("a weekly step in another weekday's folder");
      if ((step.Step - 1) % 7 != (day.dayOfWeek() - S.FirstDay + 7) % 7) bvfuzz::Fail("a weekly step off its day");
      if (step.FullFirst && step.FullStep != step.Next.LastFull) bvfuzz::Fail("a full backup made up off its step");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  const QByteArray bytes(reinterpret_cast<const char *>(Data), int(Size));
  bvfuzz::ResetScratch();
  const QString file = bvfuzz::WriteScratchFile(QStringLiteral("BvPlaner.ini"), bytes);

  TPlanerSettings s;
  try {
    ReadPlanerSettings(file, s);
  } catch (const EBvError &) {
    return 0;
  }
  if (s.Schedules.size() > MaxSchedules) bvfuzz::Fail("more schedules read than the list keeps");
  for (const TSchedTask &t : s.Schedules) CheckSteps(t);
  if (s.Schedules.size() > MaxRoundTrip) return 0;

  s.ProgramName = QStringLiteral("BvPlaner");
  s.Version = QStringLiteral("3.11");
  const QString copy = bvfuzz::ScratchDir() + QStringLiteral("/copy.ini");
  try {
    WritePlanerSettings(copy, s);
  } catch (const EBvError &) {
    bvfuzz::Fail("settings read could not be written");
  }
  TPlanerSettings again;
  ReadPlanerSettings(copy, again);
  if (again.Schedules.size() != s.Schedules.size()) bvfuzz::Fail("schedules lost in a write");
  for (int i = 0; i < s.Schedules.size(); ++i)
    if (!SameSchedule(s.Schedules.at(i), again.Schedules.at(i))) bvfuzz::Fail("a schedule changed in a write");
  if (again.JobDir != s.JobDir || again.Top != s.Top || again.Left != s.Left) bvfuzz::Fail("a setting changed");

  // A step noted for the first schedule changes it and nothing else.
  if (s.Schedules.isEmpty()) return 0;
  TSchedTask noted = s.Schedules.at(0);
  noted.NextCyc = noted.TotalSteps();
  noted.LastDay = DayNumber(QDate(2024, 1, 4));
  try {
    if (!UpdateScheduleState(copy, noted)) bvfuzz::Fail("a schedule of the file was not found by its name");
  } catch (const EBvError &) {
    bvfuzz::Fail("a step could not be noted");
  }
  TSchedules list = s.Schedules;
  TakeStoredStepState(list, copy, {});
  const int first = FindSchedule(list, noted.SName);
  for (int i = 0; i < list.size(); ++i) {
    const bool same = list.at(i).SName.compare(noted.SName, Qt::CaseInsensitive) == 0;
    if (i == first && (list.at(i).NextCyc != noted.NextCyc || list.at(i).LastDay != noted.LastDay))
      bvfuzz::Fail("the noted step was not taken");
    if (!same && !SameSchedule(list.at(i), s.Schedules.at(i))) bvfuzz::Fail("another schedule took a step");
  }
  return 0;
}
