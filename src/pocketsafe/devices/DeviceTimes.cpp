#include "DeviceTimes.h"

#include <cmath>

namespace {
constexpr double SecondsPerDay = 86400.0;
constexpr double SameSecond = 0.5 / SecondsPerDay;
}  // namespace

bool DeviceTimeToUtc(TDateTime Local, TFileTime &Utc) {
  Utc = TFileTime();
  if (!std::isfinite(Local) || Local == 0) return false;
  const TFileTime t = LocalDateTimeToFileTime(Local);
  if (t.IsZero()) return false;
  // A time in the skipped hour comes back as another local time.
  TDateTime back = 0;
  if (!FileTimeToLocalDateTime(t, back) || std::fabs(back - Local) > SameSecond) return false;
  // Of the two instants of a repeated hour, the earlier (daylight time).
  constexpr quint64 HourTicks = 3600ULL * FileTimeTicksPerSecond;
  if (t.Value > HourTicks) {
    const TFileTime earlier(t.Value - HourTicks);
    TDateTime e = 0;
    if (FileTimeToLocalDateTime(earlier, e) && std::fabs(e - Local) <= SameSecond) {
      Utc = earlier;
      return true;
    }
  }
  Utc = t;
  return true;
}
