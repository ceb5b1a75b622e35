#pragma once
// A stop that reaches a program while it starts up, before its main function
// has set up anything. The program is held between its first code and main
// by a small library preloaded for the test (HoldBeforeMain.cpp); the signal
// is sent while it is held, then it goes on. However fast or slow the
// machine, the signal comes before main's handler exists: a program that
// does not hold the stop signals back from its first code is ended by the
// kernel's default action (143) and says nothing. What the program did before
// it ended tells whether it took the stop.
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <csignal>
#include <memory>
#include <vector>

namespace bvtest {

// Whether Signal is in a mask line of /proc/<Pid>/status ("SigBlk:" blocked,
// "SigCgt:" caught, "ShdPnd:" waiting); false when the process is gone.
inline bool signalInMask(qint64 Pid, const char *Mask, int Signal) {
  QFile status(QStringLiteral("/proc/%1/status").arg(Pid));
  if (!status.open(QIODevice::ReadOnly)) return false;
  for (const QByteArray &line : status.readAll().split('\n')) {
    if (!line.startsWith(Mask)) continue;
    bool ok = false;
    const qulonglong mask = line.mid(int(qstrlen(Mask))).trimmed().toULongLong(&ok, 16);
    return ok && (mask >> (Signal - 1) & 1u);
  }
  return false;
}

// Holds programs before their main function.
class HoldBeforeMain {
 public:
  // Argument: hold only a process whose first argument it is ("--supervise").
  explicit HoldBeforeMain(const QString &Argument = QString())
      : FDir(newTempDir(QStringLiteral("hold"))), FArgument(Argument) {}

  // The environment that holds a program started with it.
  void AddTo(QProcessEnvironment &Env) const {
    Env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(BV_TEST_HOLD_LIBRARY));
    Env.insert(QStringLiteral("BV_TEST_HOLD_BEFORE_MAIN"), FDir);
    if (!FArgument.isEmpty()) Env.insert(QStringLiteral("BV_TEST_HOLD_ARGUMENT"), FArgument);
  }
  // While this object lives, programs that this test starts with its own
  // environment are held too.
  void HoldProgramsStartedHere() {
    FEnv.push_back(std::make_unique<ScopedEnv>("LD_PRELOAD", BV_TEST_HOLD_LIBRARY));
    FEnv.push_back(std::make_unique<ScopedEnv>("BV_TEST_HOLD_BEFORE_MAIN", FDir));
    if (!FArgument.isEmpty()) FEnv.push_back(std::make_unique<ScopedEnv>("BV_TEST_HOLD_ARGUMENT", FArgument));
  }

  // Waits until a process is held: true once one is.
  bool WaitUntilHeld() const {
    const QDeadlineTimer guard(kWaitGuardMs);
    while (!QFileInfo::exists(FDir + QStringLiteral("/held")) && !guard.hasExpired()) QThread::msleep(5);
    return QFileInfo::exists(FDir + QStringLiteral("/held"));
  }
  // Lets the held process go on.
  void Release() const { writeFile(FDir + QStringLiteral("/go"), QByteArray()); }

 private:
  QString FDir;
  QString FArgument;
  std::vector<std::unique_ptr<ScopedEnv>> FEnv;
};

// Sends Signal to the process Pid that Hold holds, once it is held, and lets
// it go on. The process must not have a handler for the signal yet (it is
// before main) and must hold it back (else it ends at once). False, with the
// reason as a test failure, when a step failed.
inline bool stopWhileHeld(const HoldBeforeMain &Hold, qint64 Pid, int Signal) {
  const bool held = Hold.WaitUntilHeld();
  if (!held) ADD_FAILURE() << "the program was not held before its main function";
  const bool before = held && !signalInMask(Pid, "SigCgt:", Signal);
  if (held && !before) ADD_FAILURE() << "the program has its handler already: the stop does not come before main";
  const bool holdsBack = held && signalInMask(Pid, "SigBlk:", Signal);
  if (held && !holdsBack) ADD_FAILURE() << "the program does not hold signal " << Signal << " back before main";
  const bool sent = held && ::kill(pid_t(Pid), Signal) == 0;
  Hold.Release();
  return held && before && holdsBack && sent;
}

// Starts Program held before its main function (P's environment, or this
// process's when P has none, and the hold) and stops it there with Signal.
inline bool startAndStopAtStart(QProcess &P, const QString &Program, const QStringList &Args, int Signal) {
  const HoldBeforeMain hold;
  QProcessEnvironment env = P.processEnvironment();
  if (env.isEmpty()) env = QProcessEnvironment::systemEnvironment();
  hold.AddTo(env);
  P.setProcessEnvironment(env);
  P.start(Program, Args);
  return P.waitForStarted(kWaitGuardMs) && stopWhileHeld(hold, P.processId(), Signal);
}

}  // namespace bvtest
