#include "SessionEnd.h"

#include "StopSignals.h"

#include <QObject>
#include <QSocketNotifier>

void CatchSessionEnd(QObject *Context, const std::function<void()> &Handler) {
  CatchTermSignal();
  if (StopSignalFd() < 0) return;
  auto *notifier = new QSocketNotifier(StopSignalFd(), QSocketNotifier::Read, Context);
  // The pipe stays readable once the signal came: the handler runs once.
  QObject::connect(notifier, &QSocketNotifier::activated, Context, [notifier, Handler] {
    notifier->setEnabled(false);
    Handler();
  });
}

void ReleaseSessionEnd() { ReleaseTermSignal(); }
