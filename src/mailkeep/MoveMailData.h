#pragma once
// Moving a profile's data to another folder: which folders may take them, and
// the move itself, in steps around the rewrite of Thunderbird's profile list,
// so that the list names a whole copy of the profile whenever the move stops.
// Within one file system the profile folder is renamed in one step. Across
// file systems it is copied and every file checked against its source; the
// old folder is emptied only once the list names the new one (never following
// a link, never entering another mount). A profile folder that is a link is
// moved as the folder it leads to.
#include <QString>

#include <functional>

// What CheckMoveTarget says of a folder.
enum TMoveTargetCheck : int {
  mtOk = 0,
  mtSameFolder,      // the profile's own folder
  mtInsideSource,    // a folder inside the profile's folder
  mtNotEmpty,        // it holds files or folders already
  mtNoProfile,       // it cannot hold a profile (the root, the home folder or above)
  mtFileSystemRoot,  // it holds only lost+found: the root of a file system
};

// Whether the existing folder Target can take the data of the profile folder
// MailDir. Links are seen through: a link to the profile folder is the
// profile folder.
int CheckMoveTarget(const QString &MailDir, const QString &Target);
// The message for a refusal of CheckMoveTarget; empty for mtOk.
QString MoveTargetText(int Check, const QString &Target);

// A move under way.
struct TProfileMove {
  QString Source;  // the profile's folder, links resolved
  QString Target;  // the new folder
  bool Renamed = false;  // one rename on one file system: the old folder is gone
};

// First step: Target, an empty folder that CheckMoveTarget accepted, takes
// the whole profile of MailDir (renamed, or copied and checked; the old folder
// then stays as it was). A Target that cannot be removed to make room (an
// empty mount point) keeps its place and gets the copy. Returns 0 or a code of the suite's error space; on
// failure the data are where they were and Target is an empty folder again.
int PlaceProfileFolder(const QString &MailDir, const QString &Target, TProfileMove &Move);
// Undoes the first step when the profile list cannot name the new folder:
// the data go back (a rename) or the copy goes (the old folder is whole), and
// Target is an empty folder again. Returns 0 or a code of the error space.
int TakeBackProfileFolder(const TProfileMove &Move);
// Last step, once the profile list names Target: the old folder is left as
// Thunderbird made it, only empty. False when parts of it could not be removed.
bool EmptyOldProfileFolder(const TProfileMove &Move);

// The points between the steps of a move, where a test ends the process as a
// kill would.
enum TMoveStep : int {
  mvPlaced,  // the new folder is whole, the profile list not yet rewritten
  mvListed,  // the profile list names the new folder, the old one not yet emptied
};
// Test seam: called at each of those points (nothing by default).
void SetMoveStepHook(std::function<void(int Step)> Hook);
// Reports Step to the hook.
void MoveStepReached(int Step);
