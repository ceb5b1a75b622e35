#pragma once
// A stop that reaches a program while it starts up: the signal is sent a
// moment after the start, while the program still builds its application
// object and reads its settings. A slow start (the sanitized build's takes
// a few hundred milliseconds to reach main) may not have reached its main
// function by then; the signal then waits until the process catches it (its
// SigCgt in /proc), as the programs do from the first line of main, so that
// the test never sees the kernel's default action only because the machine
// was slow. What the program did before it ended tells whether it caught
// the stop that early.
#include "TestEnv.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <csignal>

namespace bvtest {

// How long after the start the signal is sent.
inline constexpr int kStopAtStartMs = 50;

// True when the process catches Signal.
inline bool catchesSignal(qint64 Pid, int Signal) {
  QFile status(QStringLiteral("/proc/%1/status").arg(Pid));
  if (!status.open(QIODevice::ReadOnly)) return false;
  for (const QByteArray &line : status.readAll().split('\n')) {
    if (!line.startsWith("SigCgt:")) continue;
    bool ok = false;
    const qulonglong mask = line.mid(7).trimmed().toULongLong(&ok, 16);
    return ok && (mask >> (Signal - 1) & 1u);
  }
  return false;
}

// Sends Signal to the started process P kStopAtStartMs after Started (later
// only when the process does not catch it yet). False when it was not sent.
inline bool stopAtStart(QProcess &P, int Signal, const QElapsedTimer &Started) {
  const qint64 pid = P.processId();
  if (pid <= 0) return false;
  if (Started.elapsed() < kStopAtStartMs) QThread::msleep(ulong(kStopAtStartMs - Started.elapsed()));
  const QDeadlineTimer guard(kWaitGuardMs);
  while (!catchesSignal(pid, Signal) && !guard.hasExpired()) QThread::msleep(1);
  return ::kill(pid_t(pid), Signal) == 0;
}

// Starts Program and stops it so.
inline bool startAndStopAtStart(QProcess &P, const QString &Program, const QStringList &Args, int Signal) {
  QElapsedTimer started;
  started.start();
  P.start(Program, Args);
  return P.waitForStarted(kWaitGuardMs) && stopAtStart(P, Signal, started);
}

}  // namespace bvtest
