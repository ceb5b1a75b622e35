/*
 * Draws two animated progress widgets whose motion is split between a timer and the paint code.
 * Tick only adds the increment to a shared position and asks for a repaint; wrapping that
 * position, or turning the block round, happens during painting, against the size the widget has
 * then. The status decides whether the timer runs, and a change of the bar's style resets the
 * animation along with it. The first bar constructed also installs the factory through which
 * screen readers reach the bar's value.
 */
#include "NewProgressBar.h"

#include "GnuGetText.h"

#include <QAccessibleWidget>
#include <QPainter>
#include <QPolygon>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// Distance of two colours in RGB space: below 50 a bar cannot be told from
// its background.
int ColorDistance(const QColor &a, const QColor &b) {
  const double dr = a.red() - b.red(), dg = a.green() - b.green(), db = a.blue() - b.blue();
  return int(std::lround(std::sqrt(dr * dr + dg * dg + db * db)));
}

// What a screen reader learns about a bar: that it is a progress bar and, in
// the style that shows a position, its value within its range.
class TProgressBarAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit TProgressBarAccessible(TNewProgressBar *bar) : QAccessibleWidget(bar, QAccessible::ProgressBar) {}
  void *interface_cast(QAccessible::InterfaceType t) override {
    // The cast moves the pointer to the second base class before it turns into void*; a plain this
    // would hand the caller the wrong subobject.
    if (t == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface *>(this);
    return QAccessibleWidget::interface_cast(t);
  }
  QVariant currentValue() const override { return positioned() ? bar()->Position() : QVariant(); }
  void setCurrentValue(const QVariant &) override {}  // shown, not edited
  QVariant maximumValue() const override { return positioned() ? bar()->Max() : QVariant(); }
  QVariant minimumValue() const override { return positioned() ? bar()->Min() : QVariant(); }
  QVariant minimumStepSize() const override { return 0; }

 private:
  TNewProgressBar *bar() const { return static_cast<TNewProgressBar *>(widget()); }
  bool positioned() const { return bar()->Style() == npsNormal; }
};

// Qt asks with the object's class name and then with those of its base classes, so a subclass of
// the bar gets this interface too. Returning nullptr lets Qt go on to other factories.
QAccessibleInterface *ProgressBarAccessibleFactory(const QString &className, QObject *object) {
  if (className == QLatin1String("TNewProgressBar") && object && object->isWidgetType())
    return new TProgressBarAccessible(static_cast<TNewProgressBar *>(object));
  return nullptr;
}

}  // namespace

// ---- TCustomProgress --------------------------------------------------------

TCustomProgress::TCustomProgress(QWidget *parent) : QWidget(parent) {
  FProgressTimer = new QTimer(this);
  FProgressTimer->setInterval(FProgressInterval);
  connect(FProgressTimer, &QTimer::timeout, this, &TCustomProgress::Tick);
  resize(150, 14);
  // A progress control is read, not operated: it never takes the focus.
  setFocusPolicy(Qt::NoFocus);
}

TCustomProgress::~TCustomProgress() = default;

void TCustomProgress::SetStatus(TProgressStatus value) {
  // Pause leaves the status alone, so setting psOn on a paused control that is already psOn
  // returns here with the timer still stopped; Pause(false) resumes it.
  if (value == FProgressStatus) return;
  FProgressStatus = value;
  if (value == psOn)
    FProgressTimer->start();
  else
    FProgressTimer->stop();
  if (value == psNudge) NudgeCounter = 0;
  update();
}

void TCustomProgress::Pause(bool paused) {
  if (paused)
    FProgressTimer->stop();
  else
    FProgressTimer->start();
}

void TCustomProgress::Nudge() {
  if (FProgressStatus != psNudge) return;
  ++NudgeCounter;
  // With the default interval of 10, ten calls only count and the eleventh steps.
  if (NudgeCounter > FProgressInterval) {
    Tick();
    NudgeCounter = 0;
  }
}

