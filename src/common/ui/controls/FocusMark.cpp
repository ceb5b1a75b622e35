#include "FocusMark.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

namespace {

const char *const kMarkerName = "bvFocusMarker";
// Width of the frame (96-dpi pixels).
constexpr int kMarkWidth = 2;

// Draws the frame on the viewport before the view draws itself (an empty list
// draws nothing over it, a text view only its lines), and asks for a new
// drawing when the focus changes; the view draws anew itself when its rows do.
class TFocusMarker : public QObject {
 public:
  explicit TFocusMarker(QAbstractScrollArea *view) : QObject(view), FView(view), FViewport(view->viewport()) {
    setObjectName(QLatin1String(kMarkerName));
    view->installEventFilter(this);
    view->viewport()->installEventFilter(this);
  }

  bool eventFilter(QObject *watched, QEvent *event) override {
    switch (event->type()) {
      case QEvent::FocusIn:
      case QEvent::FocusOut:
        // Later, not now: a view that is being destroyed gives up its focus
        // too, and must not be asked anything then.
        if (watched == FView && FViewport)
          QMetaObject::invokeMethod(FViewport, qOverload<>(&QWidget::update), Qt::QueuedConnection);
        break;
      case QEvent::Paint:
        if (watched == FViewport && FocusMarkShown(FView)) Paint();
        break;
      default:
        break;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  void Paint() {
    QWidget *viewport = FViewport;
    QPainter p(viewport);
    QPen pen(FView->palette().color(QPalette::Highlight), kMarkWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const qreal inset = kMarkWidth / 2.0;
    p.drawRect(QRectF(viewport->rect()).adjusted(inset, inset, -inset, -inset));
  }

  QAbstractScrollArea *FView;
  QPointer<QWidget> FViewport;
};

// Marks the views of each window as it is shown.
class TWindowMarker : public QObject {
 public:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
      auto *widget = static_cast<QWidget *>(watched);
      if (widget->isWindow()) ShowFocusMarks(widget);
    }
    return false;
  }
};

QPointer<TWindowMarker> &WindowMarker() {
  static QPointer<TWindowMarker> marker;
  return marker;
}

}  // namespace

bool FocusMarkShown(const QAbstractScrollArea *View) {
  if (!View || !View->hasFocus()) return false;
  if (const auto *items = qobject_cast<const QAbstractItemView *>(View)) {
    const QAbstractItemModel *model = items->model();
    return !model || model->rowCount(items->rootIndex()) == 0;
  }
  // A text view shows a caret where the keyboard may move through it.
  const auto caretless = [](bool readOnly, Qt::TextInteractionFlags flags) {
    return readOnly && !(flags & Qt::TextSelectableByKeyboard);
  };
  if (const auto *plain = qobject_cast<const QPlainTextEdit *>(View))
    return caretless(plain->isReadOnly(), plain->textInteractionFlags());
  if (const auto *rich = qobject_cast<const QTextEdit *>(View))
    return caretless(rich->isReadOnly(), rich->textInteractionFlags());
  return false;
}

void ShowFocusMark(QAbstractScrollArea *View) {
  if (!View || View->findChild<QObject *>(QLatin1String(kMarkerName), Qt::FindDirectChildrenOnly)) return;
  new TFocusMarker(View);
}

void ShowFocusMarks(QWidget *Parent) {
  if (!Parent) return;
  for (QAbstractScrollArea *view : Parent->findChildren<QAbstractScrollArea *>())
    if (qobject_cast<QAbstractItemView *>(view) || qobject_cast<QPlainTextEdit *>(view) ||
        qobject_cast<QTextEdit *>(view))
      ShowFocusMark(view);
}

void ShowFocusMarksInEveryWindow(bool On) {
  QPointer<TWindowMarker> &marker = WindowMarker();
  if (On && !marker && QCoreApplication::instance()) {
    marker = new TWindowMarker;
    marker->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(marker);
  } else if (!On && marker) {
    delete marker;
  }
}
