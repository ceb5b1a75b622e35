/*
 * Lays out radio buttons in a grid and uses each one's position in the item list as its id in the
 * button group, so that the group's checked id and click signal give item positions directly.
 */
#include "RadioGroup.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

TRadioGroup::TRadioGroup(const QString &Name, const QString &Caption, const QStringList &Items, QWidget *parent,
                         int Columns)
    : QGroupBox(Caption, parent), FGroup(new QButtonGroup(this)) {
  setObjectName(Name);
  auto *grid = new QGridLayout(this);
  const int columns = qMax(1, Columns);
  // Rounds up: 5 items in 2 columns need 3 rows, so items 0 to 2 fill the first column and items 3
  // and 4 the second.
  const int rows = (int(Items.size()) + columns - 1) / columns;
  for (int i = 0; i < Items.size(); ++i) {
    auto *b = new QRadioButton(Items.at(i), this);
    b->setObjectName(Name + QString::number(i));
    FGroup->addButton(b, i);
    FButtons << b;
    grid->addWidget(b, i % qMax(1, rows), i / qMax(1, rows));
  }
  // The empty column after the last takes the spare width, which keeps the buttons together.
  grid->setColumnStretch(columns, 1);
  connect(FGroup, &QButtonGroup::idClicked, this, &TRadioGroup::Click);
}

QString PlainCaption(const QString &Caption) {
  QString s = Caption;
  // Removing the first "&" of "&&" and stepping past the second keeps it.
  for (int i = 0; i < s.size(); ++i)
    if (s[i] == u'&') s.remove(i, 1);
  return s;
}

QString TRadioGroup::ItemText(int Index) const { return PlainCaption(FButtons.at(Index)->text()); }

int TRadioGroup::ItemIndex() const { return FGroup->checkedId(); }

void TRadioGroup::SetItemIndex(int Index) {
  if (Index >= 0 && Index < FButtons.size()) {
    FButtons.at(Index)->setChecked(true);
    return;
  }
  // An exclusive group cannot uncheck its last button by itself.
  FGroup->setExclusive(false);
  for (QRadioButton *b : FButtons) b->setChecked(false);
  FGroup->setExclusive(true);
}
