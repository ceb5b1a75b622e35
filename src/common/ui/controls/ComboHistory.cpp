/*
 * Passes a combo box's item texts as a string list to the stored-list functions and puts the
 * result back. Loading and adding refill the whole box and then choose its style by the item
 * count; saving only reads.
 */
#include "ComboHistory.h"

#include "HListBox.h"
#include "StoredLists.h"

namespace {

// Only the texts are taken, so refilling the box from this list drops icons and user data.
QStringList ComboItems(const QComboBox *Combo) {
  QStringList items;
  for (int i = 0; i < Combo->count(); ++i) items << Combo->itemText(i);
  return items;
}

void SetComboItems(QComboBox *Combo, const QStringList &Items) {
  const QSignalBlocker block(Combo);
  Combo->clear();
  Combo->addItems(Items);
  if (!Items.isEmpty()) Combo->setCurrentIndex(0);
}

}  // namespace

void LoadComboHistory(const QString &FileName, const QString &Section, QComboBox *Combo, int MaxCount,
                      bool Unescape) {
  if (MaxCount < 0) MaxCount = Combo->maxVisibleItems();
  QStringList items = ComboItems(Combo);
  LoadHistoryFromFile(FileName, Section, QString(), items, MaxCount, Unescape);
  SetComboItems(Combo, items);
  SetComboStyle(Combo, items.size() >= 2 ? csDropDown : csSimple);
}

void SaveComboHistory(const QString &FileName, const QString &Section, bool Erase, QComboBox *Combo,
                      int MaxCount, bool Escape) {
  if (MaxCount < 0) MaxCount = Combo->maxVisibleItems();
  SaveHistoryToFile(FileName, Section, QString(), Erase, ComboItems(Combo), MaxCount, Escape);
}

void AddToComboHistory(QComboBox *Combo, const QString &S) {
  QStringList items = ComboItems(Combo);
  // The limit passed is at least 1, even when maxVisibleItems is 0.
  AddToHistory(items, S, std::max(1, Combo->maxVisibleItems()));
  SetComboItems(Combo, items);
  if (ComboStyle(Combo) != csDropDownList) SetComboStyle(Combo, items.size() <= 1 ? csSimple : csDropDown);
}

