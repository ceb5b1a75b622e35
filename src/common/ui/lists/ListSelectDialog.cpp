#include "ListSelectDialog.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

// Selected entries are sky blue, whatever the look.
const QColor SkyBlue(166, 202, 240);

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
    QColor fill = FOwner->BakColor();
    QColor text;
    if (selected) {
      fill = SkyBlue;
      text = Qt::black;
    } else if (fill.isValid()) {
      text = TextColorOn(fill);
    } else {
      fill = option.palette.color(QPalette::Base);
      text = option.palette.color(QPalette::Text);
    }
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
  QPalette pal = lbSelect->palette();
  pal.setColor(QPalette::Base, value.isValid() ? value : palette().color(QPalette::Base));
  lbSelect->setPalette(pal);
  lbSelect->viewport()->update();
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
  const int clientWidth = w + 11 < FWidth ? FWidth : w + 22;
  const int clientHeight = height != 0 && height < ItemHeight() * n ? height : ItemHeight() * n + 6;
  resize(clientWidth, clientHeight);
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
