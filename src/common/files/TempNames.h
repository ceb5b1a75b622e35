#pragma once
// Hidden names for files that are being written beside their targets (a copy
// on its way, a second name of a backup being moved, a record being
// rewritten):
//
//   ".<target name>.bvtmp-<machine><session>-<pid>-<start>-<random>"
//
// The middle part names the process that made the file: a hash of this
// machine's id, a hash of the boot and process namespace it runs in, its pid
// and the time it started (in clock ticks since the boot, base 36). A later
// run can thus tell a file that a running copy still holds (a copy under way,
// a batch waiting for its flush, a copy paused for hours) from one that a
// killed or crashed copy left behind, and removes only the latter. Files of
// another machine, and of another process namespace of this boot (a sandboxed
// program, a container), are never touched; those of an earlier boot of this
// machine are, since no process of that boot runs any more.
//
// Every program of the suite that copies through the copy threads names its
// files this way, so a run of one removes what a killed run of another left,
// and never what another one still writes.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

// A fresh name beside Dest, of this process: hidden, unique (with an
// exclusive create), and at most NameMax bytes however long Dest's own name is
// (Dest's name is cut short on a character boundary to fit).
QString TempNameBeside(const QString &Dest, long NameMax);
// How many bytes a temporary name adds to its target's name.
int TempNameOverhead();

// Whether the bare name Name (bytes, as the folder lists it) has the form of
// these names, of any writer, or the form that earlier versions wrote
// (".<name>.bvtmp-" and eight letters or digits, which names no writer).
bool IsTempName(const QByteArray &Name);

// Removes from Folder the temporary files that no running writer holds: those
// of a writer of this machine and boot that has ended (checked by its pid and
// start time), and those of any writer of this machine whose last change lies
// before this boot (the older form included). Only regular files go. Returns
// how many were removed; a folder that cannot be read removes nothing.
int RemoveStaleTempFiles(const QString &Folder);

// The writer part of the names of process Pid of this machine, boot and
// process namespace, started at StartTicks (platform/Processes.h; 0: unknown).
QByteArray TempWriterTag(qint64 Pid, quint64 StartTicks);
