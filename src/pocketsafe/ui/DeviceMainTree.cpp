// The main window's device list, device panel, folder tree and file list.
#include "DeviceMain.h"

#include "ElidedLabel.h"
#include "GnuGetText.h"
#include "NumberUtils.h"
#include "files/FileTimes.h"
#include "pocketsafe/ContentTypeImages.h"
#include "pocketsafe/DeviceNames.h"
#include "pocketsafe/TimeSlot.h"
#include "pocketsafe/devices/DeviceContent.h"
#include "pocketsafe/devices/PortableDeviceUtils.h"
#include "ui/forms/ShowMessageDlg.h"
#include "ui/look/SvgIconList.h"

#include <QApplication>
#include <QCollator>
#include <QDateTime>
#include <QScopedValueRollback>
#include <QTreeWidgetItemIterator>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QTreeWidget>

#include <algorithm>

namespace pocketsafe {

namespace {

// Where the file list keeps what it sorts by.
constexpr int ObjectRole = Qt::UserRole;
constexpr int TimeRole = Qt::UserRole + 1;
constexpr int SizeRole = Qt::UserRole + 2;
constexpr int NameColumn = 0;
constexpr int DateColumn = 1;
constexpr int SizeColumn = 2;
// The device's power source as the device layer tells it.
constexpr quint32 PowerOnBattery = 0;
// Battery glyphs by level: above 75, 50 and 25 percent, else the lowest.
constexpr quint32 BatteryFull = 75;
constexpr quint32 BatteryHalf = 50;
constexpr quint32 BatteryLow = 25;
constexpr int NoCompColumns = 6;
enum { biBattery25, biBattery50, biBattery75, biBattery100 };
enum { hiDown, hiUp };

// Siblings of the tree in the order a person expects: by name, letters
// regardless of case, numbers by value.
void SortChildren(QTreeWidgetItem *Node, const QCollator &Collator) {
  QList<QTreeWidgetItem *> children = Node->takeChildren();
  std::stable_sort(children.begin(), children.end(), [&Collator](QTreeWidgetItem *A, QTreeWidgetItem *B) {
    return Collator.compare(A->text(0), B->text(0)) < 0;
  });
  Node->addChildren(children);
}

class TWaitCursor {
 public:
  TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
  TWaitCursor(const TWaitCursor &) = delete;
  TWaitCursor &operator=(const TWaitCursor &) = delete;
};

}  // namespace

// ---------------------------------------------------------------------------
// The device list and the device panel

int TMainForm::ReadDeviceList(const QString &Header) {
  imgWarning->hide();
  const int count = Session().ReadDeviceList(Header);
  ShowDeviceList();
  return count;
}

void TMainForm::ShowDeviceList() {
  const QStringList names = Session().DeviceNames();
  {
    const QScopedValueRollback<bool> filling(FFilling, true);
    lbDevices->clear();
    lbDevices->addItems(names);
  }
  // A device that is still connected stays open with its tree; one that has
  // gone takes its tree and files with it.
  TPortableDevice *open = Session().Device();
  int row = -1;
  if (open)
    for (int i = 0; i < Session().Manager().DeviceCount(); ++i)
      if (Session().Manager().DeviceList()[i].DeviceID == open->DeviceID()) row = i;
  if (row >= 0) {
    const QScopedValueRollback<bool> filling(FFilling, true);
    lbDevices->setCurrentRow(row);
  } else {
    ClearDevice();
  }
}

void TMainForm::ClearDevice() {
  const QScopedValueRollback<bool> filling(FFilling, true);
  tvObjects->clear();
  lvFiles->clear();
  laFiles->setText(BvTr("&Files") + QStringLiteral(" (0)"));
  ShowDeviceInfo();
}

void TMainForm::SelectDevice(int Index, bool SelectStorages) {
  {
    const QScopedValueRollback<bool> filling(FFilling, true);
    lbDevices->setCurrentRow(Index);
  }
  TPortableDevice *device = Session().SelectDevice(Index);
  ShowDeviceInfo();
  imgWarning->hide();
  if (!device) {
    ClearDevice();
    if (!Session().LastError().isEmpty()) ErrorDialog(Session().LastError());
    return;
  }
  ReadObjectTree(true);
  if (SelectStorages && tvObjects->topLevelItemCount() > 0) {
    const QScopedValueRollback<bool> filling(FFilling, true);
    QTreeWidgetItem *root = tvObjects->topLevelItem(0);
    for (int i = 0; i < root->childCount(); ++i) root->child(i)->setSelected(true);
  }
  SetEditStatus(esChanged);
}

void TMainForm::ShowDeviceInfo() {
  TPortableDevice *device = Session().Device();
  TDeviceProperties p;
  // One look at the device for the whole panel; a device that has gone shows nothing.
  if (!device || device->Connection().ReadProperties(p) < 0) {
    gbDevice->setTitle(QString());
    for (QLabel *l : {laManu, laType, laPower, laFirmware}) l->clear();
    laDesc->SetFullText(QString());
    imgBattery->hide();
    return;
  }
  const bool battery = p.PowerSource == PowerOnBattery;
  // External power at 0 % is what a device says that tells nothing of its
  // power (a device folder, a phone without a battery reading): no line.
  const bool power = battery || p.PowerLevel > 0;
  gbDevice->setTitle(p.FriendlyName.isEmpty() ? device->DeviceObject()->DisplayName() : p.FriendlyName);
  laManu->setText(p.Manufacturer);
  laType->setText(TPortableDevice::DeviceTypeText(p.DeviceType));
  laDesc->SetFullText(p.Description);
  laPower->setText(power ? TPortableDevice::PowerSourceText(p.PowerSource) + QStringLiteral(" (") +
                               QString::number(p.PowerLevel) + QStringLiteral("%)")
                         : QString());
  laPower->setVisible(power);
  laPowerCaption->setVisible(power);
  laFirmware->setText(p.Firmware);
  imgBattery->setVisible(battery);
  if (battery)
    imgBattery->SetImageIndex(p.PowerLevel > BatteryFull   ? biBattery100
                              : p.PowerLevel > BatteryHalf ? biBattery75
                              : p.PowerLevel > BatteryLow  ? biBattery50
                                                           : biBattery25);
}

// ---------------------------------------------------------------------------
// The folder tree

void TMainForm::ReadObjectTree(bool Rescan) {
  TWaitCursor wait;
  const QScopedValueRollback<bool> filling(FFilling, true);
  tvObjects->clear();
  lvFiles->clear();
  TPortableDevice *device = Session().Device();
  if (!device) return;
  if (Rescan) {
    Session().ScanDevice();
    imgWarning->setVisible(!device->Content()->ErrorObjects().IsEmpty());
  }
  const TPortableDeviceObject *top = device->Content()->DeviceObject();
  if (!top) return;
  auto *root = new QTreeWidgetItem(tvObjects, {ShownDeviceName(top->DisplayName())});
  root->setData(0, ObjectRole, top->Index());
  AddFolderNodes(root, *top);
  root->setExpanded(true);
}

void TMainForm::AddFolderNodes(QTreeWidgetItem *Node, const TPortableDeviceObject &Obj) {
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  collator.setNumericMode(true);
  // Breadth first with a list of its own: a device's folders may nest deeper
  // than a call stack would like.
  QList<QPair<QTreeWidgetItem *, const TPortableDeviceObject *>> pending{{Node, &Obj}};
  while (!pending.isEmpty()) {
    const auto [node, obj] = pending.takeFirst();
    for (int c = 0; c < obj->ChildCount(); ++c) {
      const TPortableDeviceObject *child = obj->GetChild(c);
      if (!child || (child->ObjectType() != otRoot && child->ObjectType() != otFolder)) continue;
      auto *item = new QTreeWidgetItem(node, {ShownDeviceName(child->DisplayName())});
      item->setData(0, ObjectRole, child->Index());
      pending.append({item, child});
    }
    SortChildren(node, collator);
  }
}

QVector<int> TMainForm::SelectedFolders() const {
  QVector<int> folders;
  for (const QTreeWidgetItem *item : tvObjects->selectedItems()) folders += item->data(0, ObjectRole).toInt();
  return folders;
}

QTreeWidgetItem *TMainForm::NodeOfObject(int ObjectIndex) const {
  for (QTreeWidgetItemIterator it(tvObjects); *it; ++it)
    if ((*it)->data(0, ObjectRole).toInt() == ObjectIndex) return *it;
  return nullptr;
}

bool TMainForm::SelectFolderNode(int ObjectIndex) {
  QTreeWidgetItem *node = NodeOfObject(ObjectIndex);
  if (!node) return false;
  for (QTreeWidgetItem *p = node->parent(); p; p = p->parent()) p->setExpanded(true);
  node->setSelected(true);
  if (!tvObjects->currentItem() || !tvObjects->currentItem()->isSelected())
    tvObjects->setCurrentItem(node, 0, QItemSelectionModel::NoUpdate);
  return true;
}

// ---------------------------------------------------------------------------
// The file list

void TMainForm::ShowFolderFiles(int Index) {
  TWaitCursor wait;
  lvFiles->clear();
  TPortableDevice *device = Session().Device();
  const TPortableDeviceObject *obj = device ? device->Content()->GetObject(Index) : nullptr;
  const QLocale locale;
  QList<QTreeWidgetItem *> items;
  for (int c = 0; obj && c < obj->ChildCount(); ++c) {
    const TPortableDeviceObject *file = obj->GetChild(c);
    if (!file || file->ObjectType() != otFile) continue;
    const TDateTime time = file->LastWriteTime();
    const qint64 size = std::max<qint64>(0, file->Size());
    auto *item = new QTreeWidgetItem;
    item->setText(NameColumn, ShownDeviceName(file->DisplayName()));
    item->setText(DateColumn, locale.toString(LocalDateTimeOf(time), QLocale::ShortFormat));
    item->setText(SizeColumn, FormatByteSize(false, false, locale.decimalPoint().at(0), size));
    item->setTextAlignment(SizeColumn, Qt::AlignRight | Qt::AlignVCenter);
    item->setIcon(NameColumn, imlTypes->Icon(ContentTypeImage(file->ContentType())));
    item->setData(NameColumn, ObjectRole, file->Index());
    item->setData(NameColumn, TimeRole, time);
    item->setData(NameColumn, SizeRole, size);
    items += item;
  }
  lvFiles->addTopLevelItems(items);
  laFiles->setText(BvTr("&Files") + QStringLiteral(" (") + QString::number(items.size()) + u')');
  // The order the user chose stays for the next folder.
  ApplyFileSort();
  FitDateAndSizeColumns();
}

void TMainForm::SortFiles(int Column) {
  // The same column again turns the order round; a new one starts by name
  // from A, by date from the oldest, by size from the largest.
  FSortDescending = Column == FSortColumn ? !FSortDescending : Column != NameColumn;
  FSortColumn = Column;
  for (int c = 0; c < lvFiles->columnCount(); ++c) lvFiles->headerItem()->setIcon(c, QIcon());
  lvFiles->headerItem()->setIcon(Column, imlHeader->Icon(FSortDescending ? hiUp : hiDown));
  ApplyFileSort();
}

void TMainForm::ApplyFileSort() {
  if (FSortColumn < 0) return;
  const int column = FSortColumn;
  const bool descending = FSortDescending;
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  const auto less = [&](const QTreeWidgetItem *A, const QTreeWidgetItem *B) {
    int r = 0;
    if (column == DateColumn) {
      // Ascending: the newest first, so that the first click shows the oldest.
      const double a = A->data(NameColumn, TimeRole).toDouble(), b = B->data(NameColumn, TimeRole).toDouble();
      r = a > b ? -1 : a < b ? 1 : 0;
    } else if (column == SizeColumn) {
      const qint64 a = A->data(NameColumn, SizeRole).toLongLong(), b = B->data(NameColumn, SizeRole).toLongLong();
      r = a < b ? -1 : a > b ? 1 : 0;
    } else {
      r = collator.compare(A->text(NameColumn), B->text(NameColumn));
    }
    return descending ? r > 0 : r < 0;
  };
  QList<QTreeWidgetItem *> items;
  while (lvFiles->topLevelItemCount() > 0) items += lvFiles->takeTopLevelItem(0);
  std::stable_sort(items.begin(), items.end(), less);
  lvFiles->addTopLevelItems(items);
}

void TMainForm::FitDateAndSizeColumns() {
  // Dates and sizes are shown whole, however the locale writes them: the
  // view measures them with the margins its style puts around a text.
  QHeaderView *header = lvFiles->header();
  const QAbstractItemView *view = lvFiles;  // the tree's own measure, public only here
  for (const int column : {DateColumn, SizeColumn})
    header->resizeSection(column, std::max({header->sectionSize(column), header->sectionSizeHint(column),
                                            view->sizeHintForColumn(column)}));
}

// ---------------------------------------------------------------------------
// Keys and sizes the controls do not handle themselves

bool TMainForm::eventFilter(QObject *watched, QEvent *event) {
  if (watched == tvObjects && event->type() == QEvent::KeyPress) {
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) {
      if (QTreeWidgetItem *item = tvObjects->currentItem()) ShowFolderFiles(item->data(0, ObjectRole).toInt());
      return true;
    }
  }
  if (NoCompList && watched == NoCompList->viewport() && event->type() == QEvent::Resize) {
    const int width = NoCompList->contentsRect().width() / NoCompColumns;
    NoCompList->setGridSize(QSize(std::max(1, width), NoCompList->fontMetrics().height() + 2));
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace pocketsafe
