/*
 * Checks the two steps from a Linux errno to a Windows-style message: ErrnoToWinError picks the
 * code, and SystemErrorMessage gives its text with the code in hex. An errno without a
 * counterpart, such as EXDEV, is offset by ERRNO_CODE_BASE, and feeding that code back shows that
 * it still gets a text.
 */
#include "files/ExtFileTools.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <cerrno>

TEST(SystemErrorMessage, KnownCodesGiveTextAndHexCode) {
  EXPECT_EQ(SystemErrorMessage(5), QStringLiteral("Access is denied (0x00000005)"));
  EXPECT_EQ(SystemErrorMessage(112), QStringLiteral("There is not enough space on the disk (0x00000070)"));
  // The HRESULT form of a Win32 code shows the plain text and the full code.
  EXPECT_EQ(SystemErrorMessage(static_cast<int>(0x80070005u)), QStringLiteral("Access is denied (0x80070005)"));
}

TEST(SystemErrorMessage, CodesWithoutTextGiveErrorCode) {
  EXPECT_EQ(SystemErrorMessage(1 | (1 << 29)), QStringLiteral("Error code = 0x20000001"));
  EXPECT_EQ(SystemErrorMessage(-1), QStringLiteral("Error code = 0xffffffff"));
}

TEST(ErrnoToWinError, MapsOntoTheSuiteCodes) {
  const QString dir = bvtest::newTempDir();
  EXPECT_EQ(ErrnoToWinError(ENOENT, dir + "/missing.txt"), 2);
  // ENOENT does not say which part is missing, so the path decides: 2 when the parent folder
  // exists, 3 when it does not.
  EXPECT_EQ(ErrnoToWinError(ENOENT, dir + "/nofolder/missing.txt"), 3);
  EXPECT_EQ(ErrnoToWinError(EACCES), 5);
  EXPECT_EQ(ErrnoToWinError(EPERM), 5);
  EXPECT_EQ(ErrnoToWinError(EEXIST), 80);
  EXPECT_EQ(ErrnoToWinError(ENOSPC), 112);
  EXPECT_EQ(ErrnoToWinError(EDQUOT), 112);
  EXPECT_EQ(ErrnoToWinError(ENAMETOOLONG), 206);
  const int other = ErrnoToWinError(EXDEV);
  EXPECT_EQ(other, ERRNO_CODE_BASE + EXDEV);
  EXPECT_TRUE(SystemErrorMessage(other).endsWith(QStringLiteral("(0x%1)").arg(other, 8, 16, QLatin1Char('0'))));
  EXPECT_FALSE(SystemErrorMessage(other).startsWith(QStringLiteral("Error code")));
}
