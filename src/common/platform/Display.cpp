/*
 * Tells by two environment variables whether a display exists, and without one replaces an unset,
 * xcb or wayland platform choice with offscreen.
 */
#include "Display.h"

#include <QByteArray>
#include <QtGlobal>

bool HasGraphicalDisplay() {
  return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

void UseOffscreenWithoutDisplay() {
  if (HasGraphicalDisplay()) return;
  const QByteArray chosen = qgetenv("QT_QPA_PLATFORM");
  if (chosen.isEmpty() || chosen.startsWith("xcb") || chosen.startsWith("wayland"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
}
