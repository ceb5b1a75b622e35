#pragma once
// Shared by Mailkeep's tests: a private copy of the Thunderbird fixture tree
// (two profiles, profiles.ini, installs.ini, mail folders, lock files) and
// helpers to look at files the way other programs do.
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>

#include <sys/stat.h>
#include <unistd.h>

namespace mkfix {

// Also for the window tests, whose own data folder is another.
inline QString dataDir() { return QStringLiteral(BV_SOURCE_DIR) + QStringLiteral("/tests/mailkeep/data"); }

// Copies a folder tree, hidden files and symbolic links (also dangling ones,
// like Thunderbird's "lock") included.
inline void copyTree(const QString &from, const QString &to) {
  ASSERT_TRUE(QDir().mkpath(to));
  QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString src = it.next();
    const QFileInfo fi = it.fileInfo();
    const QString dst = to + src.mid(from.size());
    if (fi.isSymLink()) {
      // The link's own text: Thunderbird's lock names a host and process, no file.
      char target[4096];
      const ssize_t n = ::readlink(QFile::encodeName(src).constData(), target, sizeof target - 1);
      ASSERT_GT(n, 0) << src.toStdString();
      target[n] = 0;
      ASSERT_EQ(::symlink(target, QFile::encodeName(dst).constData()), 0) << dst.toStdString();
    } else if (fi.isDir()) {
      ASSERT_TRUE(QDir().mkpath(dst));
    } else {
      ASSERT_TRUE(QFile::copy(src, dst)) << dst.toStdString();
      QFile(dst).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
  }
}

// A fresh copy of the fixture's Thunderbird folder, without trailing "/".
inline QString thunderbirdCopy() {
  const QString dir = bvtest::newTempDir(QStringLiteral("tb")) + QStringLiteral("/.thunderbird");
  copyTree(dataDir() + QStringLiteral("/thunderbird"), dir);
  return dir;
}

// Every entry below dir (links not followed), relative, sorted, with "/" after folders.
inline QStringList treeListing(const QString &dir) {
  QStringList out;
  QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QFileInfo fi = it.fileInfo();
    out << QDir(dir).relativeFilePath(path) + (fi.isDir() && !fi.isSymLink() ? QStringLiteral("/") : QString());
  }
  out.sort();
  return out;
}

inline mode_t modeBits(const QString &path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return 07777;
  return st.st_mode & 07777;
}

// Every section and key as python3's configparser reads the file (strict:
// a repeated section or key is an error), one "section/key=value" per line.
inline QString pythonDump(const QString &ini, const QString &encoding) {
  const auto r = bvtest::runPython(QStringLiteral("import configparser,sys\n"
                                                  "c=configparser.ConfigParser(interpolation=None,strict=True)\n"
                                                  "c.optionxform=str\n"
                                                  "c.read(sys.argv[1], encoding=sys.argv[2])\n"
                                                  "for s in c.sections():\n"
                                                  "    for k,v in c[s].items():\n"
                                                  "        print(f'{s}/{k}={v}')\n"),
                                   {ini, encoding});
  EXPECT_EQ(r.exitCode, 0) << r.err.constData();
  return QString::fromUtf8(r.out);
}

// Thunderbird's hold on a profile, as Thunderbird takes it: an fcntl write
// lock on ".parentlock", held by another process (python3) until the holder
// goes.
class ParentLockHolder {
 public:
  explicit ParentLockHolder(const QString &profileDir) {
    FProcess.start(bvtest::python3(),
                   {QStringLiteral("-c"),
                    QStringLiteral("import fcntl,sys\n"
                                   "f=open(sys.argv[1],'a')\n"
                                   "fcntl.lockf(f,fcntl.LOCK_EX|fcntl.LOCK_NB)\n"
                                   "print('locked',flush=True)\n"
                                   "sys.stdin.read()\n"),
                    profileDir + QStringLiteral("/.parentlock")});
    // Generous: a loaded machine starts python slowly.
    if (!FProcess.waitForReadyRead(bvtest::kWaitGuardMs) || !FProcess.readAllStandardOutput().startsWith("locked"))
      ADD_FAILURE() << "the lock holder did not take the lock: " << FProcess.readAllStandardError().constData();
  }
  ~ParentLockHolder() { release(); }
  ParentLockHolder(const ParentLockHolder &) = delete;
  ParentLockHolder &operator=(const ParentLockHolder &) = delete;
  // Thunderbird ends: the lock goes with the process.
  void release() {
    if (FProcess.state() == QProcess::NotRunning) return;
    FProcess.closeWriteChannel();
    if (!FProcess.waitForFinished(bvtest::kWaitGuardMs)) {
      FProcess.kill();
      FProcess.waitForFinished();
    }
  }

 private:
  QProcess FProcess;
};

// A process that runs under the name "thunderbird" (a copy of sleep), for the
// lock link that names it.
class ThunderbirdProcess {
 public:
  ThunderbirdProcess() {
    const QString program = bvtest::newTempDir(QStringLiteral("tbproc")) + QStringLiteral("/thunderbird");
    if (!QFile::copy(QStringLiteral("/bin/sleep"), program)) ADD_FAILURE() << "cannot copy sleep";
    QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner);
    FProcess.start(program, {QStringLiteral("600")});
    if (!FProcess.waitForStarted(bvtest::kWaitGuardMs)) ADD_FAILURE() << "the stand-in Thunderbird did not start";
  }
  ~ThunderbirdProcess() {
    FProcess.kill();
    FProcess.waitForFinished(bvtest::kWaitGuardMs);
  }
  ThunderbirdProcess(const ThunderbirdProcess &) = delete;
  ThunderbirdProcess &operator=(const ThunderbirdProcess &) = delete;
  qint64 pid() const { return FProcess.processId(); }

 private:
  QProcess FProcess;
};

// Replaces the profile's "lock" link with one that names pid on this host.
inline void pointLockAt(const QString &profileDir, qint64 pid) {
  const QByteArray link = QFile::encodeName(profileDir + QStringLiteral("/lock"));
  ::unlink(link.constData());
  const QByteArray text = "127.0.1.1:+" + QByteArray::number(pid);
  ASSERT_EQ(::symlink(text.constData(), link.constData()), 0);
}

}  // namespace mkfix
