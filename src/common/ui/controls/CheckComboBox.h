#pragma once
// A drop-down list whose items carry check boxes. The list stays open while
// the user ticks items (click or blank key); the closed box shows the short
// strings of the ticked items ("Mo,Tu") or a fixed caption, and its hint the
// long ones. An item's text is "long|short", or one text serving as both.
#include <QColor>
#include <QComboBox>

#include <bitset>

class TCheckComboBox : public QComboBox {
  Q_OBJECT
 public:
  explicit TCheckComboBox(QWidget *parent = nullptr);

  // Kept for the windows that call it before the box is used; the list needs
  // no preparing here.
  void Init() {}

  // For an index inside the list: sets the tick and raises OnCheckClick.
  void SetChecked(int nIndex, bool checked);
  // Adds an item with its tick; returns its index.
  int AddChecked(const QString &value, bool checked);
  bool IsChecked(int nIndex) const;
  // Sets every tick (no OnCheckClick).
  void CheckAll(bool checked);
  QString GetLongString(int AIndex) const;
  QString GetShortString(int AIndex) const;

  // Item ticked automatically when no item is ticked; -1 for none.
  int DefaultIndex() const { return FDefaultIndex; }
  void SetDefaultIndex(int Value);
  // Fixed text of the closed box; empty: the summary.
  QString Caption() const { return FFixedText; }
  void SetCaption(const QString &Value);
  QString HintPrefix() const { return FHintPrefix; }
  void SetHintPrefix(const QString &Value);
  QColor ColorFocus() const { return FColorFocus; }
  void SetColorFocus(const QColor &Value);
  QColor ColorNotFocus() const { return FColorNotFocus; }
  void SetColorNotFocus(const QColor &Value);

  // Number of ticked items (ticks the default item when none is).
  int CheckedCount();
  // The short strings of the ticked items joined with ",".
  QString Summary();
  // What the closed box shows: the caption, else the summary.
  QString DisplayText();
  // HintPrefix + the long strings of the ticked items joined with ",".
  QString Hint();

  // Ticks of the first 256 items as a set of indexes.
  using TSelected = std::bitset<256>;
  TSelected SelectedIndexes() const;
  void SetSelectedIndexes(const TSelected &Value);
  // Ticks of the first 32 items as bits (bit i = item i).
  quint32 Selected();
  void SetSelected(quint32 Value);

  void hidePopup() override;
  void showPopup() override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 Q_SIGNALS:
  // An item's tick changed through SetChecked or the list.
  void OnCheckClick();
  // The list closed.
  void CloseUp();

 protected:
  void paintEvent(QPaintEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void SetTick(int i, bool checked);
  void MarkStale();
  void UpdateCheckText();
  void Toggle(int i);

  QColor FColorFocus;
  QColor FColorNotFocus;
  int FDefaultIndex = -1;
  int FCheckedCount = 0;
  QString FFixedText;
  QString FHintPrefix;
  QString sHint;
  QString FLongHint;
  bool bCalcText = true;
};
