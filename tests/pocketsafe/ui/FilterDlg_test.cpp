// The filter dialog driven as a person would: the kind of expressions, AND
// and OR, an invalid expression refused, Cancel after that, the history.
#include "pocketsafe/ui/FilterDlg.h"

#include "DialogDriver.h"
#include "FocusChain.h"
#include "IniFileUtils.h"
#include "TestEnv.h"
#include "pocketsafe/DeviceRunOptions.h"
#include "ui/controls/KxButtons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

using namespace bvtest;

namespace {

// Runs the modal filter dialog and checks what comes back in the caller's filter. Each test hands
// Show a lambda that works the open dialog's widgets and closes it with OK or Cancel; the checks
// after Show then read the fixture's filter member, which ShowFilterDialog was given. SetUp starts
// from include mode with "*.jpg" and a history of two entries in a temporary settings file. The
// filter lives as long as the test, so a second Show begins with what the first one stored.
class FilterDialog : public TModalTest {
 protected:
  void SetUp() override {
    TModalTest::SetUp();
    ini = newTempDir() + QStringLiteral("/Pocketsafe.ini");
    // History0 carries the leading "+" that stands for AND. FilterMode is here to be found
    // unchanged after an OK that picked another mode.
    writeFile(ini, "[FileFilter]\nFilterMode=1\nHistory0=+*.jpg|*.png\nHistory1=*.doc\n");
    SetFilterIniName(ini, QStringLiteral("FileFilter"));
    filter.SetMode(fmInclude);
    filter.SetFilter(QStringLiteral("*.jpg"));
  }
  void TearDown() override {
    SetFilterIniName(QString(), QString());
    TModalTest::TearDown();
  }
  // Shows the dialog on the filter; Action plays the person.
  bool Show(std::function<void(TFilterDialog &)> Action) {
    // The driver has to exist before the dialog is shown, because ShowFilterDialog returns only
    // once the dialog has closed.
    TDialogDriver<TFilterDialog> drive(std::move(Action));
    const bool ok = ShowFilterDialog(CenterOnMainForm, QStringLiteral("Filter for filenames"),
                                     QStringLiteral("Backup files"), true, true, filter);
    // Without this check a dialog that never met the lambda would pass, as the expectations inside
    // it would simply not run.
    EXPECT_TRUE(drive.Ran());
    return ok;
  }
  // Alt and a letter, as a person presses them: the button named clicks
  // itself after a short animation, which this waits for.
  static void PressLetter(TFilterDialog &D, Qt::Key Key, QAbstractButton *Named) {
    // The spy is connected before the key is sent, so a click that comes at once is counted too.
    QSignalSpy clicked(Named, &QAbstractButton::clicked);
    QTest::keyClick(&D, Key, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !clicked.isEmpty(); }, kWaitGuardMs)) << Named->text().toStdString();
  }
  static void SetText(TFilterDialog &D, const QString &Text) {
    // With everything selected the first key typed replaces the old text instead of adding to it.
    D.cbFilter->lineEdit()->selectAll();
    QTest::keyClicks(D.cbFilter->lineEdit(), Text);
    // The history completes what is typed inline; Delete drops that, as a person would.
    QTest::keyClick(D.cbFilter->lineEdit(), Qt::Key_Delete);
  }

  QString ini;
  TTextFilter filter = DeviceNameFilter();
};

TEST_F(FilterDialog, ShowsTheFilterAndTakesANewMaskList) {
  const bool ok = Show([](TFilterDialog &d) {
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Filter for filenames"));
    EXPECT_EQ(d.gbFilter->title(), QStringLiteral("Backup files"));
    EXPECT_TRUE(d.IncMaskBtn->isChecked());
    EXPECT_EQ(d.cbFilter->currentText(), QStringLiteral("*.jpg"));
    EXPECT_TRUE(d.rbOr->isChecked());
    SetText(d, QStringLiteral("*.jpg|*.png"));
    QTest::mouseClick(d.rbAnd, Qt::LeftButton);
    // The AND choice is kept in the text itself: choosing it puts "+" in front of the mask list,
    // and OR takes it away again.
    EXPECT_EQ(d.cbFilter->currentText(), QStringLiteral("+*.jpg|*.png"));
    QTest::mouseClick(d.rbOr, Qt::LeftButton);
    EXPECT_EQ(d.cbFilter->currentText(), QStringLiteral("*.jpg|*.png"));
    QTest::mouseClick(d.ExcMaskBtn, Qt::LeftButton);
    d.OKBtn->click();
  });
  ASSERT_TRUE(ok);
  EXPECT_EQ(filter.Mode(), fmExclude);
  EXPECT_EQ(filter.Filter(), QStringLiteral("*.jpg|*.png"));
  // IMG_0001.JPG fits *.jpg although the case differs, and in exclude mode a name that fits is
  // turned down.
  EXPECT_FALSE(filter.MatchesFilter(QStringLiteral("IMG_0001.JPG")));
  // The history went to the settings file; the filter's own keys stayed.
  const TUnicodeIniFile back = TUnicodeIniFile::CreateForRead(ini);
  // The new expression takes the first place, where "+*.jpg|*.png" stood before.
  EXPECT_EQ(back.ReadString(QStringLiteral("FileFilter"), QStringLiteral("History0"), QString()), QStringLiteral("*.jpg|*.png"));
  EXPECT_EQ(back.ReadInteger(QStringLiteral("FileFilter"), QStringLiteral("FilterMode"), -1), 1);
}

