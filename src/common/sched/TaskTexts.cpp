#include "TaskTexts.h"

#include "BuConsts.h"
#include "ErrorCodes.h"
#include "GnuGetText.h"
#include "platform/PlanerUtils.h"
#include "StringUtils.h"
#include "suite/BvUtils.h"
#include "suite/RunExit.h"
#include "TaskSchedError.h"
#include "TaskTimes.h"

#include <QLocale>
#include <QStringList>

#include <cstring>

namespace {

constexpr quint32 kSecondsPerDay = 86400;
constexpr quint32 kSecondsPerHour = 3600;
constexpr quint32 kSecondsPerMinute = 60;
constexpr int kDaysInWeek = 7;
constexpr int kMonthsInYear = 12;
constexpr int kNumberedDays = 31;
const QString kSeparator = QStringLiteral(", ");
// A program's exit code lies in 0..255; the runner's own results do not.
constexpr int kMaxExitCode = 255;
// A death by signal is recorded as 128 + the signal.
constexpr int kSignalExitBase = 128;
constexpr int kMaxSignal = 64;

// The boundary's date and clock texts.
void startTexts(const TTaskTriggerData &T, QString &Time, QString &Date, bool &HasStart) {
  const QDateTime start = IsoToDateTime(T.StartBoundary);
  HasStart = start.isValid();
  Time = HasStart ? ShortTimeText(start) : QString();
  Date = HasStart ? SuiteFormatSettings.toString(start.date(), QLocale::ShortFormat) : QString();
}

QString repetitionClause(const TTaskTriggerData &T) {
  const quint32 interval = DurationToSeconds(T.RepetitionInterval);
  if (interval == 0) return QString();
  const quint32 duration = DurationToSeconds(T.RepetitionDuration);
  const QString length = duration == 0 ? BvTrRes("Indefinitely") : DurationAmountText(duration);
  return SafeFormat(BvTrRes(" - After triggered, repeat every %0:s for a duration of %1:s"),
                    DurationAmountText(interval), length);
}

QString startingClause(const QString &Time, const QString &Date, bool HasStart) {
  return HasStart ? SafeFormat(BvTrRes(", starting at %0:s on %1:s"), Time, Date) : QString();
}

}  // namespace

QString TaskTimeToText(const QDateTime &Value) { return Value.isValid() ? DateTimeToText(Value) : QString(); }

QString ShortTimeText(const QDateTime &Value) { return Value.time().toString(QStringLiteral("HH:mm")); }

QString DaysOfWeekText(quint32 Days) {
  QStringList names;
  for (int i = 0; i < kDaysInWeek; ++i)
    if (Days & (1u << i)) names << LongDayName(i, true);
  return names.join(kSeparator);
}

QString WeeksOfMonthText(quint32 Weeks) {
  const char *const texts[] = {"First", "Second", "Third", "Fourth", "Last"};
  QStringList names;
  for (int i = 0; i < 5; ++i)
    if (Weeks & (1u << i)) names << BvTrRes(texts[i]);
  return names.join(kSeparator);
}

QString DaysOfMonthText(quint32 Days) {
  QStringList names;
  for (int i = 0; i < kNumberedDays; ++i)
    if (Days & (1u << i)) names << QString::number(i + 1);
  if (Days & kLastDayOfMonthBit) names << BvTrRes("Last");
  return names.join(kSeparator);
}

QString MonthsOfYearText(quint32 Months) {
  QStringList names;
  for (int i = 0; i < kMonthsInYear; ++i)
    if (Months & (1u << i)) names << SuiteFormatSettings.standaloneMonthName(i + 1, QLocale::LongFormat);
  return names.join(kSeparator);
}

QString IntervalText(quint32 Seconds) {
  if (Seconds >= kSecondsPerDay)
    return FormatCount(QString(), BvTrRes("every day"), BvTrRes("every %u days"), int(Seconds / kSecondsPerDay), false);
  const int h = int(Seconds / kSecondsPerHour);
  const int m = int(Seconds % kSecondsPerHour / kSecondsPerMinute);
  const int s = int(Seconds % kSecondsPerMinute);
  if (h > 0) return FormatCount(QString(), BvTrRes("every hour"), BvTrRes("every %u hours"), h, false);
  if (m > 0) return FormatCount(QString(), BvTrRes("every minute"), BvTrRes("every %u minutes"), m, false);
  return FormatCount(QString(), BvTrRes("every second"), BvTrRes("every %u seconds"), s, false);
}

