#pragma once
// Deleting a folder tree that never leaves it (the folder chooser's delete and
// the shell layer's).
#include <QString>

// Counters of DeleteDirTree.
struct TDeleteTreeCounts {
  int Errors = 0;
  int FirstError = 0;  // errno of the first failure (EXDEV: a mount it kept out of)
  int Files = 0;
  int Folders = 0;
};

// Deletes the folder Base + "/" + Sub (Base alone when Sub is empty) with
// everything below it; the folder itself goes only with DeleteBase or a
// non-empty Sub. Symbolic links are removed as links (never followed), and a
// folder on another mount (a mount point, a bind mount) is never entered: it
// counts as an error and keeps the folders above it. A folder whose entries
// could not all be removed stays, and so do the folders above it.
void DeleteDirTree(const QString &Base, const QString &Sub, bool DeleteBase, TDeleteTreeCounts &Counts);
