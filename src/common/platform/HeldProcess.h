#pragma once
// A process held by a process descriptor (pidfd): what is read about it and
// the signal sent to it reach that very process, never a later one that got
// the same number after it ended. Its /proc folder is opened while the
// descriptor shows the process alive, so that folder is the process's too.
#include <QList>
#include <QString>
#include <QtGlobal>

class THeldProcess {
 public:
  // Opens the process ProcessId; IsOpen() tells whether it ran at that moment.
  explicit THeldProcess(qint64 ProcessId);
  ~THeldProcess();
  THeldProcess(const THeldProcess &) = delete;
  THeldProcess &operator=(const THeldProcess &) = delete;

  // Whether the process ran when it was opened (and the system has process
  // descriptors); Error() is the errno of the failure otherwise.
  bool IsOpen() const { return FPidFd >= 0 && FProcDir >= 0; }
  int Error() const { return FError; }
  qint64 ProcessId() const { return FProcessId; }
  // Whether it still runs: not ended, nor an ended one waiting to be reaped.
  bool Running() const;
  // Its real and effective user; false when they cannot be read.
  bool Users(uint &Real, uint &Effective) const;
  // The full path of its program file; empty when it cannot be read.
  QString ImageName() const;
  // The inodes of the sockets it holds; empty when its descriptors cannot be
  // read (another user's process, or it ended).
  QList<quint32> SocketInodes() const;
  // Whether it lives in this program's network namespace, where its
  // sockets can be looked at; false when that cannot be read.
  bool InOwnNetwork() const;
  // Sends it a signal; false with the suite's error code.
  bool Signal(int SignalNumber, int &ErrorCode) const;

 private:
  qint64 FProcessId = 0;
  int FPidFd = -1;
  int FProcDir = -1;
  int FError = 0;
};
