#include "ListSelectDialog.h"

#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

// Selected entries are sky blue on a light list; on a dark one they take the
// look's selection colours, so that they neither glare nor lose their text.
const QColor SkyBlue(166, 202, 240);
constexpr int kLightColour = 128;  // lightness from which a colour counts as light

// What the list's outline takes of its height.
constexpr int kListFrame = 6;
// Below its point the list drops down while at least this many entries fit there.
constexpr int kMinRowsBelow = 8;

QColor TextColorOn(const QColor &fill) { return fill.lightness() >= 128 ? QColor(Qt::black) : QColor(Qt::white); }

class TSelectDelegate : public QStyledItemDelegate {
 public:
  TSelectDelegate(TListSelectDialog *owner) : QStyledItemDelegate(owner), FOwner(owner) {}

  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    s.setHeight(FOwner->ItemHeight());
    return s;
  }

  void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    const QRect r = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    const QColor fill = FOwner->EntryBackground(selected);
    const QColor text = FOwner->EntryText(selected);
    p->save();
    p->fillRect(r, fill);
    p->setPen(text);
    p->setFont(option.font);
    const int dx = r.height() * 18 / 100;
    p->drawText(r.adjusted(dx, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                index.data(Qt::DisplayRole).toString());
    if (option.state & QStyle::State_HasFocus) {
      QPen pen(text, 1, Qt::DotLine);
      p->setPen(pen);
      p->setBrush(Qt::NoBrush);
      p->drawRect(r.adjusted(0, 0, -1, -1));
    }
    p->restore();
  }

 private:
  TListSelectDialog *FOwner;
};

}  // namespace

TListSelectDialog::TListSelectDialog(QWidget *parent) : TBvDialog(parent, DialogsDomain) {
  setObjectName(QStringLiteral("ListSelectDialog"));
  // A pop-up: no border, and a click anywhere else closes it.
  setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
  resize(304, 242);
  lbSelect = new QListWidget(this);
  lbSelect->setObjectName(QStringLiteral("lbSelect"));
  lbSelect->setAccessibleName(Tr("Selection list"));
  lbSelect->setSelectionMode(QAbstractItemView::SingleSelection);
  lbSelect->setUniformItemSizes(true);
  // As wide as the entries, at most as the screen: it never scrolls sideways.
  lbSelect->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  lbSelect->setItemDelegate(new TSelectDelegate(this));
  lbSelect->setSortingEnabled(true);
  // A plain outline in the text colour: the borderless pop-up stays visible
  // against a window of its own colour, in the light and the dark look.
  lbSelect->setFrameStyle(QFrame::Box | QFrame::Plain);
  lbSelect->setLineWidth(1);
  lbSelect->setGeometry(rect());
  connect(lbSelect, &QListWidget::itemClicked, this, [this]() { Choose(); });
  setFocusProxy(lbSelect);
}

void TListSelectDialog::Clear() { lbSelect->clear(); }

void TListSelectDialog::Assign(const QStringList &texts, const QList<int> &values, int index) {
  lbSelect->clear();
  QListWidgetItem *chosen = nullptr;
  for (int i = 0; i < texts.size(); ++i) {
    AddItem(texts.at(i), i < values.size() ? values.at(i) : 0);
    // The caller's index names its own entry, wherever sorting puts it.
    if (i == index) chosen = lbSelect->item(lbSelect->count() - 1);
  }
  if (chosen) lbSelect->setCurrentItem(chosen);
}

void TListSelectDialog::AddList(const QStringList &texts, const QString &prefix) {
  for (const QString &t : texts) AddItem(prefix + t, 0);
}

void TListSelectDialog::Add(const QString &text) { AddItem(text, lbSelect->count()); }

void TListSelectDialog::AddItem(const QString &text, int value) {
  auto *item = new QListWidgetItem(text);
  item->setData(Qt::UserRole, value);
  lbSelect->addItem(item);
}

QString TListSelectDialog::GetItem(int index) const {
  const QListWidgetItem *item = lbSelect->item(index);
  return item ? item->text() : QString();
}

int TListSelectDialog::ItemHeight() const {
  // A larger font than the design's must not clip the entries' texts.
  return std::max(17, lbSelect->fontMetrics().height() + 2);
}

int TListSelectDialog::Count() const { return lbSelect->count(); }