void TCustomProgress::SetInterval(int value) {
  if (value == FProgressInterval) return;
  // Kept as given, not raised to 1, because Nudge counts against it: with 0, every call in psNudge
  // makes a step.
  FProgressInterval = value;
  // A timer of 0 ms (or less) would step on every pass of the event loop.
  FProgressTimer->setInterval(std::max(1, value));
}

void TCustomProgress::SetForeColor(const QColor &value) {
  FProgressForeColor = value;
  update();
}

void TCustomProgress::SetBackColor(const QColor &value) {
  FProgressBackColor = value;
  update();
}

bool TCustomProgress::TimerActive() const { return FProgressTimer->isActive(); }

void TCustomProgress::Tick() {
  FProgressCurrent += FIncr;
  // The callback runs before the signal, and both see the new position before any paint has
  // wrapped it.
  if (OnIncrement) OnIncrement();
  Q_EMIT Incremented();
  update();
}

void TCustomProgress::paintEvent(QPaintEvent *) {
  const int w = width(), h = height();
  if (h <= 0 || w <= 0) return;  // the stripes step by the height
  // Stripes and gaps are each one height wide, so the pattern repeats every two heights: at height
  // 14, position 28 looks the same as 0 and the reset does not show.
  if (FProgressCurrent >= 2 * h) FProgressCurrent = 0;
  QPainter p(this);
  p.fillRect(rect(), FProgressBackColor);
  p.setPen(Qt::NoPen);
  p.setBrush(FProgressForeColor);
  for (int k = 0; k <= w + h; k += 2 * h) {
    const int x = k + FProgressCurrent;
    p.drawPolygon(QPolygon({QPoint(x - h, 1), QPoint(x, 1), QPoint(x - h, h - 1), QPoint(x - 2 * h, h - 1)}));
  }
}

// ---- TNewProgressBar --------------------------------------------------------

TNewProgressBar::TNewProgressBar(QWidget *parent) : TCustomProgress(parent) {
  // Before anything asks for the bar's accessible interface (naming it does).
  static const bool factoryInstalled = [] {
    QAccessible::installFactory(ProgressBarAccessibleFactory);
    return true;
  }();
  Q_UNUSED(factoryInstalled);
  setObjectName(QStringLiteral("NewProgressBar"));
  resize(151, 11);
  FProgressForeColor = QColor(0, 112, 160);
  FProgressBackColor = QColor();  // the button face
  setAccessibleName(BvTrD(DialogsDomain, "Progress"));
  Reset();
}

void TNewProgressBar::SetBarWidth(int value) {
  if (value == FBarWidth) return;
  FBarWidth = value;
  update();
}

void TNewProgressBar::SetBorder(int value) {
  if (value == FBorder) return;
  FBorder = value;
  update();
}

void TNewProgressBar::SetFlat(bool value) {
  if (value == FFlat) return;
  FFlat = value;
  update();
}

void TNewProgressBar::SetTransparent(bool value) {
  if (value == FTrans) return;
  FTrans = value;
  update();
}

void TNewProgressBar::SetPosition(int value) {
  if (value == FPos) return;
  // Stored without a range check: CalcBarRect limits what is drawn, while the accessible value
  // reports the number as set.
  FPos = value;
  update();
  if (QAccessible::isActive()) {
    QAccessibleValueChangeEvent ev(this, value);
    QAccessible::updateAccessibility(&ev);
  }
}

void TNewProgressBar::SetMin(int value) {
  if (value == FMin) return;
  FMin = value;
  update();
}

void TNewProgressBar::SetMax(int value) {
  if (value == FMax) return;
  FMax = value;
  update();
}

void TNewProgressBar::SetStyle(TNewProgressBarStyle value) {
  if (value == FStyle) return;
  FStyle = value;
  // Going to npsNormal sets the position to 0, so choose the style before setting a position.
  Reset();
}

void TNewProgressBar::SetBackRole(QPalette::ColorRole role) {
  FBackRole = role;
  update();
}

