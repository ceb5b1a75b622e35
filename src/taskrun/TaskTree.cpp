/*
 * Finds, signals and reaps the processes descending from the calling one. Each search reads /proc
 * afresh, links the entries by parent id and walks down from the root, so nothing is kept between
 * calls. BecomeSubreaper has to come before a descendant is orphaned: otherwise the orphan goes to
 * another reaper and both the walk and ReapChildren miss it.
 */
#include "taskrun/TaskTree.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMultiHash>

#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct TProcessEntry {
  pid_t Pid = 0;
  pid_t Parent = 0;
  bool Zombie = false;
};

// Every process as /proc shows it now.
QVector<TProcessEntry> processTable() {
  QVector<TProcessEntry> table;
  for (const QString &name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool ok = false;
    const pid_t pid = pid_t(name.toInt(&ok));
    if (!ok) continue;
    QFile f(QStringLiteral("/proc/") + name + QStringLiteral("/stat"));
    // A process may end between the listing and this open; it is left out.
    if (!f.open(QIODevice::ReadOnly)) continue;
    const QByteArray stat = f.readAll();
    // The command name may hold blanks and parentheses: state and parent follow the last ")".
    const int close = stat.lastIndexOf(')');
    if (close < 0) continue;
    // From "812 (a) b) S 640 ..." this leaves "S 640 ...": state S, parent 640.
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    if (fields.size() < 2) continue;
    table.append({pid, pid_t(fields[1].toInt()), fields[0] == "Z"});
  }
  return table;
}

}  // namespace

bool BecomeSubreaper() { return ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0; }

QVector<pid_t> DescendantsOf(pid_t Root) {
  const QVector<TProcessEntry> table = processTable();
  QMultiHash<pid_t, const TProcessEntry *> children;
  for (const TProcessEntry &p : table) children.insert(p.Parent, &p);
  QVector<pid_t> found;
  QVector<pid_t> queue{Root};
  while (!queue.isEmpty()) {
    const pid_t parent = queue.takeLast();
    for (auto it = children.constFind(parent); it != children.cend() && it.key() == parent; ++it) {
      const TProcessEntry *child = it.value();
      // A zombie has ended; its children were handed to the reaper already.
      if (!child->Zombie) found.append(child->Pid);
      queue.append(child->Pid);
    }
  }
  return found;
}

int SignalDescendants(int Signal) {
  const QVector<pid_t> tree = DescendantsOf(::getpid());
  // A child forked after the snapshot is missed, which is why waitForProgram repeats its SIGKILL.
  for (pid_t pid : tree) ::kill(pid, Signal);
  return tree.size();
}

void ReapChildren(pid_t Pid, int &Status, bool &Ended) {
  for (;;) {
    int status = 0;
    // Waiting for -1 also collects adopted orphans, which would otherwise stay zombies; Status and
    // Ended change only when Pid itself is reaped.
    const pid_t reaped = ::waitpid(-1, &status, WNOHANG);
    if (reaped <= 0) return;
    if (reaped == Pid) {
      Status = status;
      Ended = true;
    }
  }
}
