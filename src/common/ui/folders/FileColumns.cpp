#include "FileColumns.h"

#include <QAbstractItemModel>
#include <QEvent>
#include <QHeaderView>
#include <QObject>
#include <QTimer>
#include <QTreeView>

#include <algorithm>

namespace {

// Design widths of the columns in widths of "X"; the name's is its least.
constexpr int kNameMinChars = 10;
constexpr int kColumnChars[] = {0, 12, 15, 17};
constexpr int kColumns = int(std::size(kColumnChars));
const char *const kFitterName = "bvFileColumnFitter";

// Refits the columns of its list when the viewport's width changes or the
// model's rows do (folders are read in the background).
class TColumnFitter : public QObject {
 public:
  explicit TColumnFitter(QTreeView *list) : QObject(list), FList(list) {
    setObjectName(QLatin1String(kFitterName));
    FTimer.setSingleShot(true);
    FTimer.setInterval(0);
    // A list out of sight (the folder chooser without its files) is fitted when it shows.
    connect(&FTimer, &QTimer::timeout, this, [this] {
      if (FList->isVisible()) FitFileColumns(FList);
    });
    list->viewport()->installEventFilter(this);
    Follow(list->model());
  }

  void Follow(QAbstractItemModel *model) {
    if (!model || model == FModel) return;
    FModel = model;
    const auto later = [this] { FTimer.start(); };
    connect(model, &QAbstractItemModel::rowsInserted, this, later);
    connect(model, &QAbstractItemModel::dataChanged, this, later);
    connect(model, &QAbstractItemModel::layoutChanged, this, later);
    connect(model, &QAbstractItemModel::modelReset, this, later);
  }

  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::Resize) {
      Follow(FList->model());
      FitFileColumns(FList);
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QTreeView *FList;
  QAbstractItemModel *FModel = nullptr;
  QTimer FTimer;
};

}  // namespace

void FitFileColumns(QTreeView *List) {
  if (!List || !List->model()) return;
  QHeaderView *header = List->header();
  const int x = std::max(1, List->fontMetrics().horizontalAdvance(QLatin1Char('X')));
  int others = 0;
  for (int c = 1; c < kColumns && c < header->count(); ++c) {
    const int width = std::max({kColumnChars[c] * x, static_cast<const QAbstractItemView *>(List)->sizeHintForColumn(c), header->sectionSizeHint(c)});
    header->resizeSection(c, width);
    others += width;
  }
  header->resizeSection(0, std::max(kNameMinChars * x, List->viewport()->width() - others));
}

void KeepFileColumnsFitted(QTreeView *List) {
  if (!List) return;
  auto *fitter = dynamic_cast<TColumnFitter *>(
      List->findChild<QObject *>(QLatin1String(kFitterName), Qt::FindDirectChildrenOnly));
  if (!fitter) fitter = new TColumnFitter(List);
  fitter->Follow(List->model());
  FitFileColumns(List);
}
