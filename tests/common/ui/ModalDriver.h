#pragma once
// Test helper: drives the next modal dialog of a type the way a user would.
// While the driver lives, its action runs once on the first dialog of type T
// that is shown modally; a dialog the action leaves open is closed with
// reject(), so that a failing test cannot hang.
//
//   TModalDriver<TInputStringDialog> drive([](TInputStringDialog &d) {
//     QTest::keyClicks(d.TextFeld, "abc");
//     QTest::keyClick(d.TextFeld, Qt::Key_Return);
//   });
//   EditString(pos, "", "Name:", text);
//   EXPECT_TRUE(drive.Ran());
#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

template <class T>
class TModalDriver {
 public:
  explicit TModalDriver(std::function<void(T &)> action) : FTimer(std::make_unique<QTimer>()) {
    FTimer->setInterval(0);
    QObject::connect(FTimer.get(), &QTimer::timeout, [this, action]() {
      T *d = qobject_cast<T *>(QApplication::activeModalWidget());
      if (!d || !d->isVisible()) return;
      FTimer->stop();
      FRan = true;
      QApplication::setActiveWindow(d);
      action(*d);
      if (d->isVisible()) d->reject();
    });
    FTimer->start();
  }
  bool Ran() const { return FRan; }

 private:
  std::unique_ptr<QTimer> FTimer;
  bool FRan = false;
};

#include "ShowMessageDlg.h"

#include <gtest/gtest.h>

// Fixture of tests that show dialogs: the dialogs are shown even though the
// tests run without a display, and no queued answer or log is left over.
class TModalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetHeadlessMessages(hmOff);
    ClearMessageAnswers();
    TakeMessageLog();
  }
  void TearDown() override {
    ClearMessageAnswers();
    TakeMessageLog();
    SetHeadlessMessages(hmAuto);
  }
};
