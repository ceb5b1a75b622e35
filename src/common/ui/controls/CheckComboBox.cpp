/*
 * Keeps a tick per item in the combo box's own model, under Qt::CheckStateRole, and derives the
 * closed box's text, the tooltip and the tick count from those ticks. The derived values are a
 * cache: methods that change ticks, caption or prefix call MarkStale, which sets bCalcText and
 * asks for a repaint, and UpdateCheckText fills the cache again when painting or a getter such as
 * Summary needs it. CheckItemDelegate draws the rows of the list, and eventFilter turns clicks and
 * the space key there into Toggle calls.
 */
#include "CheckComboBox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QStylePainter>

namespace {

// Lightness runs from 0 to 255: a white field (255) counts as light, a dark grey of 45 as dark.
bool isDark(const QPalette &pal) { return pal.color(QPalette::Base).lightness() < 128; }

// Draws a list item as a check box followed by the item's long string.
class CheckItemDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    const QWidget *w = option.widget;
    QStyle *style = w ? w->style() : QApplication::style();
    const QPalette &pal = option.palette;
    const bool enabled = option.state & QStyle::State_Enabled;
    const bool hot = option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus);
    p->save();
    p->fillRect(option.rect, hot ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base));
    const int box = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, w);
    const int boxH = style->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, w);
    QStyleOptionButton cb;
    // Centres the box in the row: with a row height of 20 and a box 13 high it starts (20 - 13) /
    // 2 = 3 pixels down.
    cb.rect = QRect(option.rect.left() + 2, option.rect.top() + (option.rect.height() - boxH) / 2, box, boxH);
    cb.state = enabled ? QStyle::State_Enabled : QStyle::State_None;
    cb.state |= index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
    cb.palette = pal;
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &cb, p, w);
    if (isDark(pal)) {
      // The style's box outline is dark on dark: the box must show unticked too.
      QColor edge = pal.color(QPalette::Text);
      edge.setAlpha(140);
      p->setPen(edge);
      p->setBrush(Qt::NoBrush);
      // A one-pixel line is centred on its coordinates, so the half-pixel inset puts it exactly on
      // the box's outermost pixels.
      p->drawRect(QRectF(cb.rect).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    const QColor fg = !enabled ? pal.color(QPalette::Disabled, QPalette::Text)
                               : hot ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text);
    p->setPen(fg);
    p->setFont(option.font);
    const QRect tr = option.rect.adjusted(2 + box + 2, 0, -2, 0);
    // The constructor's rowsInserted handler stores the long string under this role; the display
    // text would be the raw "long|short".
    const QString t = QLatin1Char(' ') + index.data(Qt::AccessibleTextRole).toString();
    p->drawText(tr, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                option.fontMetrics.elidedText(t, Qt::ElideRight, tr.width()));
    if (option.state & QStyle::State_HasFocus) {
      QStyleOptionFocusRect f;
      f.rect = option.rect;
      f.palette = pal;
      f.state = option.state;
      style->drawPrimitive(QStyle::PE_FrameFocusRect, &f, p, w);
    }
    p->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    const QWidget *w = option.widget;
    QStyle *style = w ? w->style() : QApplication::style();
    const int box = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, w);
    const int boxH = style->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, w);
    const QString t = QLatin1Char(' ') + index.data(Qt::AccessibleTextRole).toString();
    // The last 4 pixels cover the right margin of 2 that paint takes off the text, so a row of
    // this width is not elided.
    return QSize(2 + box + 2 + option.fontMetrics.horizontalAdvance(t) + 4,
                 qMax(boxH + 4, option.fontMetrics.height() + 4));
  }
};

}  // namespace

TCheckComboBox::TCheckComboBox(QWidget *parent)
    : QComboBox(parent), FColorFocus(0xA6, 0xCA, 0xF0), FColorNotFocus(0xFF, 0xFF, 0xE1) {
  setItemDelegate(new CheckItemDelegate(this));
  // The viewport gets the mouse events, the view itself the keys. The filters belong to the
  // present view; one set later through setView would need them too.
  view()->viewport()->installEventFilter(this);
  view()->installEventFilter(this);
  // A new item's text is split into its long and short strings once.
  connect(model(), &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &, int first, int last) {
    for (int i = first; i <= last; ++i) {
      if (!itemData(i, Qt::CheckStateRole).isValid()) setItemData(i, int(Qt::Unchecked), Qt::CheckStateRole);
      setItemData(i, GetLongString(i), Qt::AccessibleTextRole);
    }
    // No item is "the" selection: the box stands for all ticked items, and
    // a screen reader must not read one raw "long|short" text as its value.
    setCurrentIndex(-1);
    MarkStale();
  });
  connect(model(), &QAbstractItemModel::rowsRemoved, this, [this] { MarkStale(); });
  connect(model(), &QAbstractItemModel::modelReset, this, [this] { MarkStale(); });
}

