// The check combo box (ticks in a list that stays open, summary and hint of
// the closed box) and the check group box (its tick enables what it holds).
#include "TestEnv.h"
#include "ui/controls/CheckComboBox.h"
#include "ui/controls/CheckGroupBox.h"
#include "FocusChain.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

TCheckComboBox *weekdays(QWidget *parent) {
  auto *c = new TCheckComboBox(parent);
  c->setObjectName(QStringLiteral("cbDays"));
  for (const char *d : {"Monday|Mo", "Tuesday|Tu", "Wednesday|We", "Thursday|Th", "Friday|Fr", "Saturday|Sa",
                        "Sunday|Su"})
    c->AddChecked(QString::fromLatin1(d), false);
  return c;
}

TEST(CheckComboBox, SummaryAndHintOfTheTickedItems) {
  int clicks = 0;
  QWidget w;
  TCheckComboBox *c = weekdays(&w);
  QObject::connect(c, &TCheckComboBox::OnCheckClick, [&] { ++clicks; });
  c->SetHintPrefix(QStringLiteral("Days: "));
  EXPECT_EQ(c->DisplayText(), QString());
  c->SetChecked(0, true);
  c->SetChecked(1, true);
  c->SetChecked(99, true);   // outside the list: ignored
  c->SetChecked(-1, true);
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(c->CheckedCount(), 2);
  EXPECT_EQ(c->Summary(), QStringLiteral("Mo,Tu"));
  EXPECT_EQ(c->DisplayText(), QStringLiteral("Mo,Tu"));
  EXPECT_EQ(c->Hint(), QStringLiteral("Days: Monday,Tuesday"));
  EXPECT_EQ(c->toolTip(), QStringLiteral("Days: Monday,Tuesday"));
  EXPECT_EQ(c->GetLongString(2), QStringLiteral("Wednesday"));
  EXPECT_EQ(c->GetShortString(2), QStringLiteral("We"));
  // A plain item serves as both strings; a second "|" belongs to the short one.
  const int plain = c->AddChecked(QStringLiteral("Every day"), true);
  const int bars = c->AddChecked(QStringLiteral("Long|S|x"), true);
  EXPECT_EQ(c->GetLongString(plain), QStringLiteral("Every day"));
  EXPECT_EQ(c->GetShortString(plain), QStringLiteral("Every day"));
  EXPECT_EQ(c->GetLongString(bars), QStringLiteral("Long"));
  EXPECT_EQ(c->GetShortString(bars), QStringLiteral("S|x"));
  EXPECT_EQ(c->Summary(), QStringLiteral("Mo,Tu,Every day,S|x"));
  // A fixed caption replaces the summary in the box, not in the hint.
  c->SetCaption(QStringLiteral("Weekdays"));
  EXPECT_EQ(c->DisplayText(), QStringLiteral("Weekdays"));
  EXPECT_EQ(c->Hint(), QStringLiteral("Days: Monday,Tuesday,Every day,Long"));
  c->CheckAll(false);
  EXPECT_EQ(clicks, 2);  // no event
  EXPECT_EQ(c->CheckedCount(), 0);
  EXPECT_FALSE(c->IsChecked(0));
  EXPECT_FALSE(c->IsChecked(100));
}

TEST(CheckComboBox, DefaultItemIsTickedWhenNoneIs) {
  QWidget w;
  TCheckComboBox *c = weekdays(&w);
  c->SetDefaultIndex(0);
  EXPECT_EQ(c->Summary(), QStringLiteral("Mo"));
  c->SetChecked(2, true);
  c->SetChecked(0, false);
  EXPECT_EQ(c->Summary(), QStringLiteral("We"));
  // Unticking the last item leaves the list empty for the moment (the user
  // may be about to tick another one); once the list closes with nothing
  // ticked, the default item is ticked again.
  c->CheckAll(false);
  EXPECT_EQ(c->Summary(), QString());
  c->hidePopup();
  EXPECT_EQ(c->Summary(), QStringLiteral("Mo"));
  EXPECT_TRUE(c->IsChecked(0));
  // Another default: the old default item loses its tick.
  c->SetDefaultIndex(6);
  EXPECT_FALSE(c->IsChecked(0));
  EXPECT_EQ(c->Summary(), QStringLiteral("Su"));
  c->SetDefaultIndex(-1);
  c->CheckAll(false);
  EXPECT_EQ(c->CheckedCount(), 0);
}

