/*
 * Decides whether a task file may be run and reads it if so. One check of type, owner and write
 * bits serves the root, the folders below it and the file, and gives an empty string for a pass or
 * a reason otherwise. Loading checks the folders by path first, then opens the file and checks the
 * open descriptor, and a refusal ends in an exception.
 */
#include "taskrun/TaskTrust.h"

#include "ErrorCodes.h"
#include "GnuGetText.h"
#include "StringFormat.h"
#include "StringUtils.h"
#include "sched/TaskSchedError.h"
#include "sched/TaskStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

namespace {

constexpr mode_t kOthersWrite = S_IWGRP | S_IWOTH;

QString ownerName(uid_t Uid) {
  if (const passwd *pw = ::getpwuid(Uid)) return QString::fromLocal8Bit(pw->pw_name);
  return QString::number(Uid);
}

[[noreturn]] void refuse(const QString &Path, const QString &Reason) {
  throw ETaskSchedError(RefusalText(Path, Reason), E_ACCESSDENIED_CODE);
}

}  // namespace

QString RefusalOf(const struct stat &St, bool Folder) {
  // Only an lstat result can show a link; after stat or fstat this test never matches.
  if (S_ISLNK(St.st_mode)) return BvTrRes("is a symbolic link, which the task runner does not follow");
  if (Folder ? !S_ISDIR(St.st_mode) : !S_ISREG(St.st_mode)) return BvTrRes("is not a regular file");
  if (St.st_uid != ::geteuid()) return SafeFormat(BvTrRes("belongs to the user \"%s\""), ownerName(St.st_uid));
  // Mode 0664 & 022 leaves 020 and is refused; 0644 leaves 0 and passes.
  if (St.st_mode & kOthersWrite) return BvTrRes("may be changed by group or others (chmod go-w)");
  return QString();
}

QString RefusalText(const QString &Path, const QString &Reason) {
  return SafeFormat(BvTrRes("not run: \"%s\" %s"), Path, Reason);
}

QString RefusalOfRoot(const QString &Root) {
  struct stat st{};
  // stat follows a link, so a linked root is judged by the folder it leads to.
  if (::stat(QFile::encodeName(Root).constData(), &st) != 0) return QString();  // no tasks yet
  return RefusalOf(st, true);
}

QString RefusalOfTaskFile(const QString &File, bool FoldersOnly) {
  const QString root = QDir::cleanPath(TaskStoreRoot());
  const QString file = QDir::cleanPath(File);
  // Cleaning has resolved any ".." by now, and the added slash keeps a sibling such as "tasks2"
  // from matching "tasks".
  if (!file.startsWith(root + u'/')) return RefusalText(File, BvTrRes("lies outside the task folder"));
  // The folders from the root down: a link among them could lead anywhere.
  const QString rootRefusal = RefusalOfRoot(root);
  if (!rootRefusal.isEmpty()) return RefusalText(root, rootRefusal);
  const QStringList parts = file.mid(root.size() + 1).split(u'/');
  QString path = root;
  for (int i = 0; i < parts.size(); ++i) {
    // For "A/B/job", A and B are checked as folders and only the last part as a file.
    const bool folder = i + 1 < parts.size();
    if (!folder && FoldersOnly) break;
    path += u'/' + parts.at(i);
    struct stat st{};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) break;  // opening it reports that
    const QString reason = RefusalOf(st, folder);
    if (!reason.isEmpty()) return RefusalText(path, reason);
  }
  return QString();
}

TTaskDefinition LoadRunnableTaskFile(const QString &File) {
  const QString file = QDir::cleanPath(File);
  const QString refusal = RefusalOfTaskFile(file, true);
  if (!refusal.isEmpty()) throw ETaskSchedError(refusal, E_ACCESSDENIED_CODE);
  // The file is judged as it was opened, so that it cannot be swapped meanwhile.
  const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // Saved first, since the lstat below may overwrite errno.
    const int err = errno;
    struct stat st{};
    if (err == ELOOP && ::lstat(QFile::encodeName(file).constData(), &st) == 0) refuse(file, RefusalOf(st, false));
    const int code = ErrnoToWinError(err, file);
    throw ETaskSchedError(SafeFormat(BvTrRes(rsErrOpen), file) + QStringLiteral(": ") + SystemErrorMessage(code),
                          HResultFromError(code));
  }
  QFile f;
  f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
  struct stat st{};
  // Mode 0 is no regular file, so a failed fstat ends in a refusal.
  if (::fstat(fd, &st) != 0) st.st_mode = 0;
  const QString reason = RefusalOf(st, false);
  if (!reason.isEmpty()) refuse(file, reason);
  return ReadOpenTaskFile(f, file);
}
