/*
 * Checks conversions between file times, which count 100-nanosecond ticks from 1601, and DOS
 * times, Unix times, day numbers, timespec and QDateTime, then the calls that write and read the
 * times of real files. Expected values come from outside the code under test: plain arithmetic in
 * ft, python's zipfile, and the stat program. Tests whose result hangs on the zone or on the
 * present set up a ScopedZone or a FixedClock before the first conversion. Tests that touch the
 * disk make their own temporary folder, so they share no files and can run in any order.
 */
#include "files/FileTimes.h"

#include "Clock.h"
#include "TestEnv.h"
#include "files/FileData.h"
#include "files/FileUtils.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cmath>
#include <ctime>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace bvtest;

namespace {

// Seconds since 1970 -> file time, computed without the code under test.
TFileTime ft(qint64 unixSecs, qint64 ticks = 0) {
  // 11644473600 is the number of seconds from 1601 to 1970, and ten million ticks make a second.
  // So ft(0) is 116444736000000000, ft(-11644473600) is 0, and ft(1500000000, 4000000) lies 0.4 s
  // after its second.
  return TFileTime(quint64((unixSecs + 11644473600LL) * 10000000LL + ticks));
}

// A file's access and modification time as `stat` prints them (seconds with nine decimals).
QString statTimes(const QString &path, bool followLink = true) {
  // stat looks at a link itself unless told -L.
  QStringList args = {QStringLiteral("-c"), QStringLiteral("%.9X %.9Y"), path};
  // With -L stat reports the file behind a link; without it, the link's own times. It goes in
  // front of the other options so that the path stays last.
  if (followLink) args.prepend(QStringLiteral("-L"));
  const RunResult r = run(QStringLiteral("stat"), args);
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  return QString::fromUtf8(r.out).trimmed();
}

// Pins the present for one scope. The destructor also runs when an ASSERT leaves the test early,
// so a fixed time does not leak into the next test.
class FixedClock {
 public:
  explicit FixedClock(const QDateTime &at) { Clock::SetNow(at); }
  ~FixedClock() { Clock::Reset(); }
};

}  // namespace

// python3's zipfile encodes the DOS date and time of each instant; ours must
// agree, in UTC and in a zone with daylight saving time.
TEST(FileTimes, DosTimesAgreeWithPythonsZipfile) {
  // A local zip header keeps the time at bytes 10-11 and the date at 12-13, both little-endian.
  // The script puts the date in the high word, which is the layout of the DOS values compared
  // below.
  const QString script = QStringLiteral(R"(
import calendar, struct, sys, time, zipfile
def dos(fields):
    zi = zipfile.ZipInfo('a', fields); zi.CRC = 0; zi.compress_size = 0; zi.file_size = 0
    t, d = struct.unpack('<HH', zi.FileHeader()[10:14])
    return (d << 16) | t
for secs in map(int, sys.argv[1:]):
    loc = time.localtime(secs)
    print(secs, dos(time.gmtime(secs)[:6]), dos(loc[:6]) if loc[0] <= 2107 else -1)
)");
  // The last instant is 2108-01-01 00:59:58 in Berlin, so its local column is -1 while its UTC
  // column still has a value. That separates the two conversions at the upper end.
  const QStringList instants = {
      QStringLiteral("315532800"),   // 1980-01-01 00:00:00 UTC
      QStringLiteral("951868799"),   // 2000-02-29 23:59:59: odd second
      QStringLiteral("1625140800"),  // 2021-07-01 12:00 (summer time in Berlin)
      QStringLiteral("1610712000"),  // 2021-01-15 12:00 (winter time)
      QStringLiteral("4354819198"),  // 2107-12-31 23:59:58 UTC
  };
  // Set before python starts, because the script's localtime and our local conversion must use the
  // same zone for the third column to agree.
  ScopedZone zone("Europe/Berlin");
  const RunResult r = runPython(script, instants);
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  const QStringList lines = QString::fromUtf8(r.out).trimmed().split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), instants.size());
  for (const QString &line : lines) {
    const QStringList f = line.split(QLatin1Char(' '));
    const TFileTime t = ft(f[0].toLongLong());
    EXPECT_EQ(FileTimeToDosTimeUtc(t), f[1].toUInt()) << line.toStdString();
    if (f[2] != QLatin1String("-1")) {  // a local time past 2107 has no DOS time
      EXPECT_EQ(FileTimeToDosTime(t), f[2].toUInt()) << line.toStdString();
      // And back: the local DOS time names the same instant, to two seconds.
      EXPECT_EQ(DosTimeToFileTime(f[2].toUInt()).Value / 20000000, t.Value / 20000000) << line.toStdString();
    }
  }
}

