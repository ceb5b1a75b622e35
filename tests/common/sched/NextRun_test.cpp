// The one next-run calculation, as a table: every trigger kind, both
// daylight-saving changes in Berlin and New York, last day and last week of a
// month, every N weeks, repetition within a duration. Each row that systemd's
// calendar expressions can say is checked against `systemd-analyze calendar`.
#include "sched/NextRun.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QRegularExpression>
#include <QStandardPaths>

#include <ctime>

namespace {

// Runs a table of trigger cases through the next-run calculation and compares the starts it gives
// with hand-written local times and, where a row has an expression and the tool is installed, with
// systemd's answer. rows() holds the cases, triggerOf() turns one into a trigger, and nextTimes()
// steps from start to start by feeding each result back in. The table test must set TZ and call
// tzset() before it parses anything, since most of the times carry no offset and are read in the
// row's zone. Two separate tests cover whole tasks and the listing of starts between two instants.
struct TRow {
  const char *Name;
  const char *Tz;
  int Kind;
  const char *Start;
  const char *After;
  QStringList Expected;  // local times with their offsets
  const char *Systemd = nullptr;  // the equivalent calendar expression, if any
  // systemd passes over a time the clock skips; this calculation moves it on
  // (a daily backup is never lost): the row's moved times are left out of the comparison.
  bool SkippedHour = false;
  // Zero means "not given": the daily rows that leave DaysInterval at 0 still expect a start every
  // day.
  int DaysInterval = 0, WeeksInterval = 0;
  // Bit masks counted from bit 0: day 15 is 1u << 14, February is 2, the first week is 1. Months
  // left at 0 allows every month, as the row for the 31st expects.
  quint32 DaysOfWeek = 0, DaysOfMonth = 0, Months = 0, Weeks = 0;
  const char *Interval = "", *Duration = "", *End = "";
  bool Enabled = true;
};

// Sunday is bit 0, so Monday is 1 << 1 and Friday 1 << 5.
constexpr quint32 kMon = 2, kFri = 32, kSun = 1;

// Qt writes a local time in ISO form without an offset, which would make both 02:30s of the
// repeated hour look alike. Converting to a fixed offset keeps the instant and prints +02:00 or
// +01:00.
QString withOffset(const QDateTime &T) { return T.toOffsetFromUtc(T.offsetFromUtc()).toString(Qt::ISODate); }

TTaskTriggerData triggerOf(const TRow &R) {
  TTaskTriggerData t;
  t.Kind = R.Kind;
  t.StartBoundary = QString::fromLatin1(R.Start);
  t.EndBoundary = QString::fromLatin1(R.End);
  t.DaysInterval = R.DaysInterval;
  t.WeeksInterval = R.WeeksInterval;
  t.DaysOfWeek = R.DaysOfWeek;
  t.DaysOfMonth = R.DaysOfMonth;
  t.MonthsOfYear = R.Months;
  t.WeeksOfMonth = R.Weeks;
  t.RepetitionInterval = QString::fromLatin1(R.Interval);
  t.RepetitionDuration = QString::fromLatin1(R.Duration);
  t.Enabled = R.Enabled;
  return t;
}

// Relies on NextTriggerTime() giving a time strictly after its argument, or the loop would return
// the same start again. The list is shorter than Count when the schedule ends first.
QStringList nextTimes(const TTaskTriggerData &T, const QDateTime &After, int Count) {
  QStringList out;
  QDateTime t = After;
  for (int i = 0; i < Count; ++i) {
    t = NextTriggerTime(T, t);
    if (!t.isValid()) break;
    out << withOffset(t);
  }
  return out;
}

// The instants systemd gives for an expression, as UTC seconds.
QList<qint64> systemdTimes(const char *Expr, const QDateTime &After, int Count) {
  const bvtest::RunResult r = bvtest::run(
      QStringLiteral("systemd-analyze"),
      {QStringLiteral("calendar"), QStringLiteral("--iterations=%1").arg(Count),
       QStringLiteral("--base-time=@%1").arg(After.toSecsSinceEpoch()), QString::fromLatin1(Expr)});
  EXPECT_EQ(r.exitCode, 0) << r.err.constData();
  QList<qint64> times;
  // Only the UTC lines are read, so no zone abbreviation has to be interpreted; the weekday before
  // the date is passed over.
  static const QRegularExpression utc(QStringLiteral("\\(in UTC\\): \\w+ (\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d) UTC"));
  auto it = utc.globalMatch(QString::fromUtf8(r.out));
  while (it.hasNext()) {
    QDateTime t = QDateTime::fromString(it.next().captured(1), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // fromString() labels the digits as local time. This relabels them as UTC without converting;
    // otherwise the seconds would be off by the zone's offset.
    t.setTimeSpec(Qt::UTC);
    times << t.toSecsSinceEpoch();
  }
  return times;
}

// Built on the first call and never changed afterwards, so the suite can ask for its size at any
// moment and a test may hold a reference to a row.
const QList<TRow> &rows() {
  static const QList<TRow> list = [] {
    QList<TRow> l;
    TRow r{};
    // Each braced assignment replaces the whole row, putting members not listed back to their
    // defaults, so a row's extra settings must follow it. Here 02:30 does not exist on 31 March:
    // the start moves to 03:30+02:00, and the next day is back at 02:30.
    r = {"daily 02:30 on the spring-forward day, Berlin", "Europe/Berlin", TASK_TRIGGER_DAILY, "2024-03-29T02:30:00",
         "2024-03-30T12:00:00",
         {"2024-03-31T03:30:00+02:00", "2024-04-01T02:30:00+02:00", "2024-04-02T02:30:00+02:00"}, "*-*-* 02:30:00", true};
    l << r;
    // 02:30 comes twice on 27 October; only the first, at +02:00, is a start.
    r = {"daily 02:30 in the repeated hour, Berlin: once", "Europe/Berlin", TASK_TRIGGER_DAILY, "2024-10-01T02:30:00",
         "2024-10-26T12:00:00",
         {"2024-10-27T02:30:00+02:00", "2024-10-28T02:30:00+01:00", "2024-10-29T02:30:00+01:00"}, "*-*-* 02:30:00"};
    l << r;
    r = {"daily 02:30 on the spring-forward day, New York", "America/New_York", TASK_TRIGGER_DAILY,
         "2024-03-01T02:30:00", "2024-03-09T12:00:00",
         {"2024-03-10T03:30:00-04:00", "2024-03-11T02:30:00-04:00"}, "*-*-* 02:30:00", true};
    l << r;
    r = {"daily 01:30 in the repeated hour, New York: once", "America/New_York", TASK_TRIGGER_DAILY,
         "2024-10-01T01:30:00", "2024-11-02T12:00:00",
         {"2024-11-03T01:30:00-04:00", "2024-11-04T01:30:00-05:00"}, "*-*-* 01:30:00"};
    l << r;
    // The interval counts calendar days, not hours: from 29 March 07:00+01:00 to 1 April
    // 07:00+02:00 is 71 hours, yet the clock time stays 07:00.
    r = {"every 3 days across the change", "Europe/Berlin", TASK_TRIGGER_DAILY, "2024-03-29T07:00:00",
         "2024-03-28T00:00:00", {"2024-03-29T07:00:00+01:00", "2024-04-01T07:00:00+02:00", "2024-04-04T07:00:00+02:00"},
         "*-*-29/3 07:00:00"};
    r.DaysInterval = 3;
    r.Systemd = nullptr;  // systemd's "/3" restarts every month
    l << r;
    // Repetition counts elapsed time. In UTC the starts are 23:30, 00:30, 01:30 and 02:30; the
    // next, 03:30, falls on the end of the four hours and no longer counts.
    r = {"hourly repetition for four hours runs twice in the repeated hour", "Europe/Berlin", TASK_TRIGGER_TIME,
         "2024-10-27T01:30:00", "2024-10-27T00:00:00",
         {"2024-10-27T01:30:00+02:00", "2024-10-27T02:30:00+02:00", "2024-10-27T02:30:00+01:00",
          "2024-10-27T03:30:00+01:00"}};
    r.Interval = "PT1H";
    r.Duration = "PT4H";
    l << r;
    // The search begins inside a running repetition. 09:00 is the end of the hour and is left out,
    // so 08:40 is followed by the next day's 08:00.
    r = {"daily with a repetition every 20 minutes for an hour", "America/New_York", TASK_TRIGGER_DAILY,
         "2024-05-01T08:00:00", "2024-05-01T08:10:00",
         {"2024-05-01T08:20:00-04:00", "2024-05-01T08:40:00-04:00", "2024-05-02T08:00:00-04:00"}};
    r.DaysInterval = 1;
    r.Interval = "PT20M";
    r.Duration = "PT1H";
    l << r;
    // The start, Wednesday 6 March, lies in the week from Sunday 3 March. That week's Monday is
    // already past, leaving Friday the 8th; the next weeks that count begin on 17 and 31 March.
    r = {"every 2 weeks on Monday and Friday, weeks from Sunday", "Europe/Berlin", TASK_TRIGGER_WEEKLY,
         "2024-03-06T07:00:00", "2024-03-01T00:00:00",
         {"2024-03-08T07:00:00+01:00", "2024-03-18T07:00:00+01:00", "2024-03-22T07:00:00+01:00",
          "2024-04-01T07:00:00+02:00"}};
    r.WeeksInterval = 2;
    r.DaysOfWeek = kMon | kFri;
    l << r;
    r = {"weekly on Sunday", "America/New_York", TASK_TRIGGER_WEEKLY, "2024-03-01T02:30:00", "2024-03-01T00:00:00",
         {"2024-03-03T02:30:00-05:00", "2024-03-10T03:30:00-04:00", "2024-03-17T02:30:00-04:00"}, "Sun *-*-* 02:30:00",
         true};
    r.WeeksInterval = 1;
    r.DaysOfWeek = kSun;
    l << r;
    r = {"monthly on the 31st passes over shorter months", "Europe/Berlin", TASK_TRIGGER_MONTHLY,
         "2024-01-01T08:00:00", "2024-01-01T00:00:00",
         {"2024-01-31T08:00:00+01:00", "2024-03-31T08:00:00+02:00", "2024-05-31T08:00:00+02:00"}, "*-*-31 08:00:00"};
    r.DaysOfMonth = 1u << 30;
    l << r;
    r = {"monthly on the last day", "Europe/Berlin", TASK_TRIGGER_MONTHLY, "2024-01-01T08:00:00", "2024-01-01T00:00:00",
         {"2024-01-31T08:00:00+01:00", "2024-02-29T08:00:00+01:00", "2024-03-31T08:00:00+02:00",
          "2024-04-30T08:00:00+02:00"},
         "*-*~01 08:00:00"};
    r.DaysOfMonth = kLastDayOfMonthBit;
    l << r;
    r = {"monthly on the 15th and the last day of February and April", "Europe/Berlin", TASK_TRIGGER_MONTHLY,
         "2024-01-01T08:00:00", "2024-01-01T00:00:00",
         {"2024-02-15T08:00:00+01:00", "2024-02-29T08:00:00+01:00", "2024-04-15T08:00:00+02:00",
          "2024-04-30T08:00:00+02:00"}};
    r.DaysOfMonth = (1u << 14) | kLastDayOfMonthBit;
    r.Months = 2 | 8;
    l << r;
    // The last week is the last seven days of the month, not a fifth week: 26 January is the
    // fourth Friday, 29 March the fifth.
    r = {"Friday of the last week", "Europe/Berlin", TASK_TRIGGER_MONTHLYDOW, "2024-01-01T09:00:00",
         "2024-01-01T00:00:00",
         {"2024-01-26T09:00:00+01:00", "2024-02-23T09:00:00+01:00", "2024-03-29T09:00:00+01:00",
          "2024-04-26T09:00:00+02:00"},
         "Fri *-*~07/1 09:00:00"};
    r.DaysOfWeek = kFri;
    r.Weeks = kLastWeekOfMonthBit;
    l << r;
    r = {"Monday of the first week", "America/New_York", TASK_TRIGGER_MONTHLYDOW, "2024-01-01T09:00:00",
         "2024-01-01T00:00:00",
         {"2024-01-01T09:00:00-05:00", "2024-02-05T09:00:00-05:00", "2024-03-04T09:00:00-05:00",
          "2024-04-01T09:00:00-04:00"},
         "Mon *-*-01..07 09:00:00"};
    r.DaysOfWeek = kMon;
    r.Weeks = 1;
    l << r;
    r = {"one time", "Europe/Berlin", TASK_TRIGGER_TIME, "2024-06-01T10:15:00", "2024-05-01T00:00:00",
         {"2024-06-01T10:15:00+02:00"}, "2024-06-01 10:15:00"};
    l << r;
    // 10:15+02:00 is 08:15 UTC, which New York shows as 04:15-04:00; the local zone must not
    // reinterpret a start that names its offset.
    r = {"one time with its own offset is that instant", "America/New_York", TASK_TRIGGER_TIME,
         "2024-06-01T10:15:00+02:00", "2024-05-01T00:00:00", {"2024-06-01T04:15:00-04:00"}};
    l << r;
    // The search begins exactly at the start, which shows that a start equal to After is not given
    // again.
    r = {"a one-time start in the past does not come again", "Europe/Berlin", TASK_TRIGGER_TIME, "2024-06-01T10:15:00",
         "2024-06-01T10:15:00", {}};
    l << r;
    r = {"nothing at or after the end boundary", "Europe/Berlin", TASK_TRIGGER_DAILY, "2024-06-01T10:00:00",
         "2024-06-01T00:00:00", {"2024-06-01T10:00:00+02:00", "2024-06-02T10:00:00+02:00"}};
    // The third daily start would fall exactly on this boundary, so the boundary itself is
    // excluded.
    r.End = "2024-06-03T10:00:00";
    l << r;
    r = {"a disabled trigger never starts", "Europe/Berlin", TASK_TRIGGER_DAILY, "2024-06-01T10:00:00",
         "2024-06-01T00:00:00", {}};
    r.Enabled = false;
    l << r;
    r = {"a logon trigger has no time", "Europe/Berlin", TASK_TRIGGER_LOGON, "2024-06-01T10:00:00",
         "2024-06-01T00:00:00", {}};
    l << r;
    return l;
  }();
  return list;
}

class NextRunTable : public ::testing::TestWithParam<int> {};

TEST_P(NextRunTable, MatchesTheExpectedStartsAndSystemd) {
  const TRow &row = rows().at(GetParam());
  SCOPED_TRACE(row.Name);
  const bvtest::ScopedEnv tz("TZ", row.Tz);
  ::tzset();
  const TTaskTriggerData t = triggerOf(row);
  const QDateTime after = QDateTime::fromString(QString::fromLatin1(row.After), Qt::ISODate);
  // Asks for one start more than expected, so that a schedule which should have ended shows a
  // surplus; the comparison below looks at the expected ones only.
  const QStringList got = nextTimes(t, after, int(row.Expected.size()) + 1);
  EXPECT_EQ(got.mid(0, row.Expected.size()), row.Expected);
  // Where a schedule ends, nothing follows.
  if (row.Kind == TASK_TRIGGER_TIME || !QByteArray(row.End).isEmpty() || !row.Enabled) EXPECT_EQ(got.size(), row.Expected.size());
  // Without the tool the row is still checked against its expected times.
  if (row.Systemd && !QStandardPaths::findExecutable(QStringLiteral("systemd-analyze")).isEmpty()) {
    QList<qint64> ours;
    QDateTime cursor = after;
    // The first 19 characters are the date and time without any offset, leaving the clock time as
    // written.
    const QTime clock = QDateTime::fromString(QString::fromLatin1(row.Start).left(19), Qt::ISODate).time();
    // Moved starts do not count towards the total, so later ones take their place: the first row
    // compares 1, 2 and 3 April.
    while (ours.size() < row.Expected.size()) {
      cursor = NextTriggerTime(t, cursor);
      if (!cursor.isValid()) break;
      // systemd skips a time the clock leaves out; so do we in this comparison.
      if (row.SkippedHour && cursor.time() != clock) continue;
      ours << cursor.toSecsSinceEpoch();
    }
    EXPECT_EQ(systemdTimes(row.Systemd, after, int(ours.size())), ours);
  }
  ::unsetenv("TZ");
  ::tzset();
}

INSTANTIATE_TEST_SUITE_P(Rows, NextRunTable, ::testing::Range(0, int(rows().size())));

TEST(NextRun, TaskTakesTheEarliestEnabledTriggerAndNothingWhenDisabled) {
  const bvtest::ScopedEnv tz("TZ", "Europe/Berlin");
  ::tzset();
  TTaskDefinition d;
  auto daily = std::make_shared<TTaskTriggerData>();
  daily->Kind = TASK_TRIGGER_DAILY;
  daily->StartBoundary = QStringLiteral("2024-06-01T10:00:00");
  auto once = std::make_shared<TTaskTriggerData>();
  once->Kind = TASK_TRIGGER_TIME;
  once->StartBoundary = QStringLiteral("2024-06-01T09:00:00");
  // The later trigger is listed first, so the result must come from comparing times, not from list
  // order.
  d.Triggers << daily << once;
  const QDateTime after = QDateTime::fromString(QStringLiteral("2024-06-01T08:00:00"), Qt::ISODate);
  EXPECT_EQ(withOffset(NextRunTime(d, after)), QStringLiteral("2024-06-01T09:00:00+02:00"));
  // The task shares this object, so the change reaches it without adding the trigger again.
  once->Enabled = false;
  EXPECT_EQ(withOffset(NextRunTime(d, after)), QStringLiteral("2024-06-01T10:00:00+02:00"));
  // The daily trigger is still enabled here; the task's own switch overrides it.
  d.Settings.Enabled = false;
  EXPECT_FALSE(NextRunTime(d, after).isValid());
  ::unsetenv("TZ");
  ::tzset();
}

TEST(NextRun, CountsTheStartsOfAnInterval) {
  TTaskTriggerData t;
  t.Kind = TASK_TRIGGER_TIME;
  t.StartBoundary = QStringLiteral("2024-06-01T00:00:00Z");
  t.RepetitionInterval = QStringLiteral("PT1M");
  const QDateTime from = QDateTime::fromString(QStringLiteral("2024-06-01T01:00:00Z"), Qt::ISODate);
  // Both ends of the hour fall on a start, so 60 rather than 61 means that just one end is
  // counted. No duration is set, so the repetition that began an hour earlier is still running.
  EXPECT_EQ(TriggerTimesBetween(t, from, from.addSecs(3600), 100000).size(), 60);
  // The last argument caps the list, which matters for short intervals over long spans.
  EXPECT_EQ(TriggerTimesBetween(t, from, from.addSecs(3600), 7).size(), 7);
}

}  // namespace
