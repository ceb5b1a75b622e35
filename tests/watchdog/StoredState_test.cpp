// A run killed after it put copies in place and before it wrote down that
// they are done leaves those files waiting: the next run finds each copy
// holding its file as it is and copies nothing again, so that no version is
// made twice and none is pushed out. Also a rotation cut off half-way, and
// the system's reason of a copy that cannot be written.
#include "BackupRunner.h"

#include "ErrorCodes.h"
#include "ScratchMount.h"
#include "copy/WinCopyThread.h"
#include "watchdog/StoredState.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>

namespace {

QByteArray Edition(const QString &Name, int N) {
  return (Name + " edition " + QString::number(N) + "\n").toUtf8().repeated(40);
}

struct ModeCase {
  const char *Title;
  int Compress;
  const char *Name;
  const char *Copy, *V1, *V2;
};

const ModeCase kModes[] = {
    {"plain", 0, "a.txt", "a.txt", "a.bak-1.txt", "a.bak-2.txt"},
    {"gzip", 1, "a.txt", "a.txt.gz", "a.bak-1.txt.gz", "a.bak-2.txt.gz"},
    {"zip", 2, "a.txt", "a.txt.zip", "a.bak-1.txt.zip", "a.bak-2.txt.zip"},
    {"stored as it is in gzip mode", 1, "p.jpg", "p.jpg", "p.bak-1.jpg", "p.bak-2.jpg"},
};

// Sets the modification time of Path to that of From.
void SameTimeAs(const QString &Path, const QString &From) {
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(From).constData(), &st), 0);
  const timespec times[2] = {st.st_atim, st.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(Path).constData(), times, 0), 0);
}

}  // namespace

// The copy of edition 3 went into place, then the program was killed: the
// file waits again. The run after copies nothing, says so, and the versions
// stay 2 and 1 — also a second time.
TEST(StoredState, ACopyInPlaceBeforeAKillIsNotCopiedAgainAndNoVersionIsLost) {
  for (const ModeCase &m : kModes) {
    SCOPED_TRACE(m.Title);
    const TBackupRunner r(m.Compress, 2);
    for (int n = 1; n <= 3; ++n) {
      r.Put(m.Name, Edition(m.Name, n));
      const QStringList log = r.Run({m.Name});
      ASSERT_EQ(log.size(), 1);
      ASSERT_FALSE(log[0].contains("***")) << log[0].toStdString();
    }
    const QStringList names = r.Names();
    for (int again = 0; again < 2; ++again) {
      QStringList retry;
      const QStringList log = r.Run({m.Name}, &retry);
      ASSERT_EQ(log.size(), 1);
      EXPECT_EQ(log[0], "   => 01: " + r.Source + "/" + m.Name + " => " + r.Dest +
                            " (docs.buj)\r\n  --- its backup holds it as it is; it is not copied again");
      EXPECT_TRUE(retry.isEmpty());
    }
    EXPECT_EQ(r.Names(), names);
    EXPECT_EQ(r.Holds(m.Copy), Edition(m.Name, 3));
    EXPECT_EQ(r.Holds(m.V1), Edition(m.Name, 2));
    EXPECT_EQ(r.Holds(m.V2), Edition(m.Name, 1));
  }
}

// Size and time alone do not decide: a file changed with its time set back
// to that of its copy is copied, and the copy it replaces becomes version 1.
TEST(StoredState, AChangeThatKeepsSizeAndTimeIsStillCopied) {
  for (const ModeCase &m : kModes) {
    SCOPED_TRACE(m.Title);
    const TBackupRunner r(m.Compress, 2);
    r.Put(m.Name, Edition(m.Name, 1));
    ASSERT_EQ(r.Run({m.Name}).size(), 1);
    const QString before = r.Folder() + "/before";
    bvtest::writeFile(before, "");
    SameTimeAs(before, r.Source + "/" + m.Name);
    r.Put(m.Name, Edition(m.Name, 2));  // the same size
    SameTimeAs(r.Source + "/" + m.Name, before);
    QFile::remove(before);
    const QStringList log = r.Run({m.Name});
    ASSERT_EQ(log.size(), 1);
    EXPECT_FALSE(log[0].contains("***") || log[0].contains("---")) << log[0].toStdString();
    EXPECT_EQ(r.Holds(m.Copy), Edition(m.Name, 2));
    EXPECT_EQ(r.Holds(m.V1), Edition(m.Name, 1));
  }
}