TEST(CheckComboBox, BitSets) {
  QWidget w;
  auto *c = new TCheckComboBox(&w);
  for (int i = 1; i <= 40; ++i) c->AddChecked(QString::number(i), false);
  c->SetSelected(0x80000005u);
  EXPECT_TRUE(c->IsChecked(0));
  EXPECT_FALSE(c->IsChecked(1));
  EXPECT_TRUE(c->IsChecked(2));
  EXPECT_TRUE(c->IsChecked(31));
  EXPECT_EQ(c->Summary(), QStringLiteral("1,3,32"));
  // Only the first 32 items are bits.
  c->SetChecked(35, true);
  EXPECT_EQ(c->Selected(), 0x80000005u);
  c->SetSelected(0);
  EXPECT_TRUE(c->IsChecked(35));
  EXPECT_EQ(c->Summary(), QStringLiteral("36"));
  TCheckComboBox::TSelected s;
  s[1] = s[39] = true;
  c->SetSelectedIndexes(s);
  EXPECT_EQ(c->SelectedIndexes(), s);
  EXPECT_FALSE(c->IsChecked(35));
  EXPECT_EQ(c->Summary(), QStringLiteral("2,40"));
}

TEST(CheckComboBox, ClicksAndBlankToggleItemsAndTheListStaysOpen) {
  int clicks = 0, closes = 0;  // outlive the window, which closes the list
  QWidget w;
  w.resize(300, 200);
  TCheckComboBox *c = weekdays(&w);
  c->setGeometry(10, 10, 200, 26);
  QObject::connect(c, &TCheckComboBox::OnCheckClick, [&] { ++clicks; });
  QObject::connect(c, &TCheckComboBox::CloseUp, [&] { ++closes; });
  w.show();
  QApplication::setActiveWindow(&w);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w, bvtest::kWaitGuardMs));
  c->setFocus();
  c->showPopup();
  QAbstractItemView *v = c->view();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(v->window(), bvtest::kWaitGuardMs));
  const QPoint tue = v->visualRect(v->model()->index(1, 0)).center();
  QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, tue);
  EXPECT_TRUE(c->IsChecked(1));
  EXPECT_TRUE(v->isVisible());
  QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(v->model()->index(3, 0)).center());
  QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, tue);
  EXPECT_FALSE(c->IsChecked(1));
  EXPECT_TRUE(c->IsChecked(3));
  // Keyboard: down to Friday, blank ticks it.
  v->setCurrentIndex(v->model()->index(3, 0));
  QTest::keyClick(v, Qt::Key_Down);
  QTest::keyClick(v, Qt::Key_Space);
  EXPECT_TRUE(c->IsChecked(4));
  EXPECT_TRUE(v->isVisible());
  EXPECT_EQ(clicks, 4);
  c->hidePopup();
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(c->DisplayText(), QStringLiteral("Th,Fr"));
  EXPECT_EQ(c->accessibleDescription(), QStringLiteral("Th,Fr"));
  EXPECT_EQ(c->currentIndex(), -1);
  // The list reads the long strings and ticks to a screen reader.
  EXPECT_EQ(v->model()->index(3, 0).data(Qt::AccessibleTextRole).toString(), QStringLiteral("Thursday"));
  EXPECT_EQ(v->model()->index(3, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
}

// What the user sees in the closed box, in the light and the dark palette: the
// summary is drawn, readable against the box's background.
TEST(CheckComboBox, ClosedBoxShowsTheSummaryReadably) {
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    QWidget w;
    TCheckComboBox *c = weekdays(&w);
    c->resize(200, 26);
    c->SetChecked(0, true);
    if (dark) {
      QPalette p = c->palette();
      p.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
      p.setColor(QPalette::Text, QColor(0xF0, 0xF0, 0xF0));
      p.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
      p.setColor(QPalette::Button, QColor(0x30, 0x30, 0x30));
      c->setPalette(p);
    }
    QImage img(c->size(), QImage::Format_ARGB32);
    img.fill(Qt::white);
    c->render(&img);
    // Background and text colour of the field: the most and the least
    // frequent of its two extreme lightnesses must differ clearly.
    int minL = 255, maxL = 0;
    for (int y = 8; y < 18; ++y)
      for (int x = 6; x < 40; ++x) {
        const int l = QColor(img.pixel(x, y)).lightness();
        minL = qMin(minL, l);
        maxL = qMax(maxL, l);
      }
    EXPECT_GT(maxL - minL, 120);
  }
}

