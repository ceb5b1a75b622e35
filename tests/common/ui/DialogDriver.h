#pragma once
// Test helper for dialogs that a function creates, runs modally and frees: the
// action runs on the first shown dialog of type T once the modal loop is up; a
// dialog the action leaves open is rejected, so that a failing test cannot hang.
// Header-only, for any test of test_common_ui.
//
//   TDialogDriver<TPasswordDialog> drive([](TPasswordDialog &d) {
//     QTest::keyClicks(d.edtPwd, "secret");
//     QTest::keyClick(d.edtPwd, Qt::Key_Return);
//   });
//   EXPECT_EQ(QueryPassword(...), mrOk);
//   EXPECT_TRUE(drive.Ran());
#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "TestEnv.h"
#include "ui/forms/ShowMessageDlg.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

template <class T>
class TDialogDriver {
 public:
  explicit TDialogDriver(std::function<void(T &)> action) : FTimer(std::make_unique<QTimer>()) {
    FTimer->setInterval(0);
    QObject::connect(FTimer.get(), &QTimer::timeout, [this, action]() {
      for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *d = qobject_cast<T *>(w);
        if (!d || !d->isVisible()) continue;
        FTimer->stop();
        FRan = true;
        QApplication::setActiveWindow(d);
        action(*d);
        if (d->isVisible() && !FKeepOpen) d->reject();
        return;
      }
    });
    FTimer->start();
  }
  // The action leaves the dialog open on purpose (it answers later).
  void KeepOpen() { FKeepOpen = true; }
  // Whether a dialog was shown and the action ran on it.
  bool Ran() const { return FRan; }

 private:
  std::unique_ptr<QTimer> FTimer;
  bool FRan = false;
  bool FKeepOpen = false;
};

// Runs Act on the dialog D once its modal loop has shown it. A dialog the action
// leaves open is cancelled (a failure) when it is still open after
// bvtest::kWaitGuardMs, so that a failing test cannot hang. The guard belongs
// to this one showing and ends with it: a dialog shown again later (the same
// object, run once more) is never closed by an earlier round's guard.
inline void WhenShown(QDialog *D, std::function<void()> Act) {
  QTimer::singleShot(0, D, [D, Act]() {
    if (!QTest::qWaitForWindowExposed(D, bvtest::kWaitGuardMs)) ADD_FAILURE() << "dialog not shown";
    Act();
    if (!D->isVisible()) return;
    auto *guard = new QTimer(D);
    guard->setSingleShot(true);
    QObject::connect(D, &QDialog::finished, guard, [guard]() {
      guard->stop();
      guard->deleteLater();
    });
    QObject::connect(guard, &QTimer::timeout, D, [D, guard]() {
      guard->deleteLater();
      if (!D->isVisible()) return;
      ADD_FAILURE() << "dialog still open";
      D->done(mrCancel);
    });
    guard->start(bvtest::kWaitGuardMs);
  });
}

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

// The same, where every answer a test queues must also be taken.
class TAnsweredModalTest : public TModalTest {
 protected:
  void TearDown() override {
    EXPECT_EQ(PendingMessageAnswers(), 0);
    TModalTest::TearDown();
  }
};
