// The plain Qt controls in the suite's looks (what the own controls sit among)
// and a pop-up menu with a sub-menu set up for owner drawing.
#include "Gallery.h"
#include "ui/look/MenuUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <QWidget>

namespace {

// Photographs a form of standard Qt widgets and then a pop-up menu, each built, shown and snapped
// in a straight line. Most widgets are created without a parent; adding them to a layout or tab
// hands them to the form, which destroys them when it goes out of scope. States a still picture
// can show, such as disabled, checked, selected or focused, are set on single widgets before the
// shot.
void snapControls(TGallerySnap &snap) {
  QWidget form;
  form.setWindowTitle(QStringLiteral("Controls"));
  auto *tabs = new QTabWidget(&form);
  auto *page = new QWidget;
  tabs->addTab(page, QStringLiteral("&General"));
  tabs->addTab(new QWidget, QStringLiteral("&Mail"));
  auto *grid = new QGridLayout(page);
  auto *nameLabel = new QLabel(QStringLiteral("&Task name:"));
  auto *name = new QLineEdit(QStringLiteral("Documents"));
  // A QLabel treats "&" as a shortcut mark when it has a buddy; without one the ampersand would be
  // shown as plain text.
  nameLabel->setBuddy(name);
  // Left empty on purpose of the picture: placeholder text is drawn only while the field has no
  // text.
  auto *hint = new QLineEdit;
  hint->setPlaceholderText(QStringLiteral("Placeholder text"));
  auto *off = new QLineEdit(QStringLiteral("Disabled text"));
  off->setEnabled(false);
  auto *combo = new QComboBox;
  combo->addItems({QStringLiteral("Every day"), QStringLiteral("Every week")});
  auto *spin = new QSpinBox;
  spin->setValue(7);
  auto *check = new QCheckBox(QStringLiteral("&Verify copies"));
  check->setChecked(true);
  auto *checkOff = new QCheckBox(QStringLiteral("Disabled check box"));
  checkOff->setEnabled(false);
  auto *radio1 = new QRadioButton(QStringLiteral("&Zip archive"));
  // Radio buttons under the same parent exclude each other, so once both are in the group box,
  // checking `radio2` would clear this one.
  radio1->setChecked(true);
  auto *radio2 = new QRadioButton(QStringLiteral("&Plain copy"));
  auto *list = new QListWidget;
  list->addItems({QStringLiteral("/home/anna/Documents"), QStringLiteral("/home/anna/Pictures"),
                  QStringLiteral("/home/anna/Music")});
  // Rows count from 0, so this selects the Pictures folder.
  list->setCurrentRow(1);
  auto *tree = new QTreeWidget;
  tree->setHeaderLabels({QStringLiteral("Task"), QStringLiteral("Last run")});
  // The parent argument decides the level: `tree` makes a top-level item, `t1` makes a child below
  // it.
  auto *t1 = new QTreeWidgetItem(tree, {QStringLiteral("Documents"), QStringLiteral("12.12.2026 08:21")});
  new QTreeWidgetItem(t1, {QStringLiteral("Reports"), QStringLiteral("12.12.2026 08:21")});
  new QTreeWidgetItem(tree, {QStringLiteral("Mail"), QStringLiteral("11.12.2026 22:00")});
  // Follows the creation of the items, because it expands those that exist at the time of the
  // call.
  tree->expandAll();
  tree->setCurrentItem(t1);
  auto *progress = new QProgressBar;
  // The default range is 0 to 100, so this shows 40 percent.
  progress->setValue(40);
  auto *slider = new QSlider(Qt::Horizontal);
  slider->setValue(30);
  auto *group = new QGroupBox(QStringLiteral("Group box"));
  auto *gl = new QGridLayout(group);
  gl->addWidget(radio1, 0, 0);
  gl->addWidget(radio2, 1, 0);
  auto *ok = new QPushButton(QStringLiteral("OK"));
  ok->setDefault(true);
  auto *btnOff = new QPushButton(QStringLiteral("Disabled"));
  btnOff->setEnabled(false);
  auto *toggled = new QPushButton(QStringLiteral("Toggled"));
  // Has to precede setChecked, which has no effect on a button that is not checkable.
  toggled->setCheckable(true);
  toggled->setChecked(true);

  grid->addWidget(nameLabel, 0, 0);
  grid->addWidget(name, 0, 1);
  grid->addWidget(hint, 1, 1);
  grid->addWidget(off, 2, 1);
  grid->addWidget(combo, 3, 0);
  grid->addWidget(spin, 3, 1);
  grid->addWidget(check, 4, 0);
  grid->addWidget(checkOff, 4, 1);
  // The last two numbers are row and column span: the group covers columns 0 and 1. In column 2
  // the list takes rows 0 to 2 and the tree rows 3 to 5.
  grid->addWidget(group, 5, 0, 1, 2);
  grid->addWidget(list, 0, 2, 3, 1);
  grid->addWidget(tree, 3, 2, 3, 1);
  grid->addWidget(progress, 6, 0, 1, 2);
  grid->addWidget(slider, 6, 2);
  grid->addWidget(ok, 7, 0);
  grid->addWidget(btnOff, 7, 1);
  grid->addWidget(toggled, 7, 2);
  auto *outer = new QGridLayout(&form);
  outer->addWidget(tabs);
  form.resize(640, 420);
  form.show();
  name->setFocus();
  snap.snap(&form, QStringLiteral("controls"));
}

void snapMenu(TGallerySnap &snap) {
  QMenu menu;
  menu.addAction(QStringLiteral("&Open log"));
  menu.addAction(QStringLiteral("&Start backup"))->setShortcut(QKeySequence(QStringLiteral("Ctrl+B")));
  QAction *off = menu.addAction(QStringLiteral("&Restore"));
  off->setEnabled(false);
  QAction *check = menu.addAction(QStringLiteral("Show in &tray"));
  check->setCheckable(true);
  check->setChecked(true);
  menu.addSeparator();
  QMenu *recent = menu.addMenu(QStringLiteral("Recent &tasks"));
  recent->addAction(QStringLiteral("Documents"));
  recent->addAction(QStringLiteral("Mail"));
  menu.addAction(QStringLiteral("E&xit"));
  // Called when the menu and its sub-menu are complete, and before the menu is shown.
  SetOwnerDrawMenu(&menu, nullptr, nullptr);
  // popup returns at once, unlike exec, so the highlight and the shot can follow directly.
  menu.popup(QPoint(40, 40));
  // The second item under the pointer's keyboard twin: the highlight shows.
  menu.setActiveAction(menu.actions().at(1));
  snap.snap(&menu, QStringLiteral("menu"));
  menu.hide();
}

}  // namespace

BV_GALLERY_SHOTS({"controls", snapControls}, {"menu", snapMenu});