// Times outside 1980 to 2107 go to the nearer end instead of wrapping. In the other direction the
// fields are checked: the high word holds years since 1980, month and day, the low word hour,
// minute and half seconds. So 0x0021C000 is 1980-01-01 with 0xC000 >> 11 = 24 as its hour, which
// gives a zero file time.
TEST(FileTimes, DosTimesAreClampedToTheRangeDosCanHold) {
  ScopedZone zone("UTC");
  struct Case {
    const char *what;
    TFileTime time;
    quint32 dos;
  } cases[] = {
      {"unset file time (1601)", TFileTime(), DosTimeMin},
      {"1979-12-31 23:59:59", ft(315532799), DosTimeMin},
      {"1969", ft(-86400), DosTimeMin},
      {"2108-01-01 00:00:00", ft(4354819200), DosTimeMax},
      {"not convertible", TFileTime(~0ULL), DosTimeMax},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(FileTimeToDosTimeUtc(c.time), c.dos) << c.what;
    EXPECT_EQ(FileTimeToDosTime(c.time), c.dos) << c.what;
    // All bits set would read as -1 in a signed DOS time, and DirAge returns -1 for a path that is
    // not a folder. The clamped maximum must stay distinct from it.
    EXPECT_NE(FileTimeToDosTime(c.time), 0xFFFFFFFFu) << c.what;
  }
  // Impossible fields in a header give no time at all.
  for (quint32 bad : {0x00000000u /* month 0 */, 0x00200000u /* day 0 */, 0x01A10000u /* month 13 */,
                      0x0021C000u /* hour 24 */, 0x0021001Eu /* second 60 */, 0x025D0000u /* 1981-02-29 */})
    EXPECT_TRUE(DosTimeToFileTime(bad).IsZero()) << std::hex << bad;
}

TEST(FileTimes, UnixTimesForGzipStayInItsUnsignedField) {
  EXPECT_EQ(FileTimeToUnixTime(TFileTime(FileTimeOfUnixEpoch)), 0);
  EXPECT_EQ(FileTimeToUnixTime(ft(1500000000)), 1500000000);
  // Ticks are rounded to the nearest second, not cut off: 4000000 ticks go down, 6000000 go up.
  EXPECT_EQ(FileTimeToUnixTime(ft(1500000000, 4000000)), 1500000000);  // .4 s
  EXPECT_EQ(FileTimeToUnixTime(ft(1500000000, 6000000)), 1500000001);  // .6 s
  EXPECT_EQ(FileTimeToUnixTime(ft(-1)), 0);                            // before 1970: no time stamp
  EXPECT_EQ(FileTimeToUnixTime(TFileTime()), 0);
  EXPECT_EQ(FileTimeToUnixTime(ft(0xFFFFFFFFLL)), 0xFFFFFFFFLL);
  // One second more than 32 bits can hold stays at the maximum; wrapping would turn it into 0, the
  // value for no time stamp.
  EXPECT_EQ(FileTimeToUnixTime(ft(0x100000000LL)), 0xFFFFFFFFLL);
  EXPECT_EQ(FileTimeToUnixTime(TFileTime(~0ULL)), 0xFFFFFFFFLL);

  // 25569 is the day number of 1970-01-01. Unlike the file-time conversion above, this one keeps
  // negative results, so the day before gives -86400.
  EXPECT_EQ(DateTimeToUnixTime(25569.0), 0);
  EXPECT_EQ(DateTimeToUnixTime(25569.0 - 1), -86400);
  EXPECT_EQ(UnixTimeToFileTime(0).Value, FileTimeOfUnixEpoch);
  // The first second of 1601 is itself the value 0, and anything earlier also becomes 0. A caller
  // therefore cannot tell the very start of the scale from "no time".
  EXPECT_EQ(UnixTimeToFileTime(-11644473600LL).Value, 0u);
  EXPECT_TRUE(UnixTimeToFileTime(-11644473601LL).IsZero());
  EXPECT_DOUBLE_EQ(UnixTimeToDateTime(86400 * 2), 25571.0);
}

