#pragma once
// What a folder watch and its worker thread share: the filter bits a watch is
// asked for, the actions and action codes of its change messages, the error
// codes it reports besides the system's own, and the worker's test seams.
#include <atomic>

enum TWatchOption {
  woFileName = 0x1,
  woDirName = 0x2,
  woAttributes = 0x4,
  woSize = 0x8,
  woLastWrite = 0x10,
  woLastAccess = 0x20,
  woCreation = 0x40,
  woSecurity = 0x100,
};
using TWatchOptions = int;  // a set of TWatchOption bits
inline constexpr TWatchOptions AllWatchOptions =
    woFileName | woDirName | woAttributes | woSize | woLastWrite | woLastAccess | woCreation | woSecurity;

enum TWatchAction { waAdded, waRemoved, waModified, waRenamedOld, waRenamedNew };
using TWatchActions = int;  // bit (1 << TWatchAction) per action
inline constexpr TWatchActions WatchActionBit(TWatchAction a) { return 1 << int(a); }
inline constexpr TWatchActions AllWatchActions = 0x1F;

// The action codes of the change messages: the action + 1.
enum : int {
  FILE_ACTION_ADDED_CODE = 1,
  FILE_ACTION_REMOVED_CODE = 2,
  FILE_ACTION_MODIFIED_CODE = 3,
  FILE_ACTION_RENAMED_OLD_NAME_CODE = 4,
  FILE_ACTION_RENAMED_NEW_NAME_CODE = 5,
};

// Error codes of OnError besides the system's own.
enum : int {
  ERROR_NOTIFY_ENUM_DIR_CODE = 1022,   // changes were lost; the folder was scanned again
  ERROR_NOT_ENOUGH_QUOTA_CODE = 1816,  // the system's limit of watches is reached
};

// Test seams: hold the reading of changes (so that the kernel's queue overflows)
// and let adding a watch fail with ENOSPC after a number of watches.
struct TDirWatchTestHooks {
  static std::atomic<bool> HoldReads;
  static std::atomic<int> WatchLimit;  // watches one watch may add; -1: no limit
  static std::atomic<bool> FailInit;   // creating the inotify instance fails with EMFILE
};
