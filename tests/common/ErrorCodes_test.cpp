/*
 * Checks the way from an error number to the text a user sees. An errno value is first mapped onto
 * a Windows-style code, SystemErrorMessage finds the text for that code, and FormatSysError puts
 * its prefix before it.
 */
#include "ErrorCodes.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

// A text that says what happened shows no number beside it.
TEST(SystemErrorMessage, KnownCodesGiveTheirTextAlone) {
  EXPECT_EQ(SystemErrorMessage(5), QStringLiteral("Access is denied"));
  EXPECT_EQ(SystemErrorMessage(112), QStringLiteral("There is not enough space on the disk"));
  EXPECT_EQ(SystemErrorMessage(1326), QStringLiteral("The user name or password is incorrect"));
  // The HRESULT form of a Win32 code shows the plain code's text.
  EXPECT_EQ(SystemErrorMessage(static_cast<int>(0x80070005u)), QStringLiteral("Access is denied"));
  EXPECT_EQ(SystemErrorMessage(int(0x80041326u)), QStringLiteral("The task is disabled"));
}

TEST(SystemErrorMessage, CodesWithoutTextGiveErrorCode) {
  // Bit 29 marks application-defined codes, for which the system has no text.
  EXPECT_EQ(SystemErrorMessage(1 | (1 << 29)), QStringLiteral("Error code = 0x20000001"));
  EXPECT_EQ(SystemErrorMessage(-1), QStringLiteral("Error code = 0xffffffff"));
}

TEST(ErrnoToWinError, MapsOntoTheSuiteCodes) {
  const QString dir = bvtest::newTempDir();
  // The errno is the same in both calls; the path decides. An existing folder gives 2 (file
  // missing), a missing folder gives 3.
  EXPECT_EQ(ErrnoToWinError(ENOENT, dir + "/missing.txt"), 2);
  EXPECT_EQ(ErrnoToWinError(ENOENT, dir + "/nofolder/missing.txt"), 3);
  EXPECT_EQ(ErrnoToWinError(EACCES), 5);
  EXPECT_EQ(ErrnoToWinError(EPERM), 5);
  EXPECT_EQ(ErrnoToWinError(EEXIST), 80);
  EXPECT_EQ(ErrnoToWinError(ENOSPC), 112);
  EXPECT_EQ(ErrnoToWinError(EDQUOT), 112);
  EXPECT_EQ(ErrnoToWinError(ENAMETOOLONG), 206);
  EXPECT_EQ(ErrnoToWinError(ENXIO), 21);
  // An errno without a counterpart is moved up by ERRNO_CODE_BASE, so SystemErrorMessage can
  // recognise it and show the strerror text.
  const int other = ErrnoToWinError(EXDEV);
  EXPECT_EQ(other, ERRNO_CODE_BASE + EXDEV);
  EXPECT_EQ(SystemErrorMessage(other), QString::fromLocal8Bit(strerror(EXDEV)));
}

TEST(FormatSysError, WrapsTheSystemTextForTheWorkerThreads) {
  EXPECT_EQ(FormatSysError(112), QStringLiteral("System error: There is not enough space on the disk"));
  EXPECT_EQ(FormatSysError(1 | (1 << 29)), QStringLiteral("System error: Error code = 0x20000001"));
  errno = ENOSPC;
  EXPECT_EQ(FormatLastError(), FormatSysError(112));
  errno = ENOENT;
  EXPECT_EQ(LastErrorCode(bvtest::newTempDir() + "/no/such/file"), 3);
}

TEST(MakeErrorCode, PutsTheFacilityIntoTheHighWord) {
  // The facility is shifted by 16 bits: 7 and 5 give 0x00070005, with no severity bit added.
  EXPECT_EQ(MakeErrorCode(7, 5), 0x00070005);
  EXPECT_EQ(static_cast<quint32>(MakeErrorCode(0xFFFF, 0xFFFF)), 0xFFFFFFFFu);
}