// The fraction of a negative date-time still counts forward within its day. For -1.25 the whole
// part goes back one day to 1899-12-29, and the .25 adds six hours.
TEST(FileTimes, DateTimesCountDaysFromTheEndOf1899) {
  // 1899-12-30 00:00 and 1899-12-29 06:00 (whole days down, time of day up).
  const TFileTime zero = ft(-2209161600LL);
  EXPECT_EQ(DateTimeToFileTime(0.0), zero);
  EXPECT_EQ(DateTimeToFileTime(-1.25), ft(-2209161600LL - 86400 + 6 * 3600));
  // The last two values are the edges of the range: noon on 9999-12-31, and 1601-01-01, whose day
  // number is -109205.
  for (double dt : {0.0, -1.25, 25569.5, 45292.123456, 2958465.5, -109205.0}) {
    TDateTime back = -1;
    EXPECT_TRUE(FileTimeToDateTime(DateTimeToFileTime(dt), back)) << dt;
    // A tolerance of 1e-8 day is a little under a millisecond, which leaves room for the rounding
    // of doubles at large day numbers.
    EXPECT_NEAR(back, dt, 1e-8) << dt;
  }
  // Before 1601 or after 9999 there is no file time.
  EXPECT_TRUE(DateTimeToFileTime(-109206.0).IsZero());
  EXPECT_TRUE(DateTimeToFileTime(2958466.0).IsZero());
  EXPECT_TRUE(DateTimeToFileTime(std::nan("")).IsZero());

  // A file time that cannot be converted gives now and false.
  FixedClock clock(QDateTime(QDate(2024, 3, 1), QTime(18, 0)));
  TDateTime dt = 0;
  EXPECT_FALSE(FileTimeToDateTime(TFileTime(~0ULL), dt));
  // 45352 is the day number of 2024-03-01 and 18:00 is three quarters of a day. The output is
  // filled even though the call returns false, so a caller that ignores the result still gets a
  // usable date.
  EXPECT_DOUBLE_EQ(dt, 45352.75);
  EXPECT_FALSE(FileTimeToDateTime(ft(253402300800LL), dt));  // 10000-01-01
}

// Dates and day numbers must map both ways, also before day 0. Adding 0.75 to a negative day keeps
// the date because the sum is rounded down: -1 + 0.75 is -0.25, which still names 1899-12-29.
TEST(FileTimes, DayNumbersCountFromTheEndOf1899) {
  struct Case {
    QDate date;
    int day;
  };
  const Case cases[] = {
      {QDate(1899, 12, 30), 0},       {QDate(1899, 12, 29), -1},      {QDate(1900, 3, 1), 61},
      {QDate(1970, 1, 1), 25569},     {QDate(2024, 3, 1), 45352},     {QDate(2000, 2, 29), 36585},
      {QDate(1601, 1, 1), -109205},   {QDate(9999, 12, 31), 2958465},
  };
  for (const Case &c : cases) {
    EXPECT_DOUBLE_EQ(DateTimeOfDate(c.date), c.day) << c.date.toString(Qt::ISODate).toStdString();
    EXPECT_EQ(DateOfDateTime(c.day), c.date) << c.day;
    // The time of day does not change the day.
    EXPECT_EQ(DateOfDateTime(c.day + 0.75), c.date) << c.day;
  }
  // An invalid date gives 0, the same number as 1899-12-30, so the number alone does not show that
  // the date was invalid.
  EXPECT_DOUBLE_EQ(DateTimeOfDate(QDate()), 0.0);
  EXPECT_FALSE(DateOfDateTime(std::nan("")).isValid());
  EXPECT_FALSE(DateOfDateTime(std::numeric_limits<double>::infinity()).isValid());
}

