#pragma once
// A device keeps its file times as a local date and time without a zone; the
// computer's time zone turns them into the instants that file times are.
#include "files/FileTimes.h"

// The UTC file time of a device's local date and time. False for a time the
// local clock never shows (the hour skipped when daylight saving time
// begins) and for one that cannot be converted at all; a time of the hour
// that repeats when it ends is taken as the first of the two.
bool DeviceTimeToUtc(TDateTime Local, TFileTime &Utc);
