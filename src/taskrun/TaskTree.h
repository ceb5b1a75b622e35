#pragma once
// A task's whole tree of processes. A program's descendants may leave its
// process group or session (setsid, a daemon's double fork), where a signal
// to the group misses them: the supervisor makes itself their reaper, so that
// orphans become its children, and finds the rest through the parent ids in
// /proc.
#include <QVector>

#include <sys/types.h>

// Orphaned descendants of this process become its children (the kernel's
// child subreaper); false where the kernel refuses.
bool BecomeSubreaper();
// The living processes below Root (children, theirs, ...), zombies left out.
QVector<pid_t> DescendantsOf(pid_t Root);
// Sends Signal to every living descendant of this process; how many there were.
int SignalDescendants(int Signal);
// Reaps every ended child without waiting; when Pid is among them, its wait
// status goes to Status and Ended is set.
void ReapChildren(pid_t Pid, int &Status, bool &Ended);
