#include "Exceptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

TEST(Exceptions, DerivedErrorsCarryMessageAndCode) {
  try {
    throw EWriteError(QStringLiteral("Error writing to \"x\""), 112);
  } catch (const EBvError &e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Error writing to \"x\""));
    EXPECT_EQ(e.ErrorCode(), 112);
    EXPECT_STREQ(e.what(), "Error writing to \"x\"");
  }
}

// One text for every caught exception: ours by its message, others by what()
// as UTF-8, so that non-ASCII texts (a file name in a system text) survive.
TEST(Exceptions, MessageOfACaughtException) {
  const QString name = QStringLiteral("Größe \u00e9t\u00e9 \u65e5\u672c");
  const struct {
    std::function<void()> raise;
    QString expected;
  } cases[] = {
      {[&] { throw EWriteError(name, 5); }, name},
      {[&] { throw std::runtime_error(name.toStdString()); }, name},
      {[] { throw std::bad_alloc(); }, QStringLiteral("std::bad_alloc")},
  };
  for (const auto &c : cases) {
    try {
      c.raise();
      ADD_FAILURE() << "nothing raised";
    } catch (const std::exception &e) {
      EXPECT_EQ(ExceptionMessage(e), c.expected);
    }
  }
}
