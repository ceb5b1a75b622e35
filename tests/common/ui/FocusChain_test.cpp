// Keyboard and screen-reader reach of windows: the Tab order and the names
// announced, checked through FocusChain.h on a hand-made window (so that the
// helper itself is trusted) and on the message dialog.
#include "FocusChain.h"
#include "TestEnv.h"
#include "ui/controls/KxButtons.h"
#include "ui/forms/ShowMessageDlg.h"
#include "ui/look/SvgIconList.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

namespace {

TEST(FocusChainTest, FindsStopsInTabOrderWithTheirNames) {
  QWidget w;
  auto *lay = new QVBoxLayout(&w);
  auto *label = new QLabel(QStringLiteral("&Folder:"), &w);
  auto *edit = new QLineEdit(&w);
  label->setBuddy(edit);
  auto *check = new QCheckBox(QStringLiteral("&Verify"), &w);
  auto *hidden = new QPushButton(QStringLiteral("Hidden"), &w);
  auto *disabled = new QPushButton(QStringLiteral("Off"), &w);
  disabled->setEnabled(false);
  auto *noTab = new QPushButton(QStringLiteral("Click only"), &w);
  noTab->setFocusPolicy(Qt::ClickFocus);
  auto *spin = new QSpinBox(&w);
  spin->setAccessibleName(QStringLiteral("Copies"));
  auto *group = new QGroupBox(QStringLiteral("&Mail"), &w);
  group->setCheckable(true);
  auto *bare = new QLineEdit(&w);
  auto *ok = new QPushButton(QStringLiteral("OK"), &w);
  for (QWidget *c : std::initializer_list<QWidget *>{label, edit, check, hidden, disabled, noTab, spin, group, bare, ok})
    lay->addWidget(c);
  // Reading order differs from creation order on purpose: the chain follows Tab.
  QWidget::setTabOrder(check, edit);
  w.show();
  hidden->hide();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, bvtest::kWaitGuardMs));

  const TFocusChain chain = FocusChain(&w);
  ASSERT_EQ(chain.Stops.size(), 6) << chain.Describe().toStdString();
  // The spin box's line edit is its focus proxy: the spin box itself is the stop.
  EXPECT_EQ(chain.Names(), (QStringList{QStringLiteral("&Verify"), QStringLiteral("&Folder:"), QStringLiteral("Copies"),
                                        QStringLiteral("&Mail"), QString(), QStringLiteral("OK")}))
      << chain.Describe().toStdString();
  EXPECT_EQ(chain.PlainNames().at(1), QStringLiteral("Folder:"));
  EXPECT_EQ(chain.Unnamed(), QList<QWidget *>{bare});
  EXPECT_TRUE(chain.DuplicateMnemonics().isEmpty());
  ok->setText(QStringLiteral("&Verify again"));
  EXPECT_EQ(FocusChain(&w).DuplicateMnemonics(), (QStringList{QStringLiteral("&Verify"), QStringLiteral("&Verify again")}));
  EXPECT_FALSE(chain.Widgets().contains(hidden));
  EXPECT_FALSE(chain.Widgets().contains(disabled));
  EXPECT_FALSE(chain.Widgets().contains(noTab));

  // The chain is what Tab really does: pressing Tab from each stop reaches the next.
  chain.Stops.first().Widget->setFocus(Qt::TabFocusReason);
  for (int i = 1; i < chain.Stops.size(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget *f = QApplication::focusWidget();
    // A composite's inner editor takes focus for it.
    while (f && f != chain.Stops[i].Widget && f->parentWidget() && f->parentWidget()->focusProxy() == f)
      f = f->parentWidget();
    EXPECT_EQ(f, chain.Stops[i].Widget) << i;
  }
}