QString DurationAmountText(quint32 Seconds) {
  if (Seconds >= kSecondsPerDay)
    return FormatCount(QString(), BvTrRes("1 day"), BvTrRes("%u days"), int(Seconds / kSecondsPerDay), false);
  const int h = int(Seconds / kSecondsPerHour);
  const int m = int(Seconds % kSecondsPerHour / kSecondsPerMinute);
  const int s = int(Seconds % kSecondsPerMinute);
  if (h > 0) return FormatCount(QString(), BvTrRes("1 hour"), BvTrRes("%u hours"), h, false);
  if (m > 0) return FormatCount(QString(), BvTrRes("1 minute"), BvTrRes("%u minutes"), m, false);
  return FormatCount(QString(), BvTrRes("1 second"), BvTrRes("%u seconds"), s, false);
}

QString TaskResultText(int LastResult) {
  if (LastResult < 0 || LastResult > kMaxExitCode) return SystemErrorMessage(LastResult);
  // What the suite's programs mean by their exit codes.
  const char *meaning = nullptr;
  switch (LastResult) {
    case reDone: meaning = "done"; break;
    case reNotRun: meaning = "nothing ran"; break;
    case reFailed: meaning = "it ran, but not all went well"; break;
    case reCancelled: meaning = "the run was cancelled"; break;
    case reNoBackupProgram: meaning = "the backup program is missing or could not be started"; break;
    case reNoDisplay: meaning = "the run needs a display and there is none"; break;
    case reEndActionFailed: meaning = "the end action failed"; break;
    default: break;
  }
  if (meaning) return SafeFormat(BvTrRes("Exit code %d: %s"), LastResult, BvTrRes(meaning));
  const int signal = LastResult - kSignalExitBase;
  if (signal > 0 && signal <= kMaxSignal)
    return SafeFormat(BvTrRes("Exit code %d: ended by signal %d (%s)"), LastResult, signal,
                      QString::fromLocal8Bit(strsignal(signal)));
  return SafeFormat(BvTrRes("Exit code %d"), LastResult);
}

QString TriggerDescription(const TTaskTriggerData &T) {
  QString time, date;
  bool hasStart = false;
  startTexts(T, time, date, hasStart);
  switch (T.Kind) {
    case TASK_TRIGGER_EVENT: return BvTrRes("On an event") + startingClause(time, date, hasStart);
    case TASK_TRIGGER_TIME: return SafeFormat(BvTrRes("At %0:s on %1:s"), time, date);
    case TASK_TRIGGER_DAILY:
      // Every day never shows the repetition clause (as the scheduler's own list does).
      if (T.DaysInterval < 2) return SafeFormat(BvTrRes("At %s every day"), time);
      return SafeFormat(BvTrRes("At %0:s every %1:u days"), time, T.DaysInterval) + repetitionClause(T);
    case TASK_TRIGGER_WEEKLY:
      if (T.WeeksInterval < 2)
        return SafeFormat(BvTrRes("At %0:s every %1:s of every week, starting %2:s"), time, DaysOfWeekText(T.DaysOfWeek), date);
      return SafeFormat(BvTrRes("At %0:s every %1:s of every %2:u weeks, starting %3:s"), time,
                        DaysOfWeekText(T.DaysOfWeek), T.WeeksInterval, date);
    case TASK_TRIGGER_MONTHLY:
      return SafeFormat(BvTrRes("At %0:s on %1:s of %2:s, starting %3:s"), time, DaysOfMonthText(T.DaysOfMonth),
                        MonthsOfYearText(T.MonthsOfYear), date);
    case TASK_TRIGGER_MONTHLYDOW:
      return SafeFormat(BvTrRes("Runs on the %0:s %1:s, each %2:s starting %3:s"), WeeksOfMonthText(T.WeeksOfMonth),
                        DaysOfWeekText(T.DaysOfWeek), MonthsOfYearText(T.MonthsOfYear), date);
    case TASK_TRIGGER_IDLE: return BvTrRes("When computer is idle");
    case TASK_TRIGGER_REGISTRATION: return BvTrRes("When task is created or modified");
    case TASK_TRIGGER_BOOT: return BvTrRes("At system startup") + startingClause(time, date, hasStart);
    case TASK_TRIGGER_LOGON: {
      const QString who = T.UserId.isEmpty() ? BvTrRes("At logon of any user") : SafeFormat(BvTrRes("At logon of %s"), T.UserId);
      return who + startingClause(time, date, hasStart);
    }
    default: return BvTrRes("Unknown");
  }
}
