#pragma once
// The buttons of the question what follows the backups, in the order the
// question shows them; the answer is the button's index.
enum TEndActionButton : int {
  abOnlyBackup = 0,  // the command line's end action stands
  abStandby = 1,
  abHibernate = 2,
  abLogOff = 3,
  abRestart = 4,
  abShutdown = 5,
};
inline constexpr int EndActionButtonCount = 6;
