/*
 * Pins down how TExtFileStream maps Windows-style open modes, error codes and messages onto Linux
 * files. A failing constructor raises EExtFileStreamError, which openError catches and hands back
 * for comparison, while Read and Write return a code and give the byte count through their last
 * argument. Access modes are checked by asking fcntl about the open handle. Streams that write a
 * file stand in inner blocks, so they are closed before the contents are read back.
 */
#include "files/ExtFileStream.h"
#include "ErrorCodes.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The error a constructor raises, or a failure when it raises none.
EExtFileStreamError openError(const QString &name, quint16 mode) {
  try {
    TExtFileStream s(name, mode);
  } catch (const EExtFileStreamError &e) {
    return e;
  }
  ADD_FAILURE() << "no exception for " << name.toStdString();
  // ADD_FAILURE does not leave the function, so a value is still needed; its code 0 also fails the
  // caller's comparison.
  return EExtFileStreamError(QString(), 0);
}
}  // namespace

TEST(ExtFileStream, OpenAndCreateErrorsCarryTheCodeAndTheFullPath) {
  const QString dir = bvtest::newTempDir();
  // Creating in the missing nofolder gives 3, while a missing file in an existing folder gives 2.
  // The 300 letters exceed the 255 bytes Linux allows for a name. A plain read-only open of a
  // folder succeeds on Linux, so 267 needs a check beyond the open call itself.
  struct Case {
    QString name;
    quint16 mode;
    int code;
    const char *text;
  } cases[] = {
      {dir + "/nofolder/new.bin", fmCreate, 3, "Cannot create file \"%1\". The system cannot find the path specified"},
      {dir + "/missing.bin", fmOpenRead | fmShareDenyNone, 2, "Cannot open file \"%1\". The system cannot find the file specified"},
      {dir + "/" + QString(300, 'n'), fmCreate, 206, "Cannot create file \"%1\". The filename or extension is too long"},
      {dir, fmOpenRead, 267, "Cannot open file \"%1\". The directory name is invalid"},
  };
  for (const Case &c : cases) {
    const EExtFileStreamError e = openError(c.name, c.mode);
    EXPECT_EQ(e.ErrorCode(), c.code) << c.name.toStdString();
    EXPECT_EQ(e.Message(), QString::fromLatin1(c.text).arg(c.name));
  }
  // A relative name is shown expanded against the current folder.
  const QString cwd = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(dir));
  const EExtFileStreamError rel = openError(QStringLiteral("sub/x.bin"), fmCreate);
  // The current folder belongs to the whole process, so it is put back before the checks;
  // otherwise later tests would run in dir.
  QDir::setCurrent(cwd);
  EXPECT_EQ(rel.ErrorCode(), 3);
  EXPECT_TRUE(rel.Message().startsWith(QStringLiteral("Cannot create file \"%1/sub/x.bin\"").arg(dir)))
      << rel.Message().toStdString();
}

TEST(ExtFileStream, CreateReplacesOrRefusesAnExistingFileAndSetsRights) {
  const QString path = bvtest::newTempDir() + "/f.bin";
  // Longer than what is written next, so an open that did not truncate would leave old bytes
  // behind the new ones.
  bvtest::writeFile(path, QByteArray("old contents, longer"));
  {
    TExtFileStream s(path, fmCreate | 0xFF);  // low byte 0xFF: no sharing, which Linux does not have anyway
    s.WriteBuffer("new", 3);
    EXPECT_EQ(s.FileName(), path);
    // Opened for reading and writing, and not inherited by child processes.
    EXPECT_EQ(::fcntl(s.Handle(), F_GETFL) & O_ACCMODE, O_RDWR);
    EXPECT_TRUE(::fcntl(s.Handle(), F_GETFD) & FD_CLOEXEC);
  }
  EXPECT_EQ(bvtest::readFile(path), QByteArray("new"));

  // With fmExclusive an existing file is an error, and the refused open must not have emptied it,
  // hence the second look at the contents.
  const EExtFileStreamError e = openError(path, fmCreate | fmExclusive);
  EXPECT_EQ(e.ErrorCode(), ERROR_FILE_EXISTS_CODE);
  EXPECT_EQ(bvtest::readFile(path), QByteArray("new"));

  const QString owned = QFileInfo(path).absolutePath() + "/owned.bin";
  { TExtFileStream s(owned, fmCreate | fmExclusive, 0600); }
  const bvtest::RunResult st = bvtest::run(QStringLiteral("stat"), {QStringLiteral("-c"), QStringLiteral("%a"), owned});
  EXPECT_EQ(st.out.trimmed(), QByteArray("600"));
}

