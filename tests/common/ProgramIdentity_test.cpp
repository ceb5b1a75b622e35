/*
 * Checks that the program's global identity values describe the running executable and follow
 * InitProgramIdentity when it is given another path.
 */
#include "ProgramIdentity.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDate>
#include <QFileInfo>

namespace {

// Each test ends with the identity it found.
class ProgramIdentityTest : public ::testing::Test {
 protected:
  void SetUp() override { FPrgFile = PrgFileName; }
  // Runs after a failed expectation too, so the next test does not start with the made-up path.
  void TearDown() override { InitProgramIdentity(FPrgFile); }

  QString FPrgFile;
};

}  // namespace

// ---------------------------------------------------------------------------
// Program identity

TEST_F(ProgramIdentityTest, IdentityIsTheRunningProgram) {
  const QFileInfo exe(QCoreApplication::applicationFilePath());
  EXPECT_EQ(PrgPath, exe.absolutePath() + "/");
  EXPECT_EQ(PrgName, "test_common");
  EXPECT_TRUE(CfgFileName.isEmpty());

  // PrgName drops the extension, PrgFileName keeps it, and PrgPath ends in a slash.
  InitProgramIdentity("/opt/borvane/bin/Mailkeep.bin");
  EXPECT_EQ(PrgPath, "/opt/borvane/bin/");
  EXPECT_EQ(PrgName, "Mailkeep");
  EXPECT_EQ(PrgFileName, "/opt/borvane/bin/Mailkeep.bin");
}

TEST_F(ProgramIdentityTest, StartupFlags) {
  EXPECT_EQ(Is64BitProcess, sizeof(void *) == 8);
  // Checked one way only: a 32-bit process says nothing about the system.
  if (Is64BitProcess) {
    EXPECT_TRUE(IsWin64);
  }
  EXPECT_EQ(RightsYears, QStringLiteral(BV_FIRST_YEAR "-%1 ").arg(QDate::currentDate().year()));
  EXPECT_FALSE(ScreenReaderActive);
}