void TNewProgressBar::Reset() {
  switch (FStyle) {
    case npsNormal:
      FPos = 0;
      SetStatus(psOff);
      break;
    case npsReverse:
      // SetStatus does nothing when the timer status is already psOn, so the position is rewound
      // separately below.
      SetStatus(psOn);
      FProgressCurrent = 0;
      FBarFwd = true;
      break;
    case npsContinuous:
      SetStatus(psOn);
      FProgressCurrent = FBarWidth / 10;
      break;
  }
  update();
}

int TNewProgressBar::Inset() const {
  const int h = height();
  int a = 1 + FBorder;
  // A border too thick for the height is cut back so that some bar remains: height 11 with border
  // 9 gives 10, more than 5, and becomes 4, leaving 3 rows.
  if (a > h / 2) a = std::max(0, h / 2 - 1);
  return a;
}

QRect TNewProgressBar::CalcBarRect() {
  const int w = width(), h = height(), a = Inset();
  const auto span = [&](int left, int right) {
    return right > left && h - 2 * a > 0 ? QRect(left, a, right - left, h - 2 * a) : QRect();
  };
  switch (FStyle) {
    case npsNormal: {
      // With Min = Max there is no fraction to show: no bar at all.
      if (FMax == FMin) return QRect();
      const int full = w - 2 * a;
      // Doubles keep the differences from overflowing int. At width 151 and inset 2, position 50
      // of 0 to 100 gives 0.5 * 147 = 73.5, rounded to 74 pixels; positions outside the range end
      // as an empty or a full bar.
      const double frac = (double(FPos) - FMin) / (double(FMax) - FMin);
      const int bar = int(std::clamp<double>(std::llround(frac * full), 0, std::max(0, full)));
      return span(a, a + bar);
    }
    case npsReverse: {
      // The position counts the distance from the edge the block set out from. At width 151 and
      // block width 50 it turns at 99 and counts up from 0 again, now measured from the right.
      if (FProgressCurrent >= w - FBarWidth - 2) {
        FProgressCurrent = 0;
        FBarFwd = !FBarFwd;
      }
      const int left = FBarFwd ? a + FProgressCurrent : w - FBarWidth - a - FProgressCurrent;
      return span(left, left + FBarWidth);
    }
    case npsContinuous: {
      const int d = FBarWidth / 10;
      // The position is the block's leading edge. At width 151 and block width 50 it runs from 5
      // up to 196, so the block grows in at the left and shrinks away at the right before starting
      // over.
      if (FProgressCurrent >= w + FBarWidth - d) FProgressCurrent = d;
      const int left = FProgressCurrent - FBarWidth >= 2 ? FProgressCurrent - FBarWidth : a;
      const int right = std::min(FProgressCurrent, w - a);
      return span(left, right);
    }
  }
  return QRect();
}

QColor TNewProgressBar::PaintBackColor() const {
  return FProgressBackColor.isValid() ? FProgressBackColor : palette().color(FBackRole);
}

QColor TNewProgressBar::PaintBarColor() const {
  const QColor bar = FProgressForeColor.isValid() ? FProgressForeColor : palette().color(QPalette::Highlight);
  // A bar too close to its background (a dark look) takes the look's own colour.
  if (ColorDistance(PaintBackColor(), bar) < 50) return palette().color(QPalette::Highlight);
  return bar;
}

void TNewProgressBar::paintEvent(QPaintEvent *) {
  const int w = width(), h = height();
  QPainter p(this);
  p.setPen(QPen(palette().color(QPalette::Dark), 1));
  p.setBrush(FTrans ? palette().color(QPalette::Window) : PaintBackColor());
  p.drawRect(QRect(0, 0, w - 1, h - 1));
  if (!FFlat) {
    p.setPen(QPen(palette().color(QPalette::Light), 1));
    p.drawPolyline(QPolygon({QPoint(w - 1, 0), QPoint(w - 1, h - 1), QPoint(0, h - 1)}));
  }
  // Called once per paint because it may wrap the position or flip the direction. The block can be
  // wider than the widget, hence the clipping below.
  const QRect bar = CalcBarRect();
  if (!bar.isEmpty()) p.fillRect(bar.intersected(QRect(0, 0, w, h)), PaintBarColor());
}
