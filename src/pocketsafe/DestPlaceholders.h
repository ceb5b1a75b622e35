#pragma once
// The placeholders of Pocketsafe's destination folder: "%device%" (the
// device's name, made safe to be one folder name) and the date placeholders
// of the suite ("%date%", "%yaw%", "%week%", ...), all for one instant.
#include <QDateTime>
#include <QString>

// Text with every placeholder replaced (any case); At defaults to the suite's clock.
QString ExpandDatePlaceholders(const QString &Text, const QString &DeviceName, const QDateTime &At = QDateTime());
