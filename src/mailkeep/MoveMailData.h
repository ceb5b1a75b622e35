#pragma once
// Moving a profile's data to another folder: which folders may take them, and
// the move itself. Within one file system the profile folder is renamed in
// one step; across file systems it is copied, every file checked against its
// source, and only then is the old folder removed (never following a link,
// never entering another mount). The caller rewrites Thunderbird's profile
// list afterwards and moves the data back when that fails.
#include <QString>

// What CheckMoveTarget says of a folder.
enum TMoveTargetCheck : int {
  mtOk = 0,
  mtSameFolder,    // the profile's own folder
  mtInsideSource,  // a folder inside the profile's folder
  mtNotEmpty,      // it holds files or folders already
  mtNoProfile,     // it cannot hold a profile (the root, the home folder or above)
};

// Whether the existing folder Target can take the data of the profile folder
// MailDir. Links are seen through: a link to the profile folder is the
// profile folder.
int CheckMoveTarget(const QString &MailDir, const QString &Target);
// The message for a refusal of CheckMoveTarget; empty for mtOk.
QString MoveTargetText(int Check, const QString &Target);

// Moves the data of MailDir into Target, an empty folder that CheckMoveTarget
// accepted; afterwards MailDir no longer exists. Returns 0 or a code of the
// suite's error space; on failure the data are where they were and Target is
// an empty folder again. SourceLeft is set (with result 0) when the data are
// complete at Target but the old folder could not be removed completely.
int MoveProfileFolder(const QString &MailDir, const QString &Target, bool &SourceLeft);