// "Monday|Mo" has its bar at 6, so this gives "Monday", and GetShortString, from 7 on, "Mo". Only
// the first bar splits: "a|b|c" yields "a" and "b|c".
QString TCheckComboBox::GetLongString(int AIndex) const {
  const QString t = itemText(AIndex);
  const int bar = t.indexOf(u'|');
  return bar < 0 ? t : t.left(bar);
}

QString TCheckComboBox::GetShortString(int AIndex) const {
  const QString t = itemText(AIndex);
  const int bar = t.indexOf(u'|');
  return bar < 0 ? t : t.mid(bar + 1);
}

// Writes the tick into the model and nothing else: the caller must call MarkStale, or the cached
// text and count stay old. UpdateCheckText can do without because it is just rebuilding them.
void TCheckComboBox::SetTick(int i, bool checked) {
  setItemData(i, int(checked ? Qt::Checked : Qt::Unchecked), Qt::CheckStateRole);
}

bool TCheckComboBox::IsChecked(int nIndex) const {
  return nIndex >= 0 && nIndex < count() && itemData(nIndex, Qt::CheckStateRole).toInt() == Qt::Checked;
}

void TCheckComboBox::MarkStale() {
  bCalcText = true;
  update();
}

void TCheckComboBox::SetChecked(int nIndex, bool checked) {
  if (nIndex < 0 || nIndex >= count()) return;
  SetTick(nIndex, checked);
  MarkStale();
  Q_EMIT OnCheckClick();
}

int TCheckComboBox::AddChecked(const QString &value, bool checked) {
  addItem(value);
  const int i = count() - 1;
  // addItem has already run the rowsInserted handler, which gave the item a check state, so the
  // wanted tick has to be set after it.
  SetTick(i, checked);
  MarkStale();
  return i;
}

void TCheckComboBox::CheckAll(bool checked) {
  for (int i = 0; i < count(); ++i) SetTick(i, checked);
  MarkStale();
}

// The old default loses its tick, whoever set it. Zeroing FCheckedCount lets the next
// UpdateCheckText tick the new default if it lies inside the list; the index is stored without a
// range check, so it may be set before the items are added.
void TCheckComboBox::SetDefaultIndex(int Value) {
  if (Value == FDefaultIndex) return;
  if (FDefaultIndex >= 0 && FDefaultIndex < count()) SetTick(FDefaultIndex, false);
  FDefaultIndex = Value;
  FCheckedCount = 0;
  MarkStale();
}

void TCheckComboBox::SetCaption(const QString &Value) {
  if (Value == FFixedText) return;
  FFixedText = Value;
  MarkStale();
}

void TCheckComboBox::SetHintPrefix(const QString &Value) {
  if (Value == FHintPrefix) return;
  FHintPrefix = Value;
  MarkStale();
}

void TCheckComboBox::SetColorFocus(const QColor &Value) {
  FColorFocus = Value;
  update();
}

void TCheckComboBox::SetColorNotFocus(const QColor &Value) {
  FColorNotFocus = Value;
  update();
}

void TCheckComboBox::UpdateCheckText() {
  if (!bCalcText) return;
  // FCheckedCount still holds the count of the previous run or the value a setter left, not a
  // fresh count. When the last ticked item, counted before, is unticked, the next run gives an
  // empty summary and count 0; only a further run, such as the one hidePopup asks for, ticks the
  // default.
  if (FCheckedCount == 0 && FDefaultIndex >= 0 && FDefaultIndex < count()) SetTick(FDefaultIndex, true);
  QStringList shorts, longs;
  for (int i = 0; i < count(); ++i) {
    if (!IsChecked(i)) continue;
    shorts << GetShortString(i);
    longs << GetLongString(i);
  }
  FCheckedCount = int(shorts.size());
  sHint = shorts.join(u',');
  FLongHint = FHintPrefix + longs.join(u',');
  setToolTip(FLongHint);
  // Screen readers hear what the closed box shows.
  setAccessibleDescription(FFixedText.isEmpty() ? sHint : FFixedText);
  bCalcText = false;
}

int TCheckComboBox::CheckedCount() {
  UpdateCheckText();
  return FCheckedCount;
}

QString TCheckComboBox::Summary() {
  UpdateCheckText();
  return sHint;
}

QString TCheckComboBox::DisplayText() {
  UpdateCheckText();
  return FFixedText.isEmpty() ? sHint : FFixedText;
}

QString TCheckComboBox::Hint() {
  UpdateCheckText();
  return FLongHint;
}

TCheckComboBox::TSelected TCheckComboBox::SelectedIndexes() const {
  TSelected s;
  // Bits past the end of the list stay 0, and items from 256 on are left out; SetSelectedIndexes
  // leaves their ticks alone.
  for (int i = 0; i < qMin(count(), 256); ++i) s[size_t(i)] = IsChecked(i);
  return s;
}

