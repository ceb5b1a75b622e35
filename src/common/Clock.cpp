/*
 * Serves the current time from one mutex-guarded override, so one thread may set or clear it while
 * others read.
 */
#include "Clock.h"

#include <QMutex>
#include <QMutexLocker>

namespace {
QMutex gMutex;
QDateTime gFixed;  // invalid: system clock
}  // namespace

namespace Clock {

QDateTime Now() {
  QMutexLocker lock(&gMutex);
  if (gFixed.isValid()) return gFixed;
  lock.unlock();
  return QDateTime::currentDateTime();
}

QDate Today() { return Now().date(); }

void SetNow(const QDateTime &dateTime) {
  QMutexLocker lock(&gMutex);
  // Stored as local time, so a UTC argument yields the same kind of value as the system clock.
  gFixed = dateTime.isValid() ? dateTime.toLocalTime() : QDateTime();
}

void Reset() { SetNow(QDateTime()); }

bool IsFixed() {
  QMutexLocker lock(&gMutex);
  return gFixed.isValid();
}

}  // namespace Clock