void TListSelectDialog::SetBakColor(const QColor &value) {
  if (value == FBakColor) return;
  FBakColor = value;
  ApplyListColors();
}

void TListSelectDialog::ApplyListColors() {
  // The space below the last entry, and the outline, in the entries' colours.
  QPalette pal = QApplication::palette();
  pal.setColor(QPalette::Base, EntryBackground(false));
  pal.setColor(QPalette::Text, EntryText(false));
  pal.setColor(QPalette::WindowText, EntryText(false));
  lbSelect->setPalette(pal);
  lbSelect->viewport()->update();
}

void TListSelectDialog::SetTipColors(bool value) {
  if (value == FTipColors) return;
  FTipColors = value;
  ApplyListColors();
}

QColor TListSelectDialog::EntryBackground(bool selected) const {
  const QPalette look = QApplication::palette();
  QColor list = FBakColor.isValid() ? FBakColor : look.color(QPalette::Base);
  if (FTipColors) list = look.color(QPalette::ToolTipBase);
  if (!selected) return list;
  return list.lightness() >= kLightColour ? SkyBlue : look.color(QPalette::Highlight);
}

QColor TListSelectDialog::EntryText(bool selected) const {
  const QPalette look = QApplication::palette();
  const QColor fill = EntryBackground(selected);
  if (selected) return fill == SkyBlue ? QColor(Qt::black) : look.color(QPalette::HighlightedText);
  if (FTipColors) return look.color(QPalette::ToolTipText);
  if (FBakColor.isValid()) return TextColorOn(fill);
  return look.color(QPalette::Text);
}

bool TListSelectDialog::Sorted() const { return lbSelect->isSortingEnabled(); }

void TListSelectDialog::SetSorted(bool value) {
  if (value == Sorted()) return;
  lbSelect->setSortingEnabled(value);
}

void TListSelectDialog::ShowList(const QPoint &pos, int height) {
  const int n = lbSelect->count();
  if (n == 0) return;
  QStringList texts;
  for (int i = 0; i < n; ++i) texts << lbSelect->item(i)->text();
  const int w = GetMaxListWidth(texts, lbSelect->font());
  int clientWidth = w + 11 < FWidth ? FWidth : w + 22;
  int clientHeight = height != 0 && height < ItemHeight() * n ? height : ItemHeight() * n + kListFrame;
  // The work area bounds the list: below the point while a useful part fits
  // there, else as high as the area; a longer list scrolls by whole entries.
  if (const QScreen *screen = FormTargetScreen(this, pos)) {
    const QRect area = screen->availableGeometry();
    const int areaHeight = area.height() - WorkAreaMarginTop - WorkAreaMarginBottom;
    const int areaWidth = area.width() - WorkAreaMarginLeft - WorkAreaMarginRight;
    const int below = area.y() + area.height() - WorkAreaMarginBottom - pos.y();
    const int room = below >= kMinRowsBelow * ItemHeight() + kListFrame ? below : areaHeight;
    if (clientHeight > room) {
      const int frame = 2 * lbSelect->frameWidth();
      clientWidth += lbSelect->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, lbSelect);
      clientHeight = std::max(1, (room - frame) / ItemHeight()) * ItemHeight() + frame;
    }
    clientWidth = std::min(clientWidth, areaWidth);
  }
  resize(clientWidth, clientHeight);
  // The look may have changed since the list was filled.
  ApplyListColors();
  SetPosition(pos, false);
  show();
  raise();
  activateWindow();
  lbSelect->setFocus();
  if (lbSelect->currentRow() < 0) lbSelect->setCurrentRow(0, QItemSelectionModel::NoUpdate);
}

void TListSelectDialog::Choose() {
  QListWidgetItem *item = lbSelect->currentItem();
  if (OnSelect && item && item->isSelected()) {
    const int value = item->data(Qt::UserRole).toInt();
    close();
    OnSelect(value);
    return;
  }
  close();
}

bool TListSelectDialog::FormKeyDown(QKeyEvent *event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
    if (QListWidgetItem *item = lbSelect->currentItem()) item->setSelected(true);
    Choose();
    return true;
  }
  return TBvDialog::FormKeyDown(event);
}

void TListSelectDialog::resizeEvent(QResizeEvent *event) {
  TBvDialog::resizeEvent(event);
  lbSelect->setGeometry(rect());
}
