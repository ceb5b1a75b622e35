#include "taskrun/TaskIndex.h"

#include "FileCopy.h"
#include "sched/TaskState.h"
#include "sched/TaskStore.h"

#include <QFile>

#include <algorithm>

#include <dirent.h>
#include <sys/stat.h>

namespace {

constexpr int kIndexFields = 7;
constexpr qint64 kNsPerSecond = 1000000000;

QString indexFile() { return RunnerDataDir() + QStringLiteral("/index"); }

void collect(const QByteArray &Root, const QByteArray &Rel, QStringList &Out, int Depth) {
  // Folders nest as deep as people make them; a loop of links never ends the tick.
  constexpr int kMaxDepth = 32;
  if (Depth > kMaxDepth) return;
  const QByteArray dirPath = Rel.isEmpty() ? Root : Root + '/' + Rel;
  DIR *dir = ::opendir(dirPath.constData());
  if (!dir) return;
  while (dirent *e = ::readdir(dir)) {
    const QByteArray name(e->d_name);
    if (name.startsWith('.')) continue;
    const QByteArray rel = Rel.isEmpty() ? name : Rel + '/' + name;
    unsigned char type = e->d_type;
    if (type == DT_UNKNOWN || type == DT_LNK) {
      struct stat st{};
      if (::stat((Root + '/' + rel).constData(), &st) != 0) continue;
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
    }
    if (type == DT_DIR) collect(Root, rel, Out, Depth + 1);
    else if (type == DT_REG && name.endsWith(".xml") && CheckTaskName(QFile::decodeName(name.chopped(4))) == 0)
      Out << QFile::decodeName(rel);
  }
  ::closedir(dir);
}

}  // namespace

TFileStamp StampOf(const QString &File) {
  struct stat st{};
  if (::stat(QFile::encodeName(File).constData(), &st) != 0) return TFileStamp();
  return TFileStamp{qint64(st.st_mtim.tv_sec) * kNsPerSecond + st.st_mtim.tv_nsec, qint64(st.st_size)};
}

void TTaskIndex::Load() {
  Entries.clear();
  QFile f(indexFile());
  if (!f.open(QIODevice::ReadOnly)) return;
  for (const QByteArray &line : f.readAll().split('\n')) {
    const QList<QByteArray> p = line.split('\t');
    if (p.size() != kIndexFields) continue;
    TIndexEntry e;
    bool ok[6] = {};
    e.Task.MtimeNs = p[1].toLongLong(&ok[0]);
    e.Task.Size = p[2].toLongLong(&ok[1]);
    e.State.MtimeNs = p[3].toLongLong(&ok[2]);
    e.State.Size = p[4].toLongLong(&ok[3]);
    e.NextCheck = p[5].toLongLong(&ok[4]);
    e.Flags = p[6].toUInt(&ok[5]);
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
    text += it.key().toUtf8() + '\t' + QByteArray::number(e.Task.MtimeNs) + '\t' + QByteArray::number(e.Task.Size) +
            '\t' + QByteArray::number(e.State.MtimeNs) + '\t' + QByteArray::number(e.State.Size) + '\t' +
            QByteArray::number(e.NextCheck) + '\t' + QByteArray::number(e.Flags) + '\n';
  }
  WriteFileAtomic(indexFile(), text);
  Changed = false;
}

QStringList CollectTaskFiles(const QString &Root) {
  QStringList files;
  collect(QFile::encodeName(Root), QByteArray(), files, 0);
  return files;
}