TEST(ExtFileStream, AccessModesMapOntoOpenFlags) {
  const QString path = bvtest::newTempDir() + "/f.bin";
  bvtest::writeFile(path, QByteArray("abc"));
  const struct {
    quint16 mode;
    int access;
  } cases[] = {{fmOpenRead | fmShareDenyNone, O_RDONLY}, {fmOpenWrite | fmShareExclusive, O_WRONLY},
               {fmOpenReadWrite | fmShareDenyWrite, O_RDWR}};
  for (const auto &c : cases) {
    TExtFileStream s(path, c.mode);
    EXPECT_EQ(::fcntl(s.Handle(), F_GETFL) & O_ACCMODE, c.access) << c.mode;
  }
  EXPECT_EQ(openError(path, 3).ErrorCode(), ERROR_INVALID_PARAMETER_CODE);  // access value 3 does not exist
  // Opening for writing without fmCreate must not truncate, so abc is still there after the
  // write-only and read-write opens.
  EXPECT_EQ(bvtest::readFile(path), QByteArray("abc"));
}

TEST(ExtFileStream, NonRaisingReadAndWriteReturnCodes) {
  const QString path = bvtest::newTempDir() + "/f.bin";
  const QByteArray data = bvtest::randomBytes(100000, 3);
  {
    TExtFileStream w(path, fmCreate);
    qint64 written = 0;
    EXPECT_EQ(w.Write(data.constData(), data.size(), written), 0);
    EXPECT_EQ(written, data.size());
  }
  TExtFileStream r(path, fmOpenRead);
  // With 100000 bytes and a buffer of 65536, the first read fills the buffer, the second brings
  // the remaining 34464, and the third returns code 0 with 0 bytes, which is how the end of the
  // file shows.
  QByteArray buf(65536, '\0');
  qint64 got = 0;
  EXPECT_EQ(r.Read(buf.data(), buf.size(), got), 0);
  EXPECT_EQ(got, 65536);
  EXPECT_EQ(r.Read(buf.data(), buf.size(), got), 0);
  EXPECT_EQ(got, data.size() - 65536);
  EXPECT_EQ(r.Read(buf.data(), buf.size(), got), 0);
  EXPECT_EQ(got, 0);

  // Writing to a stream opened for reading fails with a code, without raising.
  qint64 written = 7;
  // written goes in as 7, so the -1 afterwards must have been set by the failing call.
  EXPECT_EQ(r.Write(data.constData(), 10, written), ERROR_INVALID_HANDLE_CODE);
  EXPECT_EQ(written, -1);

  // A full disk: /dev/full refuses writes with ENOSPC, for root too.
  TExtFileStream full(QStringLiteral("/dev/full"), fmOpenWrite);
  EXPECT_EQ(full.Write(data.constData(), data.size(), written), ERROR_DISK_FULL_CODE);
  EXPECT_EQ(written, -1);
}

// A fifo without its other end never makes an open wait.
TEST(ExtFileStream, AFifoWithoutItsOtherEndNeverBlocks) {
  const QString fifo = bvtest::newTempDir() + "/fifo";
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  {
    // With no writer on the fifo, a blocking open would hang here. The read then meets the end of
    // the file at once and gives 0 bytes.
    TExtFileStream r(fifo, fmOpenRead | fmShareDenyNone);
    char buf[16];
    qint64 got = -1;
    EXPECT_EQ(r.Read(buf, sizeof buf, got), 0);
    EXPECT_EQ(got, 0);
    // Reads block again as usual once opened.
    EXPECT_FALSE(::fcntl(r.Handle(), F_GETFL) & O_NONBLOCK);
  }
  // The reader had to be closed first, hence the block above. A non-blocking open for writing
  // fails with ENXIO when a fifo has no reader, and the caller sees that as not ready.
  const EExtFileStreamError e = openError(fifo, fmOpenWrite);
  EXPECT_EQ(e.ErrorCode(), ERROR_NOT_READY_CODE);
}