TEST(FileTimes, LocalConversionsFollowTheZonesRulesForThatDate) {
  ScopedZone zone("Europe/Berlin");
  // 2021-07-01 12:00 local is 10:00 UTC (summer), 2021-01-15 12:00 is 11:00 UTC.
  EXPECT_EQ(LocalDateTimeToFileTime(44378.5), ft(1625133600));
  // The offset must come from the date converted, not from today's: the same noon is two hours
  // ahead of UTC in July and one in January.
  EXPECT_EQ(LocalDateTimeToFileTime(44211.5), ft(1610708400));
  TDateTime dt = 0;
  ASSERT_TRUE(FileTimeToLocalDateTime(ft(1625133600), dt));
  EXPECT_NEAR(dt, 44378.5, 1e-9);
  // Where FileTimeToLocalDateTime reports failure, this variant answers with a fixed date, so its
  // result does not depend on the clock.
  EXPECT_DOUBLE_EQ(FileTimeToLocalDateTimeDef(TFileTime(~0ULL)), 29221.0);  // 1980-01-01

  TFileTimestamps ts;
  // The arguments are creation and last-write time, both local. There is none for the access time,
  // which takes the last-write time.
  FillTimestamps(ts, 44211.5, 44378.5);
  EXPECT_TRUE(ts.Valid);
  EXPECT_EQ(ts.CreationTime, ft(1610708400));
  EXPECT_EQ(ts.LastWriteTime, ft(1625133600));
  EXPECT_EQ(ts.LastAccessTime, ts.LastWriteTime);
  ClearTimestamps(ts);
  EXPECT_FALSE(ts.Valid);
  EXPECT_TRUE(ts.CreationTime.IsZero() && ts.LastAccessTime.IsZero() && ts.LastWriteTime.IsZero());
}

TEST(FileTimes, TimesOfLinuxCallsKeepTheirHundredNanoseconds) {
  struct timespec t {};
  t.tv_sec = 1500000000;
  t.tv_nsec = 123456789;
  const TFileTime f = TimespecToFileTime(t);
  // A tick is 100 ns, so 123456789 ns become 1234567 ticks and the last two digits are lost.
  // Converting back gives 123456700.
  EXPECT_EQ(f, ft(1500000000, 1234567));
  const struct timespec back = FileTimeToTimespec(f);
  EXPECT_EQ(back.tv_sec, 1500000000);
  EXPECT_EQ(back.tv_nsec, 123456700);
  t.tv_sec = -1;  // 1969-12-31 23:59:59.123456789
  // The nanoseconds count forward from the second even before 1970. Division that rounds toward
  // zero would give second 0 here instead of -1.
  EXPECT_EQ(FileTimeToTimespec(TimespecToFileTime(t)).tv_sec, -1);
  EXPECT_EQ(FileTimeToQDateTime(ft(1500000000, 1230000)), QDateTime::fromMSecsSinceEpoch(1500000000123LL, Qt::UTC));
  // One millisecond before 1970 is second -1 plus 999 ms, and 999 ms are 9990000 ticks.
  EXPECT_EQ(QDateTimeToFileTime(QDateTime::fromMSecsSinceEpoch(-1, Qt::UTC)), ft(-1, 9990000));

  // Whole milliseconds convert both ways up to the last one of the scale; past it the end is kept.
  for (quint64 v : {0ULL, 10000ULL, 0x7FFFFFFFFFFF0000ULL / 10000 * 10000, 0x7FFFFFFFFFFFFFFFULL / 10000 * 10000})
    EXPECT_EQ(QDateTimeToFileTime(FileTimeToQDateTime(TFileTime(v))).Value, v) << v;
  // The scale ends at the largest signed 64-bit value. A later time is held at that end, while one
  // before 1601 becomes zero, the value for no time.
  const QDateTime beyond = FileTimeToQDateTime(TFileTime(0x7FFFFFFFFFFFFFFFULL)).addSecs(1);
  EXPECT_EQ(QDateTimeToFileTime(beyond).Value, 0x7FFFFFFFFFFFFFFFULL);
  EXPECT_TRUE(QDateTimeToFileTime(QDateTime(QDate(1600, 12, 31), QTime(23, 59), Qt::UTC)).IsZero());
}

