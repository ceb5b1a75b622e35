#pragma once
// A window of bv-test-window (TestWindowMain.cpp) on the display of $DISPLAY:
// a program the test owns, whose window it can ask to close and whose
// process it may end. Header-only.
#include "TestEnv.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#ifdef BV_TEST_WINDOW_PROGRAM

namespace bvtest {

// A window of bv-test-window, a program the test owns.
class TestWindow {
 public:
  // Starts it with the arguments of bv-test-window and waits for its window;
  // env: the environment of the program (and of a child it runs).
  explicit TestWindow(const QStringList &args, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment()) {
    FProcess.setProcessEnvironment(env);
    FProcess.start(QStringLiteral(BV_TEST_WINDOW_PROGRAM), args);
    FProcess.waitForStarted();
    FPid = FProcess.processId();
    const QDeadlineTimer deadline(bvtest::kWaitGuardMs);
    while (!deadline.hasExpired() && FId == 0 && FProcess.state() == QProcess::Running) {
      FProcess.waitForReadyRead(100);
      FOutput += FProcess.readAllStandardOutput();
      for (const QByteArray &line : FOutput.split('\n'))
        if (line.startsWith("window ")) FId = line.mid(7).toUInt();
    }
  }
  ~TestWindow() {
    if (FProcess.state() != QProcess::NotRunning) {
      FProcess.kill();
      FProcess.waitForFinished(10000);
    }
  }
  quint32 Id() const { return FId; }
  // The process it was started as, also after that one ended.
  qint64 Pid() const { return FPid; }
  // With --background: the child that went on with the window, once the
  // first process has ended; 0 when there is none.
  qint64 BackgroundPid() {
    if (!Ended()) return 0;
    for (const QByteArray &line : Output().split('\n'))
      if (line.startsWith("background ")) return line.mid(11).toLongLong();
    return 0;
  }
  // Waits until it has printed the line Line.
  bool Said(const QByteArray &Line, int ms = bvtest::kWaitGuardMs) {
    const QDeadlineTimer deadline(ms);
    while (!Output().split('\n').contains(Line) && !deadline.hasExpired() && FProcess.state() == QProcess::Running)
      Output(50);
    return Output().split('\n').contains(Line);
  }
  // Waits until the program has ended by itself.
  bool Ended(int ms = bvtest::kWaitGuardMs) { return FProcess.state() == QProcess::NotRunning || FProcess.waitForFinished(ms); }
  // What it printed so far, after waiting up to ms for more.
  QByteArray Output(int ms = 0) {
    if (ms > 0 && FProcess.state() == QProcess::Running) FProcess.waitForReadyRead(ms);
    FOutput += FProcess.readAllStandardOutput();
    return FOutput;
  }

 private:
  QProcess FProcess;
  QByteArray FOutput;
  quint32 FId = 0;
  qint64 FPid = 0;
};

}  // namespace bvtest

#endif