TEST_F(FilterDialog, RegularExpressionsSwapTheMatchAllTextAndHideAndOr) {
  Show([](TFilterDialog &d) {
    // "*" is the mask that takes every name and "." is its counterpart as a regular expression, so
    // the switch must translate it in both directions.
    SetText(d, QStringLiteral("*"));
    QTest::mouseClick(d.RegExpCB, Qt::LeftButton);
    EXPECT_EQ(d.cbFilter->currentText(), QStringLiteral("."));
    EXPECT_FALSE(d.rgEval->isVisible());
    EXPECT_FALSE(d.btnEditMask->isEnabled());
    QTest::mouseClick(d.RegExpCB, Qt::LeftButton);
    EXPECT_EQ(d.cbFilter->currentText(), QStringLiteral("*"));
    EXPECT_TRUE(d.rgEval->isVisible());
    // A history entry with "+" chooses AND.
    const int plus = d.cbFilter->findText(QStringLiteral("+*.jpg|*.png"));
    ASSERT_GE(plus, 0);
    d.cbFilter->setCurrentIndex(plus);
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the test
    // sends the signal itself.
    Q_EMIT d.cbFilter->activated(plus);
    EXPECT_TRUE(d.rbAnd->isChecked());
    d.CancelBtn->click();
  });
}

// An invalid expression keeps the dialog open; Cancel then leaves the
// caller's filter whole, its kind and mode included.
TEST_F(FilterDialog, CancelAfterARefusedOkLeavesTheFilterWhole) {
  const bool ok = Show([](TFilterDialog &d) {
    QTest::mouseClick(d.ExcMaskBtn, Qt::LeftButton);
    QTest::mouseClick(d.RegExpCB, Qt::LeftButton);
    SetText(d, QStringLiteral("(unbalanced"));
    // The answer is queued before OK is clicked, since the message comes up within that click and
    // would otherwise find no answer waiting.
    QueueMessageAnswer(mrOk);
    d.OKBtn->click();
    EXPECT_TRUE(d.isVisible());
    const QList<TMessageRequest> shown = TakeMessageLog();
    ASSERT_EQ(shown.size(), 1);
    // The doubled backslash is one character in the string, so the message must show \D with its
    // backslash intact.
    EXPECT_TRUE(shown[0].Message.contains(QStringLiteral("\\D")));
    EXPECT_TRUE(shown[0].Message.contains(QStringLiteral("A+[bc].")));
    d.CancelBtn->click();
  });
  EXPECT_FALSE(ok);
  // Mode and kind were both changed in the dialog before OK was refused, so a dialog that stored
  // them ahead of checking the expression would fail here.
  EXPECT_EQ(filter.Mode(), fmInclude);
  EXPECT_FALSE(filter.Regular());
  EXPECT_EQ(filter.Filter(), QStringLiteral("*.jpg"));
}

TEST_F(FilterDialog, AllKeepsTheExpressionsAndAnEmptyTextTakesEveryName) {
  ASSERT_TRUE(Show([](TFilterDialog &d) {
    QTest::mouseClick(d.NoMaskBtn, Qt::LeftButton);
    EXPECT_FALSE(d.cbFilter->isEnabled());
    d.OKBtn->click();
  }));
  EXPECT_EQ(filter.Mode(), fmOff);
  // The mask box was disabled when OK was clicked, yet its expression is kept for the next time a
  // mode needs it.
  EXPECT_EQ(filter.Filter(), QStringLiteral("*.jpg"));
  ASSERT_TRUE(Show([](TFilterDialog &d) {
    QTest::mouseClick(d.IncMaskBtn, Qt::LeftButton);
    d.cbFilter->lineEdit()->clear();
    d.OKBtn->click();
  }));
  EXPECT_EQ(filter.Mode(), fmInclude);
  // An empty text is stored as "*", so include mode with nothing typed takes every name instead of
  // none.
  EXPECT_EQ(filter.Filter(), QStringLiteral("*"));
  EXPECT_TRUE(filter.MatchesFilter(QStringLiteral("anything")));
}