// `stat` reads back what SetFileTimestamps wrote, with nanoseconds.
TEST(FileTimes, SetFileTimestampsSetsWhatStatReadsBack) {
  const QString dir = newTempDir();
  const QString file = dir + "/f.txt";
  writeFile(file, "x");
  TFileTimestamps ts;
  ts.Valid = true;
  ts.LastAccessTime = ft(1400000000, 1111111);
  ts.LastWriteTime = ft(1500000000, 2222222);
  // The fourth argument asks for the access time as well as the last-write time, and the fifth
  // follows a link. The result is an error code, with 0 for success.
  ASSERT_EQ(SetFileTimestamps(file, ts, true, true, true), 0u);
  EXPECT_EQ(statTimes(file), QStringLiteral("1400000000.111111100 1500000000.222222200"));

  // Without AllTimes only the last-write time changes.
  ts.LastAccessTime = ft(1300000000);
  ts.LastWriteTime = ft(1600000000);
  ASSERT_EQ(SetFileTimestamps(file, ts, false, false, true), 0u);
  // The record now carries 1300000000 as its access time, so a write of it would show. The old
  // 1400000000 must still be there.
  EXPECT_EQ(statTimes(file), QStringLiteral("1400000000.111111100 1600000000.000000000"));

  TFileTime read;
  ASSERT_TRUE(GetFileLastWriteTime(file, read));
  EXPECT_EQ(read, ft(1600000000));
  EXPECT_DOUBLE_EQ(GetFileAgeUtc(file), 25569.0 + 1600000000.0 / 86400.0);

  // Folders too.
  ASSERT_EQ(SetFileTimestamps(dir, ts, false, true, true), 0u);
  EXPECT_EQ(statTimes(dir), QStringLiteral("1300000000.000000000 1600000000.000000000"));

  // A missing last name gives 2 and a missing folder on the way gives 3, the Windows codes for
  // file and path not found.
  EXPECT_EQ(SetFileTimestamps(dir + "/missing", ts, false, true, true), 2u);
  EXPECT_EQ(SetFileTimestamps(dir + "/no/such/file", ts, false, true, true), 3u);
  EXPECT_FALSE(GetFileLastWriteTime(dir + "/missing", read));
  // The variable held 1600000000 from the successful read above; a failed read must clear it
  // rather than leave a stale time.
  EXPECT_TRUE(read.IsZero());
  EXPECT_EQ(GetFileLastWriteTime(dir + "/missing"), 0.0);
}

