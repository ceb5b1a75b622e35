#pragma once
// The words of the options "end" and "suspend" with which scheduled tasks and
// desktop shortcuts tell an unattended run what follows its backups. Read in
// one place for every program that takes them, so that a value one of them
// refuses is refused by all: a word that is not known must never turn into
// a run that quietly leaves the machine on.
#include "platform/Session.h"

#include <QString>

// What the two options asked for.
struct TEndActionChoice {
  TDownMode Down = dmNone;
  TSuspendMode Suspend = smNone;
  bool LockScreen = false;  // "end:lockdown": locked during the backups, then shut down
};

// Reads Word, an option without its "/" or "-": true when it is "end" or
// "suspend" (its name shortened as options may be, after the options tested
// before it). A known value ("end": shutdown, lockdown, logoff, restart,
// poweroff, hybrid; "suspend": standby, hibernate; whole words, the case of
// A-Z ignored and no other letter folded) goes into Choice; any other leaves
// Choice as it was and sets Error (when it is still empty) to the message
// that names the value and the accepted ones.
bool ReadEndActionOption(const QString &Word, TEndActionChoice &Choice, QString &Error);
