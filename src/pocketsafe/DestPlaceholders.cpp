#include "DestPlaceholders.h"

#include "Clock.h"
#include "DeviceNames.h"
#include "suite/PlaceHolders.h"

#include <QLocale>

namespace {
constexpr char DevicePlaceholder[] = "%device%";
}

QString ExpandDatePlaceholders(const QString &Text, const QString &DeviceName, const QDateTime &At) {
  const QDateTime when = At.isValid() ? At : Clock::Now();
  // The device's name is replaced last and never scanned again, so a name
  // holding "%" pulls in nothing; made safe, it cannot climb out of the folder.
  const QString device = SafeDeviceName(DeviceName);
  QString out;
  const QStringList parts = Text.split(QLatin1String(DevicePlaceholder), Qt::KeepEmptyParts, Qt::CaseInsensitive);
  for (int i = 0; i < parts.size(); ++i) {
    if (i > 0) out += device;
    out += ExpandNamePlaceholdersFmt(parts.at(i), QLocale(), 0, when);
  }
  return out;
}
