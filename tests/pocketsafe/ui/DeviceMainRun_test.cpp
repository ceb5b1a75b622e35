// The end of a run in Pocketsafe's window: a device that goes away during
// the backup is told in a message, not only in the log.
#include "PocketsafeWindowTest.h"

#include "pocketsafe/DeviceBackupRun.h"

#include "ui/controls/KxButtons.h"

#include <QComboBox>

using namespace bvtest;

namespace {

class WindowRunEnd : public PocketsafeWindowTest {};

TEST_F(WindowRunEnd, ADeviceThatGoesAwayDuringTheRunIsToldInAMessage) {
  TMainForm &f = OpenWithDevice();
  f.edDestDir->setEditText(dest);
  // Unplugged while the first file is copied.
  f.Session().Run().OnCopyStarted = [this, &f] {
    f.Session().Run().OnCopyStarted = nullptr;
    ASSERT_TRUE(QDir().rename(phone, phone + QStringLiteral("-gone")));
  };
  TakeMessageLog();
  f.bbStart->click();
  const QStringList shown = Messages();
  ASSERT_EQ(shown.size(), 1) << shown.join(u'\n').toStdString();
  EXPECT_TRUE(shown.first().startsWith(QStringLiteral("The device is no longer connected: the backup ends with 1 file "
                                                      "copied and ")))
      << shown.first().toStdString();
  EXPECT_EQ(f.bbStart->text(), QStringLiteral("&Start backup"));
  EXPECT_TRUE(Log().contains(QStringLiteral("  *** ") + shown.first())) << Log().toStdString();

  // A run that ends well says nothing more than its log.
  ASSERT_TRUE(QDir().rename(phone + QStringLiteral("-gone"), phone));
  f.Session().ClearLog();
  f.bbStart->click();
  EXPECT_TRUE(Messages().isEmpty());
}

}  // namespace