void TCheckComboBox::SetSelectedIndexes(const TSelected &Value) {
  if (Value == SelectedIndexes()) return;
  for (int i = 0; i < qMin(count(), 256); ++i) SetTick(i, Value[size_t(i)]);
  MarkStale();
}

// Items 0 and 2 ticked give 1 | 4 = 5. The ticks are read as they are, without UpdateCheckText, so
// a default item not yet ticked is missing.
quint32 TCheckComboBox::Selected() {
  quint32 bits = 0;
  for (int i = 0; i < qMin(count(), 32); ++i)
    if (IsChecked(i)) bits |= quint32(1) << i;
  MarkStale();
  return bits;
}

void TCheckComboBox::SetSelected(quint32 Value) {
  for (int i = 0; i < qMin(count(), 32); ++i) SetTick(i, (Value >> i) & 1u);
  FCheckedCount = 0;
  // Counted over the whole list, not just the 32 items set above, so a tick further down keeps
  // UpdateCheckText from adding the default item.
  for (int i = 0; i < count(); ++i) FCheckedCount += IsChecked(i) ? 1 : 0;
  MarkStale();
}

void TCheckComboBox::Toggle(int i) {
  // The space key passes row -1 when the list has no current entry.
  if (i < 0 || i >= count()) return;
  SetChecked(i, !IsChecked(i));
  view()->update(view()->model()->index(i, 0));
}

void TCheckComboBox::showPopup() {
  QComboBox::showPopup();
  // The box itself has no current index, so this gives the arrow and space keys a row to start
  // from.
  if (count() > 0) view()->setCurrentIndex(model()->index(0, 0));
}

void TCheckComboBox::hidePopup() {
  QComboBox::hidePopup();
  setCurrentIndex(-1);
  bool any = false;
  for (int i = 0; i < count() && !any; ++i) any = IsChecked(i);
  if (!any) MarkStale();
  Q_EMIT CloseUp();
}

bool TCheckComboBox::eventFilter(QObject *watched, QEvent *event) {
  if (watched == view()->viewport()) {
    // The second press of a fast double click arrives as MouseButtonDblClick; it has to toggle as
    // well, or quick clicking would lose tick changes.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
      auto *m = static_cast<QMouseEvent *>(event);
      if (m->button() == Qt::LeftButton) {
        const QModelIndex idx = view()->indexAt(m->position().toPoint());
        if (idx.isValid()) {
          view()->setCurrentIndex(idx);
          Toggle(idx.row());
        }
        return true;
      }
    } else if (event->type() == QEvent::MouseButtonRelease) {
      // The release would pick the item and close the list: the list stays open.
      if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) return true;
    }
  } else if (watched == view() && event->type() == QEvent::KeyPress) {
    auto *k = static_cast<QKeyEvent *>(event);
    if (k->key() == Qt::Key_Space) {
      Toggle(view()->currentIndex().row());
      return true;
    }
  }
  return QComboBox::eventFilter(watched, event);
}

QSize TCheckComboBox::sizeHint() const { return QComboBox::sizeHint(); }

QSize TCheckComboBox::minimumSizeHint() const { return QComboBox::minimumSizeHint(); }

void TCheckComboBox::paintEvent(QPaintEvent *) {
  QStylePainter p(this);
  QStyleOptionComboBox opt;
  initStyleOption(&opt);
  opt.currentText.clear();
  opt.currentIcon = QIcon();
  p.drawComplexControl(QStyle::CC_ComboBox, opt);
  const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
  const bool focused = hasFocus();
  QColor bg, fg;
  if (!isEnabled()) {
    bg = palette().color(QPalette::Disabled, QPalette::Base);
    fg = palette().color(QPalette::Disabled, QPalette::Text);
  } else if (isDark(palette())) {
    // The fixed light colours would leave light text unreadable in the dark look.
    bg = focused ? palette().color(QPalette::Highlight) : palette().color(QPalette::Base);
    fg = focused ? palette().color(QPalette::HighlightedText) : palette().color(QPalette::Text);
  } else {
    // The two settable colours apply only here: a disabled box and the dark look take theirs from
    // the palette.
    bg = focused ? FColorFocus : FColorNotFocus;
    fg = QColor(Qt::black);
  }
  p.fillRect(field, bg);
  p.setPen(fg);
  // DisplayText may run UpdateCheckText right here, so painting can tick the default item and set
  // a new tooltip.
  const QString t = QLatin1Char(' ') + DisplayText();
  p.drawText(field, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
             fontMetrics().elidedText(t, Qt::ElideRight, field.width()));
  if (focused) {
    QStyleOptionFocusRect f;
    f.initFrom(this);
    f.rect = field;
    p.drawPrimitive(QStyle::PE_FrameFocusRect, f);
  }
}
