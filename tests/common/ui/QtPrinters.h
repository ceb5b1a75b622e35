#pragma once
// Readable failure messages for the Qt value types the widget tests compare
// (the one for QString comes with TestEnv.h).
#include "TestEnv.h"

#include <QPoint>
#include <QRect>
#include <QSize>

#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QPoint &p, std::ostream *os) { *os << "(" << p.x() << "," << p.y() << ")"; }
inline void PrintTo(const QSize &s, std::ostream *os) { *os << s.width() << "x" << s.height(); }
inline void PrintTo(const QRect &r, std::ostream *os) {
  *os << "(" << r.x() << "," << r.y() << " " << r.width() << "x" << r.height() << ")";
}
QT_END_NAMESPACE