// What the copy holds is read without following a link, and only a stored
// file of the same size, time and content holds its source.
TEST(StoredState, OnlyAStoredFileOfTheSameContentHoldsItsSource) {
  const QString dir = bvtest::newTempDir("state");
  const QString source = dir + "/src.txt", copy = dir + "/copy.txt";
  bvtest::writeFile(source, "the same bytes\n");
  ASSERT_TRUE(QFile::copy(source, copy));
  SameTimeAs(copy, source);
  EXPECT_TRUE(StoredCopyHolds(copy, source, skPlain));
  // A gzip file or zip archive that is no such thing holds nothing.
  EXPECT_FALSE(StoredCopyHolds(copy, source, skGzip));
  EXPECT_FALSE(StoredCopyHolds(copy, source, skZip));
  ASSERT_EQ(::symlink("copy.txt", QFile::encodeName(dir + "/link.txt").constData()), 0);
  EXPECT_FALSE(StoredCopyHolds(dir + "/link.txt", source, skPlain));
  bvtest::writeFile(copy, "other bytes  \n");
  SameTimeAs(copy, source);
  EXPECT_FALSE(StoredCopyHolds(copy, source, skPlain));
  // A stop ends the comparison with "not the same".
  EXPECT_FALSE(StoredCopyHolds(source, source, skPlain, [] { return true; }));
}

// A rename of the rotation fails (as a kill at that moment would end it):
// the next run completes the rotation with no version twice and none lost,
// also when the previous copy already has its second name as version 1.
TEST(StoredState, ARotationCutOffAnywhereIsCompletedWithoutAVersionTwice) {
  // Renames with two versions there: version 1 moves up, the copy's second
  // name becomes version 1, the new copy takes the copy's name.
  for (int failOn = 1; failOn <= 3; ++failOn) {
    SCOPED_TRACE("rename " + std::to_string(failOn));
    const TBackupRunner r(0, 2);
    for (int n = 1; n <= 3; ++n) {
      r.Put("f.dat", Edition("f", n));
      ASSERT_EQ(r.Run({"f.dat"}).size(), 1);
    }
    r.Put("f.dat", Edition("f", 4));
    int calls = 0;
    {
      bvtest::ScopedValue<TBackupThread::TRenameFunc> seam(
          TBackupThread::RenameHook(), [&](const QByteArray &From, const QByteArray &To) -> int {
            if (++calls == failOn) return EIO;
            return ::rename(From.constData(), To.constData()) == 0 ? 0 : errno;
          });
      QStringList retry;
      const QStringList log = r.Run({"f.dat"}, &retry);
      ASSERT_EQ(log.size(), 1);
      EXPECT_TRUE(log[0].contains("***")) << log[0].toStdString();
      EXPECT_EQ(retry, QStringList{"f.dat"});
    }
    const QStringList log = r.Run({"f.dat"});
    ASSERT_EQ(log.size(), 1);
    EXPECT_FALSE(log[0].contains("***")) << log[0].toStdString();
    EXPECT_EQ(r.Holds("f.dat"), Edition("f", 4));
    EXPECT_EQ(r.Holds("f.bak-1.dat"), Edition("f", 3));
    EXPECT_EQ(r.Holds("f.bak-2.dat"), Edition("f", 2));
  }
}

// A destination on a disk that became read-only: the log line keeps the
// system's reason.
TEST(StoredState, ACopyThatCannotBeWrittenKeepsTheSystemsReasonInTheLog) {
  ScratchMount scratch("tmpfs", 1024);
  if (!scratch.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  TBackupRunner r(0, 1, scratch.dir());
  r.Put("a.txt", "first\n");
  ASSERT_EQ(r.Run({"a.txt"}).size(), 1);
  ASSERT_EQ(::mount(nullptr, QFile::encodeName(scratch.dir()).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
  r.Put("a.txt", "second\n");
  QStringList retry;
  const QStringList log = r.Run({"a.txt"}, &retry);
  ASSERT_EQ(log.size(), 1);
  const QString reason = SystemErrorMessage(ErrnoToWinError(EROFS));
  EXPECT_TRUE(log[0].contains(CopyResultCodeText(crCreateFile) + " (" + FormatSysError(ErrnoToWinError(EROFS)) + ")"))
      << log[0].toStdString();
  EXPECT_TRUE(log[0].contains(reason)) << log[0].toStdString();
  EXPECT_EQ(retry, QStringList{"a.txt"});
  EXPECT_EQ(bvtest::readFile(r.Stored("a.txt")), "first\n");
}
