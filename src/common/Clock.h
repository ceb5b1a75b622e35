#pragma once
// The suite's "now". Every date and time that ends up in a file name, a log
// or a schedule is read here, so that tests can fix the instant and check
// week and year boundaries without waiting for them.
#include <QDateTime>

namespace Clock {

// Current local date and time: the fixed instant while one is set, else the system clock.
QDateTime Now();
// Date part of Now().
QDate Today();

// Fixes Now() at the given local date and time (an invalid value returns to the system clock).
void SetNow(const QDateTime &dateTime);
// Returns to the system clock.
void Reset();
// True while a fixed instant is set.
bool IsFixed();

}  // namespace Clock
