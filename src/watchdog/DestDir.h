#pragma once
// A folder of a backup run's destination: the task's destination folder (a
// link the user made there is followed) and the path below it that mirrors a
// source folder, opened one name at a time without following any link
// (files/DestFolders.h). Every copy, version, temporary file and record of
// the folder is reached through Folder's entries, so that nothing planted
// below the destination folder can carry a write elsewhere. Root and Below
// open it again where it was let go. While a run works there it holds the
// folder (Hold), so that no other run reads or writes what it is deciding on.
#include "files/DestFolders.h"
#include "files/FolderLock.h"

#include <QString>

struct TDestDir {
  QString Root;
  QString Below;
  TDestFolder Folder;
  // Whether its disk may take names that differ in case only for one name
  // (asked once, when it is opened).
  bool IgnoresCase = false;
  // This run's hold on the folder, let go of with the folder.
  TFolderLock Hold;
};