TEST(FocusChainTest, StripsMnemonicsButKeepsDoubledAmpersand) {
  const struct {
    const char *raw, *plain;
  } cases[] = {{"&Open", "Open"}, {"Save &as", "Save as"}, {"Copy && verify", "Copy & verify"},
               {"", ""},          {"trailing&", "trailing"}, {"&&&Next", "&Next"}};
  for (const auto &c : cases)
    EXPECT_EQ(StripMnemonic(QString::fromUtf8(c.raw)), QString::fromUtf8(c.plain)) << c.raw;
  EXPECT_EQ(MnemonicKey(QStringLiteral("Save &as")), QLatin1Char('A'));
  EXPECT_EQ(MnemonicKey(QStringLiteral("Copy && &verify")), QLatin1Char('V'));
  EXPECT_TRUE(MnemonicKey(QStringLiteral("Copy && verify")).isNull());
}

// Every message type: Tab reaches only the shown buttons, left to right, each
// with its caption as its name, and the default button has the focus first.
TEST(FocusChainTest, MessageDialogButtonsInReadingOrder) {
  SetHeadlessMessages(hmOff);
  const TMsgDialogType types[] = {mdtInformation,   mdtWarning,       mdtError,        mdtConfirm, mdtConfirmError,
                                  mdtConfirmRetry, mdtConfirmCancel, mdtConfirmYesNo, mdtCustom};
  for (TMsgDialogType type : types) {
    SCOPED_TRACE(int(type));
    bool shown = false;
    // The dialog is gone after ShowMessageDialog: everything is checked while it is up.
    QueueMessageAction([&](TShowMsgDialog &d) {
      shown = true;
      const TFocusChain chain = FocusChain(&d);
      const std::string described = chain.Describe().toStdString();
      EXPECT_FALSE(chain.Stops.isEmpty());
      EXPECT_TRUE(chain.Unnamed().isEmpty()) << described;
      for (int i = 1; i < chain.Stops.size(); ++i) {
        const QWidget *a = chain.Stops[i - 1].Widget, *b = chain.Stops[i].Widget;
        if (qobject_cast<const QAbstractButton *>(a) && qobject_cast<const QAbstractButton *>(b)) {
          EXPECT_LT(a->mapTo(&d, QPoint()).x(), b->mapTo(&d, QPoint()).x()) << described;
        }
      }
      EXPECT_TRUE(chain.Widgets().contains(d.focusWidget())) << described;
      EXPECT_TRUE(chain.DuplicateMnemonics().isEmpty()) << described;
      d.done(0);
    });
    QString lines = QStringLiteral("A question to answer");
    if (type == mdtError)  // tall enough to need the scroll area
      for (int i = 0; i < 200; ++i) lines += QStringLiteral("\r\nline %1").arg(i);
    ShowMessageDialog(CenterOnScreen, lines, 0, type, mbYes, dmPrimary);
    EXPECT_TRUE(shown);
  }
  SetHeadlessMessages(hmAuto);
}

// Alt with a button's underlined letter answers as a click on it.
TEST(FocusChainTest, MessageDialogMnemonicsAnswer) {
  SetHeadlessMessages(hmOff);
  const struct {
    Qt::Key key;
    int result;
  } cases[] = {{Qt::Key_Y, mrYes}, {Qt::Key_N, mrNo}};
  for (const auto &c : cases) {
    QueueMessageAction([&](TShowMsgDialog &d) {
      d.activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(&d, bvtest::kWaitGuardMs));
      QTest::keyClick(&d, c.key, Qt::AltModifier);
      // A mnemonic clicks the button with a short animation.
      if (!QTest::qWaitFor([&] { return !d.isVisible(); }, bvtest::kWaitGuardMs)) d.done(-1);  // the key did nothing
    });
    EXPECT_EQ(ShowMessageDialog(CenterOnScreen, QStringLiteral("Save the task?"), 0, mdtConfirmYesNo, mbYes, dmPrimary),
              c.result)
        << c.key;
  }
  SetHeadlessMessages(hmAuto);
}

}  // namespace
