#include "taskrun/TaskIndex.h"

#include "taskrun/TaskTrust.h"
#include "FileCopy.h"
#include "sched/TaskState.h"
#include "sched/TaskStore.h"

#include <QFile>

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

constexpr int kIndexFields = 9;
constexpr qint64 kNsPerSecond = 1000000000;

QString indexFile() { return RunnerDataDir() + QStringLiteral("/index"); }

bool isTaskFileName(const QByteArray &Name) {
  return Name.endsWith(".xml") && CheckTaskName(QFile::decodeName(Name.chopped(4))) == 0;
}

void scan(const QByteArray &Root, const QByteArray &Rel, TStoreScan &Out, int Depth) {
  // Folders nest as deep as people make them, but not without end.
  constexpr int kMaxDepth = 32;
  if (Depth > kMaxDepth) return;
  const QByteArray dirPath = Rel.isEmpty() ? Root : Root + '/' + Rel;
  DIR *dir = ::opendir(dirPath.constData());
  if (!dir) return;
  while (dirent *e = ::readdir(dir)) {
    const QByteArray name(e->d_name);
    if (name.startsWith('.')) continue;
    const unsigned char type = e->d_type;
    const bool taskName = isTaskFileName(name);
    // Other files (run states, ...) are passed over without a look; what is
    // named like a task but is no file (a FIFO, a socket, a device) is looked
    // at without being opened, and reported as passed over.
    if (type != DT_DIR && type != DT_LNK && type != DT_UNKNOWN && !taskName) continue;
    struct stat st{};
    if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const QByteArray rel = Rel.isEmpty() ? name : Rel + '/' + name;
    bool folder = S_ISDIR(st.st_mode);
    if (S_ISLNK(st.st_mode)) {
      // A link is never followed (two links back to the root would make the
      // walk grow without end); one that stands for a task or folder is told.
      struct stat target{};
      folder = ::fstatat(::dirfd(dir), e->d_name, &target, 0) == 0 && S_ISDIR(target.st_mode);
      if (!folder && !taskName) continue;
    } else if (!folder && !taskName) {
      continue;
    }
    const QString reason = RefusalOf(st, folder);
    if (!reason.isEmpty()) Out.Refused.append({QFile::decodeName(rel), folder, reason, StampOf(st)});
    else if (folder) scan(Root, rel, Out, Depth + 1);
    else Out.Files.append({QFile::decodeName(rel), StampOf(st)});
  }
  ::closedir(dir);
}

}  // namespace

TFileStamp StampOf(const struct stat &St) {
  return TFileStamp{qint64(St.st_mtim.tv_sec) * kNsPerSecond + St.st_mtim.tv_nsec,
                    qint64(St.st_ctim.tv_sec) * kNsPerSecond + St.st_ctim.tv_nsec, qint64(St.st_size)};
}

TFileStamp StampOf(const QString &File) {
  struct stat st{};
  if (::stat(QFile::encodeName(File).constData(), &st) != 0) return TFileStamp();
  return StampOf(st);
}

void TTaskIndex::Load() {
  Entries.clear();
  QFile f(indexFile());
  if (!f.open(QIODevice::ReadOnly)) return;
  for (const QByteArray &line : f.readAll().split('\n')) {
    const QList<QByteArray> p = line.split('\t');
    if (p.size() != kIndexFields) continue;
    TIndexEntry e;
    bool ok[kIndexFields - 1] = {};
    e.Task.MtimeNs = p[1].toLongLong(&ok[0]);
    e.Task.CtimeNs = p[2].toLongLong(&ok[1]);
    e.Task.Size = p[3].toLongLong(&ok[2]);
    e.State.MtimeNs = p[4].toLongLong(&ok[3]);
    e.State.CtimeNs = p[5].toLongLong(&ok[4]);
    e.State.Size = p[6].toLongLong(&ok[5]);
    e.NextCheck = p[7].toLongLong(&ok[6]);
    e.Flags = p[8].toUInt(&ok[7]);
    // A damaged line is dropped: that task is simply read again.
    if (std::all_of(std::begin(ok), std::end(ok), [](bool b) { return b; }))
      Entries.insert(QString::fromUtf8(p[0]), e);
  }
}

void TTaskIndex::Save() {
  if (!Changed) return;
  QByteArray text;
  for (auto it = Entries.cbegin(); it != Entries.cend(); ++it) {
    const TIndexEntry &e = it.value();
    QByteArrayList fields{it.key().toUtf8()};
    for (qint64 v : {e.Task.MtimeNs, e.Task.CtimeNs, e.Task.Size, e.State.MtimeNs, e.State.CtimeNs, e.State.Size,
                     e.NextCheck})
      fields << QByteArray::number(v);
    fields << QByteArray::number(e.Flags);
    text += fields.join('\t') + '\n';
  }
  WriteFileAtomic(indexFile(), text);
  Changed = false;
}

TStoreScan ScanTaskStore(const QString &Root) {
  TStoreScan found;
  scan(QFile::encodeName(Root), QByteArray(), found, 0);
  return found;
}

QString FolderIndexKey(const QString &Rel) { return Rel + u'/'; }