// With the check on, a time far ahead of the clock is replaced by now, while one half a day ahead
// passes. With the check off, even ten years ahead is written as given: 1700000000 + 315360000 =
// 2015360000.
TEST(FileTimes, UncheckedFutureAndMissingTimesBecomeNow) {
  FixedClock clock(QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
  const QString dir = newTempDir();
  const QString file = dir + "/f.txt";
  writeFile(file, "x");
  struct Case {
    const char *what;
    TFileTime write;
    bool check;
    QString expected;
  } cases[] = {
      {"ten years ahead, checked", ft(1700000000 + 315360000), true, QStringLiteral("1700000000")},
      {"not convertible, checked", TFileTime(~0ULL - 5), true, QStringLiteral("1700000000")},
      {"half a day ahead, checked", ft(1700000000 + 43200), true, QStringLiteral("1700043200")},
      {"ten years ahead, unchecked", ft(1700000000 + 315360000), false, QStringLiteral("2015360000")},
  };
  for (const Case &c : cases) {
    ASSERT_EQ(SetFileLastWriteTime(file, c.write, c.check), 0u) << c.what;
    // Takes the second field, the modification time, and drops its decimals.
    EXPECT_EQ(statTimes(file).section(QLatin1Char(' '), 1).section(QLatin1Char('.'), 0, 0), c.expected) << c.what;
  }
  // A record without valid times stamps both times with now.
  ASSERT_EQ(SetFileTimestamps(file, TFileTimestamps(), false, true, true), 0u);
  EXPECT_EQ(statTimes(file), QStringLiteral("1700000000.000000000 1700000000.000000000"));

  // A date-time taken as UTC; one outside the file-time scale is refused.
  ASSERT_EQ(SetFileLastWriteTime(file, TDateTime(25569.0 + 1.5)), 0u);
  EXPECT_EQ(statTimes(file).section(QLatin1Char(' '), 1), QStringLiteral("129600.000000000"));
  // Day -200000 lies before -109205, the first day of 1601, so there is no file time to write and
  // the call returns an error instead of stamping now.
  EXPECT_EQ(SetFileLastWriteTime(file, TDateTime(-200000.0)), 87u);
}

TEST(FileTimes, WithoutFollowLinkTheLinkItselfGetsTheTimes) {
  const QString dir = newTempDir();
  writeFile(dir + "/target", "x");
  // The link text is relative and so is resolved against the link's own folder.
  ASSERT_EQ(::symlink("target", QFile::encodeName(dir + "/link").constData()), 0);
  TFileTimestamps ts;
  ts.Valid = true;
  ts.LastAccessTime = ts.LastWriteTime = ft(1000000000);
  ASSERT_EQ(SetFileTimestamps(dir + "/link", ts, false, true, false), 0u);
  EXPECT_EQ(statTimes(dir + "/link", false), QStringLiteral("1000000000.000000000 1000000000.000000000"));
  // The target keeps the times it got when it was written a moment ago, which shows that the first
  // call did not reach through the link.
  EXPECT_NE(statTimes(dir + "/target"), statTimes(dir + "/link", false));

  ts.LastAccessTime = ts.LastWriteTime = ft(1100000000);
  ASSERT_EQ(SetFileTimestamps(dir + "/link", ts, false, true, true), 0u);
  EXPECT_EQ(statTimes(dir + "/target"), QStringLiteral("1100000000.000000000 1100000000.000000000"));
  // Following the link reads it, which may move its access time; its write time stays.
  EXPECT_EQ(statTimes(dir + "/link", false).section(QLatin1Char(' '), 1), QStringLiteral("1000000000.000000000"));
}

// Creation time is the file system's birth time where it keeps one.
TEST(FileTimes, CreationTimeIsTheBirthTimeStatReports) {
  const QString dir = newTempDir();
  const QString file = dir + "/f.txt";
  writeFile(file, "x");
  const RunResult r = run(QStringLiteral("stat"), {QStringLiteral("-c"), QStringLiteral("%.9W"), file});
  ASSERT_EQ(r.exitCode, 0);
  const QString birth = QString::fromUtf8(r.out).trimmed();
  TFileAttrData data;
  ASSERT_EQ(GetFileAttrData(file, data, true), 0u);
  // stat prints 0 or a dash for a birth time it does not know, and the creation time must then be
  // zero, not some other time of the file.
  if (birth.startsWith(QLatin1String("0.")) || birth == QLatin1String("0") || birth == QLatin1String("-")) {
    EXPECT_TRUE(data.CreationTime.IsZero());
  } else {
    const struct timespec t = FileTimeToTimespec(data.CreationTime);
    // Both texts are cut to ten digits of seconds, the point and six decimals. The file time has
    // dropped the last two of the nine digits, so the full texts could differ.
    EXPECT_EQ(QStringLiteral("%1.%2").arg(t.tv_sec).arg(t.tv_nsec, 9, 10, QLatin1Char('0')).left(17), birth.left(17));
  }
  TFileTimestamps ts;
  FindDataToTimestamps(data, ts);
  EXPECT_TRUE(ts.Valid);
  EXPECT_EQ(ts.LastWriteTime, data.LastWriteTime);
  EXPECT_EQ(ts.CreationTime, data.CreationTime);
}
