#pragma once
// How a run of one of the suite's programs ended, as its exit code. Scheduled
// tasks record it ("last result") and desktop launchers and scripts test it, so
// every program uses the same numbers and 0 means success only.
enum TRunExit : int {
  reDone = 0,             // everything the run was asked to do was done
  reNotRun = 1,           // nothing ran: an unknown profile, group or schedule, a damaged task
                          // file, a device that is not there, a destination that cannot be made
  reFailed = 2,           // it ran, but not all went well: files not copied, the backup
                          // program reported errors, a group failed or was not run
  reCancelled = 3,        // the user cancelled the run before its end
  reNoBackupProgram = 4,  // the main backup program is missing or could not be started
  reNoDisplay = 5,        // the run needs a display (a window, a question) and there is none
  reEndActionFailed = 6,  // the backups went well, the end action (shut down, suspend, ...) failed
};
