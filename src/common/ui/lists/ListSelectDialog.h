#pragma once
// A borderless pop-up list that drops down below a button, sized to its
// entries, and closes as soon as the user picks an entry (click, or Enter) or
// clicks anywhere else (or presses Esc). Picking reports the entry's number to
// the owner through OnSelect; closing otherwise reports nothing. The owner
// creates it once, fills it before every ShowList and keeps it.
#include "ui/forms/BvDialog.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QListWidget;

class TListSelectDialog : public TBvDialog {
  Q_OBJECT
 public:
  explicit TListSelectDialog(QWidget *parent = nullptr);

  // Height of an entry: 17 (96-dpi pixels; Qt scales it to the monitor), more
  // when the list's font needs it.
  int ItemHeight() const;

  void Clear();
  // The entries become texts with their numbers (missing numbers are 0);
  // index >= 0 selects texts[index], wherever sorting puts it.
  void Assign(const QStringList &texts, const QList<int> &values, int index = -1);
  // Appends every text with prefix in front, numbered 0.
  void AddList(const QStringList &texts, const QString &prefix = QString());
  // Appends a text numbered with its own place in the list.
  void Add(const QString &text);
  // Appends a text with the given number.
  void AddItem(const QString &text, int value);
  QString GetItem(int index) const;
  int Count() const;

  // Drops the list down at pos (its top-left corner, never above it). height
  // 0, or one that all entries fit into, sizes the list to its entries. An
  // empty list is not shown.
  void ShowList(const QPoint &pos, int height = 0);

  // The list's colour (invalid: the look's own).
  QColor BakColor() const { return FBakColor; }
  void SetBakColor(const QColor &value);
  // The list in the information-tip colours of the active look (background
  // and text), looked up whenever it is drawn, so that it follows a switch
  // between the light and the dark look. Overrides BakColor while set.
  bool TipColors() const { return FTipColors; }
  void SetTipColors(bool value);
  // The colours an entry is drawn in: background and text, selected or not.
  QColor EntryBackground(bool selected) const;
  QColor EntryText(bool selected) const;
  bool Sorted() const;
  void SetSorted(bool value);
  // Smallest width of the list (0: as wide as the entries need).
  int MinWidth() const { return FWidth; }
  void SetMinWidth(int value) { FWidth = value; }

  // Gets the number of the entry the user picked.
  std::function<void(int)> OnSelect;

  QListWidget *lbSelect;

 protected:
  bool FormKeyDown(QKeyEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

 private:
  void Choose();
  void ApplyListColors();
  int FWidth = 0;
  QColor FBakColor;
  bool FTipColors = false;
};
