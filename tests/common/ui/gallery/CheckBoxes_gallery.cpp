// The check combo box closed (summary and fixed caption, with and without the
// focus) and with its list open, and check group boxes ticked and unticked.
#include "ui/controls/CheckComboBox.h"
#include "ui/controls/CheckGroupBox.h"
#include "Gallery.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

// Builds one dialog with four check combo boxes and two check group boxes, has it photographed,
// then opens the first combo's list and has that photographed too. weekdays() supplies seven
// unticked entries for three of the combos, so they differ only in what snapCheckBoxes() does to
// them afterwards. The order counts: layout and ticks come first, then showing and focusing, and
// the list opens only after the first picture is taken.
TCheckComboBox *weekdays(QWidget *parent) {
  auto *c = new TCheckComboBox(parent);
  for (const char *d : {"Monday|Mo", "Tuesday|Tu", "Wednesday|We", "Thursday|Th", "Friday|Fr", "Saturday|Sa",
                        "Sunday|Su"})
    c->AddChecked(QString::fromLatin1(d), false);
  return c;
}

void snapCheckBoxes(TGallerySnap &s) {
  // On the stack, so leaving the function also deletes the controls made with new: each has the
  // form, or a group box inside it, as parent.
  QDialog form;
  form.setWindowTitle(QStringLiteral("Check boxes"));
  form.resize(520, 360);
  // Takes the same y as its combo. The rows at 10, 44, 78 and 112 are 26 high, which leaves 8
  // pixels between them.
  const auto label = [&](const QString &text, QWidget *buddy, int y) {
    auto *l = new QLabel(text, &form);
    l->setGeometry(10, y, 170, 26);
    l->setBuddy(buddy);
  };
  TCheckComboBox *days = weekdays(&form);
  days->setGeometry(190, 10, 220, 26);
  days->SetChecked(0, true);
  days->SetChecked(2, true);
  days->SetChecked(4, true);
  label(QStringLiteral("&Days (focused):"), days, 10);
  TCheckComboBox *months = new TCheckComboBox(&form);
  for (const char *m : {"January|Jan", "February|Feb", "March|Mar", "April|Apr"}) months->AddChecked(QString::fromLatin1(m), true);
  months->setGeometry(190, 44, 220, 26);
  label(QStringLiteral("&Months:"), months, 44);
  TCheckComboBox *fixed = weekdays(&form);
  fixed->SetCaption(QStringLiteral("Choose days"));
  fixed->setGeometry(190, 78, 220, 26);
  label(QStringLiteral("&Fixed caption:"), fixed, 78);
  TCheckComboBox *off = weekdays(&form);
  off->SetDefaultIndex(6);
  off->setGeometry(190, 112, 220, 26);
  off->setEnabled(false);
  label(QStringLiteral("Disabled:"), off, 112);

  auto *on = new TCheckGroupBox(QStringLiteral("&Send a mail after the backup"), &form);
  on->setGeometry(10, 150, 245, 120);
  auto *l1 = new QLabel(QStringLiteral("&Server:"), on);
  l1->setGeometry(10, 35, 60, 24);
  auto *e1 = new QLineEdit(QStringLiteral("smtp.example.org"), on);
  e1->setGeometry(75, 35, 155, 24);
  l1->setBuddy(e1);
  auto *c1 = new QCheckBox(QStringLiteral("Only on &errors"), on);
  c1->setGeometry(10, 70, 220, 24);
  on->SetChecked(true);

  auto *offBox = new TCheckGroupBox(QStringLiteral("&Limit the log"), &form);
  offBox->setGeometry(265, 150, 245, 120);
  auto *l2 = new QLabel(QStringLiteral("L&ines:"), offBox);
  l2->setGeometry(10, 35, 60, 24);
  auto *e2 = new QLineEdit(QStringLiteral("1000"), offBox);
  e2->setGeometry(75, 35, 155, 24);
  l2->setBuddy(e2);
  offBox->SetChecked(false);

  form.show();
  (void)QTest::qWaitForWindowExposed(&form);  // snap() reports a window that never shows
  // A widget gets the keyboard focus only in the active window, so this comes before setFocus().
  QApplication::setActiveWindow(&form);
  days->setFocus();
  // Runs the event loop so that the focus change is handled before the picture.
  QTest::qWait(50);
  s.snap(&form, QStringLiteral("check-boxes"));

  // The list open, with the keyboard on Wednesday.
  days->showPopup();
  // The open list is a window of its own; a picture of the form would not show it.
  QWidget *list = days->view()->window();
  days->view()->setCurrentIndex(days->view()->model()->index(2, 0));
  s.snap(list, QStringLiteral("check-combo-list"));
  days->hidePopup();
}

}  // namespace

// Choosing this one name yields both pictures, check-boxes and check-combo-list.
BV_GALLERY_SHOTS({"check-boxes", snapCheckBoxes});
