/*
 * Provokes real write failures and checks which error code and message reach the caller. The
 * causes are an existing file, a missing folder, a fifo, a tiny tmpfs, /dev/full and the process's
 * file size limit. Failures arrive as EWriteFileStreamError, except from the Write overload with a
 * count argument, which returns the code. Tests that mount a tmpfs are skipped when the mount
 * fails; the others need no root.
 */
#include "ErrorCodes.h"
#include "files/WriteFileStream.h"

#include "ScratchMount.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QFile>

#include <sys/stat.h>

TEST(WriteFileStream, CreatesNewOrReplacesAndRefusesAnExistingFileWithoutOverwrite) {
  const QString path = bvtest::newTempDir() + "/out.bin";
  { TWriteFileStream s(path, false); s.WriteBuffer("first", 5); }
  // The inner braces destroy the stream before the file is read back.
  EXPECT_EQ(bvtest::readFile(path), QByteArray("first"));
  try {
    TWriteFileStream s(path, false);
    FAIL() << "no exception";
  } catch (const EWriteFileStreamError &e) {
    EXPECT_EQ(e.ErrorCode(), ERROR_FILE_EXISTS_CODE);
    EXPECT_EQ(e.Message(), QStringLiteral("System error: The file exists"));
  }
  // The refused open must not have emptied the file on its way to the error.
  EXPECT_EQ(bvtest::readFile(path), QByteArray("first"));
  { TWriteFileStream s(path, true, FILE_FLAG_WRITE_THROUGH_FLAG); EXPECT_EQ(s.Write("2nd", 3), 3); }
  // Three bytes replace five: without truncation the file would read "2ndst".
  EXPECT_EQ(bvtest::readFile(path), QByteArray("2nd"));
  try {
    TWriteFileStream s(path + ".d/x", true);
    FAIL() << "no exception";
  } catch (const EWriteFileStreamError &e) {
    EXPECT_EQ(e.ErrorCode(), ERROR_PATH_NOT_FOUND_CODE);
  }
  // A fifo without a reader fails at once instead of waiting for one.
  const QString fifo = path + ".fifo";
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  try {
    // Overwriting is allowed here, so the error cannot be the refusal of an existing file.
    TWriteFileStream s(fifo, true);
    FAIL() << "no exception";
  } catch (const EWriteFileStreamError &e) {
    EXPECT_EQ(e.ErrorCode(), ERROR_NOT_READY_CODE);
  }
}

TEST(WriteFileStream, AFullDiskRaisesWithCode112) {
  ScratchMount fs("tmpfs", 256);
  if (!fs.mounted()) GTEST_SKIP() << "needs root to mount a small tmpfs";
  const QByteArray block = bvtest::randomBytes(64 * 1024, 7);
  const QString path = fs.dir() + "/big.bin";
  TWriteFileStream s(path, true);
  int written = 0;
  try {
    // A throwing Write skips the increment, so `written` counts just the blocks that went out
    // whole.
    for (; written < 100; ++written) s.Write(block.constData(), block.size());
    FAIL() << "a 256 KiB file system took 6.4 MB";
  } catch (const EWriteFileStreamError &e) {
    EXPECT_EQ(e.ErrorCode(), ERROR_DISK_FULL_CODE);
    EXPECT_EQ(e.Message(), QStringLiteral("System error: There is not enough space on the disk"));
  }
  // Four blocks of 64 KiB would fill the 256 KiB exactly, so more than four cannot succeed.
  EXPECT_GE(written, 1);
  EXPECT_LE(written, 4);
}

TEST(ZipStream, AFullDiskRaisesWhileTheNonRaisingWriteGivesTheCodeAndTheShortCount) {
  ScratchMount fs("tmpfs", 128);
  if (!fs.mounted()) GTEST_SKIP() << "needs root to mount a small tmpfs";
  const QByteArray big = bvtest::randomBytes(200 * 1024, 8);
  {
    TExtFileStream s(fs.dir() + "/a.bin", fmCreate);
    // 200 KiB are offered to 128 KiB of space, which forces a short write.
    qint64 written = 0;
    // The file system takes part of the block, then has no room: the count
    // that went out and the cause both reach the caller.
    EXPECT_EQ(s.Write(big.constData(), big.size(), written), ERROR_DISK_FULL_CODE);
    EXPECT_GT(written, 0);
    EXPECT_LT(written, big.size());
  }
  // Removing the file gives its room back, so the zip stream starts with space to write into.
  ASSERT_TRUE(QFile::remove(fs.dir() + "/a.bin"));
  TZipStream z(fs.dir() + "/b.zip", fmCreate);
  try {
    z.WriteBuffer(big.constData(), big.size());
    FAIL() << "no exception";
  } catch (const EWriteFileStreamError &e) {
    EXPECT_EQ(e.ErrorCode(), ERROR_DISK_FULL_CODE);
  }
  // /dev/full: the same for root on any machine.
  TZipStream full(QStringLiteral("/dev/full"), fmOpenWrite);
  // Opening /dev/full succeeds; it is the write that finds no space.
  EXPECT_THROW(full.Write("x", 1), EWriteFileStreamError);
}

// A file system's size limit (FAT's 4 GiB, here the process's own limit) is
// told apart from a full disk.
TEST(WriteFileStream, AFilePastTheSizeLimitIs223NotAFullDisk) {
  const QString path = bvtest::newTempDir() + "/big.bin";
  const QByteArray block = bvtest::randomBytes(64 * 1024, 5);
  TWriteFileStream s(path, true);
  // The first 64 KiB block fits below 100 KiB. The second would end at 128 KiB, so at most 36 KiB
  // of it could still go in, and the call has to raise.
  bvtest::FileSizeLimit limit(100 * 1024);
  s.Write(block.constData(), block.size());
  try {
    s.Write(block.constData(), block.size());
    FAIL() << "no exception";
  } catch (const EWriteFileStreamError &e) {
    EXPECT_EQ(e.ErrorCode(), ERROR_FILE_TOO_LARGE_CODE);
    EXPECT_EQ(e.Message(),
              QStringLiteral("System error: The file size exceeds the limit allowed and cannot be saved"));
  }
}
