#include "Exceptions.h"

#include <gtest/gtest.h>

TEST(Exceptions, DerivedErrorsCarryMessageAndCode) {
  try {
    throw EWriteError(QStringLiteral("Error writing to \"x\""), 112);
  } catch (const EBvError &e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Error writing to \"x\""));
    EXPECT_EQ(e.ErrorCode(), 112);
    EXPECT_STREQ(e.what(), "Error writing to \"x\"");
  }
}