// The chosen mode clicked again, or its Alt letter pressed, stays chosen:
// AND and OR are no modes, so choosing one leaves the mode alone too, and OK
// keeps "all except *.mp3".
TEST_F(FilterDialog, TheChosenModeStaysChosenWhenClickedAgainOrCalledByItsLetter) {
  filter.SetMode(fmExclude);
  filter.SetFilter(QStringLiteral("*.mp3"));
  // Writes the three mode buttons as digits in the order all, include, exclude: "001" means that
  // only exclude is checked, and "000" or "011" would show a lost or doubled choice.
  const auto modes = [](TFilterDialog &D) {
    return QString::number(D.NoMaskBtn->isChecked()) + QString::number(D.IncMaskBtn->isChecked()) +
           QString::number(D.ExcMaskBtn->isChecked());
  };
  ASSERT_TRUE(Show([&](TFilterDialog &d) {
    ASSERT_EQ(modes(d), QStringLiteral("001"));
    PressLetter(d, Qt::Key_N, d.ExcMaskBtn);
    EXPECT_EQ(modes(d), QStringLiteral("001"));
    QTest::mouseClick(d.ExcMaskBtn, Qt::LeftButton);
    EXPECT_EQ(modes(d), QStringLiteral("001"));
    EXPECT_TRUE(d.rbOr->isChecked());
    PressLetter(d, Qt::Key_D, d.rbAnd);
    EXPECT_TRUE(d.rbAnd->isChecked());
    EXPECT_EQ(modes(d), QStringLiteral("001"));
    // Another mode leaves AND chosen.
    QTest::mouseClick(d.IncMaskBtn, Qt::LeftButton);
    QTest::mouseClick(d.ExcMaskBtn, Qt::LeftButton);
    EXPECT_EQ(modes(d), QStringLiteral("001"));
    EXPECT_TRUE(d.rbAnd->isChecked());
    // The "+" was added to the expression by the AND letter above and has survived the change of
    // mode to include and back.
    EXPECT_EQ(d.cbFilter->currentText(), QStringLiteral("+*.mp3"));
    PressLetter(d, Qt::Key_O, d.rbOr);
    EXPECT_TRUE(d.rbOr->isChecked());
    QTest::mouseClick(d.rbOr, Qt::LeftButton);
    EXPECT_TRUE(d.rbOr->isChecked());
    EXPECT_EQ(modes(d), QStringLiteral("001"));
    EXPECT_EQ(d.cbFilter->currentText(), QStringLiteral("*.mp3"));
    QTest::mouseClick(d.OKBtn, Qt::LeftButton);
  }));
  EXPECT_EQ(filter.Mode(), fmExclude);
  EXPECT_EQ(filter.Filter(), QStringLiteral("*.mp3"));
  EXPECT_FALSE(filter.MatchesFilter(QStringLiteral("Song.MP3")));
  EXPECT_TRUE(filter.MatchesFilter(QStringLiteral("IMG_0001.JPG")));

  ASSERT_TRUE(Show([&](TFilterDialog &d) {
    // The dialog opens in exclude mode, kept from the first run. The first Alt+M changes to
    // include, and the second must not uncheck it.
    PressLetter(d, Qt::Key_M, d.IncMaskBtn);
    EXPECT_EQ(modes(d), QStringLiteral("010"));
    PressLetter(d, Qt::Key_M, d.IncMaskBtn);
    EXPECT_EQ(modes(d), QStringLiteral("010"));
    QTest::mouseClick(d.OKBtn, Qt::LeftButton);
  }));
  EXPECT_EQ(filter.Mode(), fmInclude);
  EXPECT_EQ(filter.Filter(), QStringLiteral("*.mp3"));
}

TEST_F(FilterDialog, EveryTabStopHasANameAndMnemonicsDoNotClash) {
  Show([](TFilterDialog &d) {
    // A disabled widget takes no focus, and the mask box is disabled while "all" is chosen, so a
    // mask mode is needed for it to be in the chain.
    QTest::mouseClick(d.IncMaskBtn, Qt::LeftButton);
    const TFocusChain chain = FocusChain(&d);
    EXPECT_TRUE(chain.Unnamed().isEmpty()) << chain.Describe().toStdString();
    EXPECT_TRUE(chain.DuplicateMnemonics().isEmpty()) << chain.DuplicateMnemonics().join(u',').toStdString();
    EXPECT_TRUE(chain.Widgets().contains(d.cbFilter));
    EXPECT_TRUE(chain.Widgets().contains(d.OKBtn));
    d.CancelBtn->click();
  });
}

}  // namespace
