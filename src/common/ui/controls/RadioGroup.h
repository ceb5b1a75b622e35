#pragma once
// A group box of radio buttons of which one (or none) is chosen, read and set
// by its position: the arrow keys move the choice inside the group, Tab
// enters the group at the chosen button. Buttons are named after the group
// and their position ("rgEnd0", "rgEnd1", ...), so that tests find them.
#include <QGroupBox>
#include <QList>
#include <QString>
#include <QStringList>

// A caption without its mnemonic marker: "&&" gives "&", a single "&" goes.
QString PlainCaption(const QString &Caption);

class QButtonGroup;
class QRadioButton;

class TRadioGroup : public QGroupBox {
  Q_OBJECT
 public:
  // Name becomes the group's objectName; Columns lays the buttons out in that
  // many columns, filled top to bottom.
  TRadioGroup(const QString &Name, const QString &Caption, const QStringList &Items, QWidget *parent = nullptr,
              int Columns = 1);

  int Count() const { return int(FButtons.size()); }
  QRadioButton *Buttons(int Index) const { return FButtons.at(Index); }
  // The caption of an item without its mnemonic marker.
  QString ItemText(int Index) const;
  // -1 when no button is chosen.
  int ItemIndex() const;
  // Chooses a button (no Click); an index outside the items chooses none.
  void SetItemIndex(int Index);

 Q_SIGNALS:
  // The user chose the button at Index (mouse, keys or mnemonic).
  void Click(int Index);

 private:
  QButtonGroup *FGroup;
  QList<QRadioButton *> FButtons;
};
