#pragma once
// What a run of the main backup program ended with, as the suite's programs
// see it: the program's own result (the low byte of its exit code), or that it
// could not be started or waited for, or that the run was stopped while it
// ran. The last three lie above every byte, so that a program ending with 7
// or 8 is not taken for one that never ran.
enum TBackupResult : int {
  brDone = 0,
  brTaskNotFound = 1,
  brDestinationNotFound = 2,
  brSourceNotFound = 3,
  brErrors = 4,   // errors during the backup, shown in its status window
  brAborted = 5,  // cancelled by the user or stopped by an error
  brInvalidTask = 6,
  brStartFailed = 0x107,  // the program could not be started
  brWaitFailed = 0x108,   // waiting for it failed
  brStopped = 0x109,      // the run was stopped from outside and asked the program to stop too
};

// The kinds of backup error on which the action after the backup (standby,
// shut down, ...) is not carried out: a bit mask, chosen in the error-action
// dialog and written as the option "erractions" with the mask in decimal.
enum TErrorActionBit : int {
  eaTaskNotFound = 1,
  eaDestinationNotAccessible = 2,
  eaSourceNotFound = 4,
  eaInvalidTask = 8,
  eaOtherErrors = 16,
};
inline constexpr int ErrorActionBitCount = 5;
inline constexpr int ErrorActionMask = (1 << ErrorActionBitCount) - 1;

// The kind of error (TErrorActionBit) that a run of the main backup program
// ended with; 0 for a backup that went well, and for one that was stopped
// from outside, which skips the action anyway.
constexpr int ErrorActionKind(int Result) {
  switch (Result) {
    case brDone:
    case brStopped: return 0;
    case brTaskNotFound: return eaTaskNotFound;
    case brDestinationNotFound: return eaDestinationNotAccessible;
    case brSourceNotFound: return eaSourceNotFound;
    case brInvalidTask: return eaInvalidTask;
    default: return eaOtherErrors;
  }
}
