#pragma once
// Test helpers shared by the tests of the two mail settings forms (Mailkeep's
// and BvStarter's). Header-only.
#include "TestEnv.h"
#include "ProgramIdentity.h"
#include "ui/forms/BvUtilsUi.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

// F1 without a browser: the program folder becomes a temporary one that holds
// the help page Page (copied from the sources), and the pages asked for are
// kept in Opened. Both are restored when the probe goes.
class THelpProbe {
 public:
  explicit THelpProbe(const QString &Page) : FSavedPath(PrgPath) {
    PrgPath = bvtest::newTempDir(QStringLiteral("prg")) + QLatin1Char('/');
    QDir().mkpath(PrgPath + QStringLiteral("bve-help"));
    PagePath = PrgPath + QStringLiteral("bve-help/") + Page;
    EXPECT_TRUE(QFile::copy(QStringLiteral(BV_SOURCE_DIR "/resources/help/") + Page, PagePath));
    SetHelpOpener([this](const QUrl &Url) {
      Opened << Url;
      return true;
    });
  }
  ~THelpProbe() {
    SetHelpOpener(nullptr);
    PrgPath = FSavedPath;
  }
  THelpProbe(const THelpProbe &) = delete;
  THelpProbe &operator=(const THelpProbe &) = delete;

  // F1 was pressed once and led to the page's part Anchor, which the page has.
  void ExpectOpenedAt(const QString &Anchor) const {
    ASSERT_EQ(Opened.size(), 1);
    EXPECT_EQ(Opened[0].fragment(), Anchor);
    EXPECT_EQ(Opened[0].toLocalFile(), PagePath);
    EXPECT_TRUE(bvtest::readFile(PagePath).contains(("id=\"" + Anchor + "\"").toUtf8()));
  }

  QString PagePath;
  QList<QUrl> Opened;

 private:
  QString FSavedPath;
};

// Alt letters reach the active window only.
inline void ActivateForKeys(QDialog &Form) {
  Form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Form, bvtest::kWaitGuardMs));
}

// F1 as a user presses it: to the control with the focus.
inline void PressF1(QDialog &Form) { QTest::keyClick(Form.focusWidget() ? Form.focusWidget() : &Form, Qt::Key_F1); }
