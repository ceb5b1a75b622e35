#pragma once
// A run's hold on a destination folder while it reads what is stored there,
// decides and writes: another run (another thread of the same program, or
// another process) that wants the same folder waits until it is let go, so
// that two runs never mix a record or place a copy the other one decided on.
//
// The lock is flock(2) on a description of the folder's own: the kernel keeps
// it, so a run that is killed leaves none behind, and two holders in one
// process exclude each other as two processes do.
//
// A run never waits for a folder while it holds another one (it lets go of
// what it holds first): two runs cannot then wait on each other for ever.
//
// A file system that keeps no locks (ENOLCK, EOPNOTSUPP, ENOSYS) is written
// as before, unheld: refusing it would leave such a disk without backups.
#include <QDeadlineTimer>

#include <functional>

class TDestFolder;

class TFolderLock {
 public:
  enum TResult {
    flHeld,       // held (or the file system keeps no locks)
    flBusy,       // another holds it (TryLock only)
    flTimedOut,   // the deadline passed while another held it
    flCancelled,  // the cancel check asked to stop
    flFailed      // the folder could not be opened or locked: Error() says why
  };

  // How long a run waits for another run's hold on a folder before it reports
  // the folder as not backed up: long enough for any one folder's copies.
  static constexpr int DefaultWaitMs = 15 * 60 * 1000;

  TFolderLock() = default;
  ~TFolderLock();
  TFolderLock(TFolderLock &&Other) noexcept;
  TFolderLock &operator=(TFolderLock &&Other) noexcept;
  TFolderLock(const TFolderLock &) = delete;
  TFolderLock &operator=(const TFolderLock &) = delete;

  // Takes the folder open as Fd (or Folder) if no one holds it: flHeld,
  // flBusy or flFailed. Lets go of what this object held before.
  TResult TryLock(int Fd);
  TResult TryLock(const TDestFolder &Folder);

  // Takes the folder, waiting while another holds it until Deadline passes or
  // Cancelled (when given) returns true; Waiting (when given) is called once,
  // as the wait begins, so that the run can say why it stands still.
  TResult Lock(int Fd, const QDeadlineTimer &Deadline, const std::function<bool()> &Cancelled = {},
               const std::function<void()> &Waiting = {});
  TResult Lock(const TDestFolder &Folder, const QDeadlineTimer &Deadline,
               const std::function<bool()> &Cancelled = {}, const std::function<void()> &Waiting = {});

  // Lets go of the folder (also on destruction).
  void Unlock();

  // Whether this object holds its folder now (false where the file system
  // keeps no locks and the folder was taken unheld).
  bool Held() const { return FFd >= 0; }
  // The system's error number of the last flFailed, else 0.
  int Error() const { return FError; }

 private:
  TResult Try(int Fd);

  int FFd = -1;
  int FError = 0;
};
