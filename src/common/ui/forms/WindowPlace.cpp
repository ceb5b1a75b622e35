#include "WindowPlace.h"

#include "WinUtils.h"

#include <QEvent>
#include <QMargins>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace {

const char *const kPlacerName = "bvWindowPlacer";

// Whether the window manager has put the window on the screen, frame and all:
// it shows a window only after it has framed it.
bool isFramed(const QWidget *Form) {
  const QWindow *w = Form->windowHandle();
  return Form->isVisible() && w && w->isExposed();
}

// The frame as the window manager drew it: QWidget hears of a new frame only
// with the next move or resize, so it may still know none.
QMargins frameOf(const QWidget *Form) {
  const QWindow *w = Form->windowHandle();
  return isFramed(Form) ? w->frameMargins() : QMargins();
}

// Moves the frame's corner to Place, inside the work area of the nearest
// screen, and returns where it went.
QPoint moveFrame(QWidget *Form, const QPoint &Place) {
  const QMargins frame = frameOf(Form);
  int left = Place.x(), top = Place.y();
  FitToWorkArea(left, top, Form->width() + frame.left() + frame.right(),
                Form->height() + frame.top() + frame.bottom());
  if (!isFramed(Form)) {
    // As well as it can: the frame is not known yet.
    Form->move(left, top);
  } else {
    // QWidget::move puts the inside at the corner plus the frame QWidget
    // knows of; the inside belongs at the corner plus the frame there is.
    const QPoint known = Form->geometry().topLeft() - Form->frameGeometry().topLeft();
    Form->move(QPoint(left + frame.left(), top + frame.top()) - known);
  }
  return QPoint(left, top);
}

// Keeps the place a window is to take until the window manager has framed it,
// then moves the window there once more and goes.
class TWindowPlacer : public QObject {
 public:
  TWindowPlacer(QWidget *Form, const QPoint &Place) : QObject(Form), FForm(Form), FPlace(Place) {
    setObjectName(QLatin1String(kPlacerName));
    Form->installEventFilter(this);
    WatchWindow();
  }

  QPoint Place() const { return FPlace; }

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (watched == FForm && event->type() == QEvent::Show) {
      WatchWindow();
    } else if (watched == FWindow && event->type() == QEvent::Expose && !FDone) {
      // After the expose has been handled, so that the frame is read as it is now.
      FDone = true;
      QMetaObject::invokeMethod(this, [this]() { Finish(); }, Qt::QueuedConnection);
    }
    return false;
  }

 private:
  // The native window exists once the form has been shown (or created).
  void WatchWindow() {
    if (FWindow || !FForm->windowHandle()) return;
    FWindow = FForm->windowHandle();
    FWindow->installEventFilter(this);
  }

  void Finish() {
    if (!isFramed(FForm)) {
      FDone = false;  // hidden again before it was framed: the next showing counts
      return;
    }
    moveFrame(FForm, FPlace);
    setObjectName(QString());  // the window's own frame tells its place from now on
    deleteLater();
  }

  QWidget *FForm;
  QPointer<QWindow> FWindow;
  QPoint FPlace;
  bool FDone = false;
};

TWindowPlacer *placerOf(const QWidget *Form) {
  return Form->findChild<TWindowPlacer *>(QLatin1String(kPlacerName), Qt::FindDirectChildrenOnly);
}

}  // namespace

QPoint WindowPlace(const QWidget *Form) {
  if (const TWindowPlacer *p = placerOf(Form)) return p->Place();
  if (!isFramed(Form)) return Form->frameGeometry().topLeft();  // the frame it had when it was shown
  const QMargins frame = frameOf(Form);
  return Form->geometry().topLeft() - QPoint(frame.left(), frame.top());
}

void RestoreWindowPlace(QWidget *Form, const QPoint &Place) {
  delete placerOf(Form);
  const QPoint onScreen = moveFrame(Form, Place);
  if (!isFramed(Form)) new TWindowPlacer(Form, onScreen);
}
