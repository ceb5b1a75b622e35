// The start screen: borderless, centred on the screen, the version in bold
// under the logo, shown without waiting.
#include "TestEnv.h"
#include "ui/look/SvgIconList.h"
#include "watchdog/ui/WdStart.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>

namespace {

TEST(StartScreen, ShowsTheVersionCentredWithoutWaiting) {
  TStartScreen s;
  s.ShowMsg("BvWatchdog 6.1.0");
  EXPECT_TRUE(s.isVisible());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&s, bvtest::kWaitGuardMs));
  EXPECT_TRUE(s.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(s.lblVers->text(), "BvWatchdog 6.1.0");
  EXPECT_TRUE(s.lblVers->font().bold());
  EXPECT_TRUE(s.lblVers->isVisible());
  EXPECT_TRUE(s.imgLogo->isVisible());
  EXPECT_EQ(s.imgLogo->ImageIndex(), 0);
  EXPECT_LT(s.imgLogo->geometry().bottom(), s.lblVers->geometry().top());
  // The whole version is readable.
  EXPECT_GE(s.lblVers->width(), s.lblVers->sizeHint().width());

  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_LE(std::abs(s.frameGeometry().center().x() - area.center().x()), 1);
  EXPECT_LE(std::abs(s.frameGeometry().center().y() - area.center().y()), 1);

  // A longer text widens it, and it stays centred.
  s.ShowMsg("BvWatchdog 6.1.0 - a much longer version line for the screen");
  EXPECT_GE(s.lblVers->width(), s.lblVers->sizeHint().width());
  EXPECT_LE(std::abs(s.frameGeometry().center().x() - area.center().x()), 1);
  s.close();
}

}  // namespace
