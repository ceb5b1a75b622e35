/*
 * Turns a trigger's bit masks, interval counts and ISO texts into translated phrases for display.
 * TriggerDescription is the main path: startTexts splits the start boundary into clock and date, a
 * switch on the trigger's kind picks the sentence, and the mask and interval helpers fill its
 * places. The functions keep no state of their own, but the results depend on the translation and
 * on SuiteFormatSettings, so they suit display and not storage.
 */
#include "TaskTexts.h"

#include "BuConsts.h"
#include "DayNames.h"
#include "GnuGetText.h"
#include "StringFormat.h"
#include "StringUtils.h"
#include "suite/BvUtils.h"
#include "TaskTimes.h"

#include <QLocale>
#include <QStringList>

namespace {

constexpr quint32 kSecondsPerDay = 86400;
constexpr quint32 kSecondsPerHour = 3600;
constexpr quint32 kSecondsPerMinute = 60;
constexpr int kDaysInWeek = 7;
constexpr int kMonthsInYear = 12;
constexpr int kNumberedDays = 31;
const QString kSeparator = QStringLiteral(", ");

// The boundary's date and clock texts.
void startTexts(const TTaskTriggerData &T, QString &Time, QString &Date, bool &HasStart) {
  // The boundary is shown as written, without applying its offset: 06:30+01:00 gives 06:30.
  // Without a readable boundary both texts are empty and HasStart is false.
  const QDateTime start = IsoToDateTime(T.StartBoundary);
  HasStart = start.isValid();
  Time = HasStart ? ShortTimeText(start) : QString();
  Date = HasStart ? SuiteFormatSettings.toString(start.date(), QLocale::ShortFormat) : QString();
}

QString repetitionClause(const TTaskTriggerData &T) {
  // A text that gives 0 seconds counts as not set: no interval means no clause, no duration a
  // repetition without end. PT15M with PT1H gives "repeat every 15 minutes for a duration of 1
  // hour".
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
  // Bits from 7 up are ignored, and no bits give an empty text. 0x22 has bits 1 and 5 set, so it
  // lists Monday and Friday in the locale's words.
  for (int i = 0; i < kDaysInWeek; ++i)
    if (Days & (1u << i)) names << LongDayName(i, true);
  return names.join(kSeparator);
}

QString WeeksOfMonthText(quint32 Weeks) {
  // The position in this table is the bit number, and the words are the keys for translation.
  // 0x11, bits 0 and 4, gives "First, Last".
  const char *const texts[] = {"First", "Second", "Third", "Fourth", "Last"};
  QStringList names;
  for (int i = 0; i < 5; ++i)
    if (Weeks & (1u << i)) names << BvTrRes(texts[i]);
  return names.join(kSeparator);
}

QString DaysOfMonthText(quint32 Days) {
  QStringList names;
  // Bit 30 is day 31; the bit for the last day of any month is tested apart, after the loop, so
  // "Last" ends the list.
  for (int i = 0; i < kNumberedDays; ++i)
    if (Days & (1u << i)) names << QString::number(i + 1);
  if (Days & kLastDayOfMonthBit) names << BvTrRes("Last");
  return names.join(kSeparator);
}

QString MonthsOfYearText(quint32 Months) {
  QStringList names;
  // QLocale numbers months from 1 while the mask starts at bit 0, hence i + 1.
  for (int i = 0; i < kMonthsInYear; ++i)
    if (Months & (1u << i)) names << SuiteFormatSettings.standaloneMonthName(i + 1, QLocale::LongFormat);
  return names.join(kSeparator);
}

QString IntervalText(quint32 Seconds) {
  // The largest unit alone is told and the remainder is dropped: 5400 seconds has h = 1 and m = 30
  // and gives the hour text, 90000 the day text.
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

QString TriggerDescription(const TTaskTriggerData &T) {
  QString time, date;
  bool hasStart = false;
  startTexts(T, time, date, hasStart);
  // The event, boot and logon branches add the start through startingClause, which is empty
  // without a valid boundary; the time and calendar branches put time and date straight into their
  // sentence.
  switch (T.Kind) {
    case TASK_TRIGGER_EVENT: return BvTrRes("On an event") + startingClause(time, date, hasStart);
    case TASK_TRIGGER_TIME: return SafeFormat(BvTrRes("At %0:s on %1:s"), time, date);
    // An interval of 0 or 1 reads as every day; from 2 on the number is shown and the repetition
    // follows.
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