TEST(CheckComboBox, FocusChainNamesTheBox) {
  QWidget w;
  auto *label = new QLabel(QStringLiteral("&Days:"), &w);
  TCheckComboBox *c = weekdays(&w);
  label->setBuddy(c);
  c->move(0, 30);
  auto *ok = new QPushButton(QStringLiteral("OK"), &w);
  ok->move(0, 70);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, bvtest::kWaitGuardMs));
  const TFocusChain chain = FocusChain(&w);
  EXPECT_EQ(chain.Names(), (QStringList{QStringLiteral("&Days:"), QStringLiteral("OK")}))
      << chain.Describe().toStdString();
  EXPECT_TRUE(chain.Unnamed().isEmpty());
}

// ---- TCheckGroupBox -----------------------------------------------------------

TEST(CheckGroupBox, TickEnablesEverythingInside) {
  int clicks = 0;
  QWidget w;
  auto *g = new TCheckGroupBox(QStringLiteral("&Send mail"), &w);
  auto *server = new QLineEdit(g);
  auto *port = new QLineEdit(g);
  port->setEnabled(false);  // the program's own state does not win over the tick
  QObject::connect(g, &TCheckGroupBox::OnCheckClick, [&] { ++clicks; });
  EXPECT_FALSE(g->Checked());
  EXPECT_EQ(g->Caption(), QStringLiteral("&Send mail"));
  EXPECT_FALSE(server->isEnabled());
  g->SetChecked(true);
  EXPECT_TRUE(server->isEnabled());
  EXPECT_TRUE(port->isEnabled());
  g->SetChecked(false);
  EXPECT_FALSE(server->isEnabled());
  EXPECT_FALSE(port->isEnabled());
  // A control added later follows the tick too.
  auto *late = new QLineEdit(g);
  EXPECT_FALSE(late->isEnabled());
  EXPECT_EQ(clicks, 0);  // the program's changes are no clicks

  // The user: a click on the caption's box, the blank key, the mnemonic.
  g->setGeometry(0, 0, 250, 120);
  server->setGeometry(10, 30, 200, 24);
  w.show();
  QApplication::setActiveWindow(&w);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w, bvtest::kWaitGuardMs));
  QStyleOptionGroupBox opt;
  opt.initFrom(g);
  opt.text = g->title();
  opt.subControls = QStyle::SC_GroupBoxCheckBox | QStyle::SC_GroupBoxLabel;
  opt.features = QStyleOptionFrame::None;
  opt.state |= QStyle::State_Off;
  const QRect box = g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxCheckBox, g);
  QTest::mouseClick(g, Qt::LeftButton, {}, box.center());
  EXPECT_TRUE(g->Checked());
  EXPECT_TRUE(server->isEnabled());
  EXPECT_EQ(clicks, 1);
  g->setFocus();
  QTest::keyClick(g, Qt::Key_Space);
  EXPECT_FALSE(g->Checked());
  EXPECT_FALSE(late->isEnabled());
  EXPECT_EQ(clicks, 2);
  QTest::keyClick(&w, Qt::Key_S, Qt::AltModifier);
  EXPECT_TRUE(g->Checked());
  EXPECT_EQ(clicks, 3);
}

TEST(CheckGroupBox, FocusChainInReadingOrder) {
  QWidget w;
  auto *g = new TCheckGroupBox(QStringLiteral("&Limit the log"), &w);
  g->setGeometry(0, 0, 250, 120);
  auto *label = new QLabel(QStringLiteral("&Lines:"), g);
  auto *lines = new QLineEdit(g);
  label->setBuddy(lines);
  label->move(10, 30);
  lines->move(80, 30);
  auto *ok = new QPushButton(QStringLiteral("OK"), &w);
  ok->move(0, 130);
  g->SetChecked(true);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, bvtest::kWaitGuardMs));
  TFocusChain chain = FocusChain(&w);
  EXPECT_EQ(chain.Names(),
            (QStringList{QStringLiteral("&Limit the log"), QStringLiteral("&Lines:"), QStringLiteral("OK")}))
      << chain.Describe().toStdString();
  EXPECT_TRUE(chain.Unnamed().isEmpty());
  // Unticked: the box's controls drop out of the chain, the box stays.
  g->SetChecked(false);
  chain = FocusChain(&w);
  EXPECT_EQ(chain.Names(), (QStringList{QStringLiteral("&Limit the log"), QStringLiteral("OK")}));
}

}  // namespace
