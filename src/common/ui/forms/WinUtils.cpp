/*
 * Positions windows on the right monitor, measures and wraps text, scales sizes and adjusts focus
 * and form size. Form placement always takes the same path: a candidate top-left corner is worked
 * out from the frame size, FitToWorkArea picks the screen nearest to that corner, FitToRect pulls
 * the box inside, and the form is moved there. The one shared state is the registered main form,
 * which the centring and monitor choices read, so SetMainForm has to run before they can use it.
 * Multi-line measuring rests on SplitTextLines and all scaling on MulDivRound.
 */
#include "WinUtils.h"


#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QTextEdit>
#include <QTextLayout>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <cmath>

// ---- main form --------------------------------------------------------------

namespace {
// The guarded pointer turns null when the widget is destroyed, so a main form that has been closed
// and deleted reads as "none" instead of dangling. The function-local static is created on first
// use, whatever the order of other static initialisation.
QPointer<QWidget> &mainFormRef() {
  static QPointer<QWidget> form;
  return form;
}
}  // namespace

void SetMainForm(QWidget *form) { mainFormRef() = form; }

QWidget *MainForm() {
  if (QWidget *w = mainFormRef().data()) return w;
  return nullptr;
}

// ---- placement --------------------------------------------------------------

QScreen *ScreenNearestTo(const QPoint &pt) {
  // Null comes back for a point in a gap between monitors or off the desktop; only then are
  // distances compared.
  if (QScreen *s = QGuiApplication::screenAt(pt)) return s;
  QScreen *best = QGuiApplication::primaryScreen();
  long long bestDist = LLONG_MAX;
  for (QScreen *s : QGuiApplication::screens()) {
    const QRect g = s->geometry();
    // Distance from the point to the screen's rectangle, zero on an axis where the point lies
    // within its span. With a screen covering x 0 to 1919, x = 2000 gives dx = 81. The squared sum
    // is compared without a root, and long long keeps the squares from overflowing.
    const long long dx = pt.x() < g.left() ? g.left() - pt.x() : (pt.x() > g.right() ? pt.x() - g.right() : 0);
    const long long dy = pt.y() < g.top() ? g.top() - pt.y() : (pt.y() > g.bottom() ? pt.y() - g.bottom() : 0);
    const long long d = dx * dx + dy * dy;
    // Strictly less, so of two equally near screens the first in Qt's list wins.
    if (d < bestDist) {
      bestDist = d;
      best = s;
    }
  }
  return best;
}

void FitToRect(const QRect &workArea, int &left, int &top, int width, int height) {
  // QRect::right() is the last pixel inside; the edge the form must not pass is one further.
  const int rightEdge = workArea.x() + workArea.width();
  const int bottomEdge = workArea.y() + workArea.height();
  // Right and bottom are corrected before left and top, so a box too large for the area keeps its
  // top-left corner visible and overhangs on the far side. In an area 1920 wide from x = 0, a box
  // 400 wide at 1700 moves to 1920 - 400 - 20 = 1500; one 1910 wide at 100 first goes to -30 + 0,
  // then is caught by the left test and ends at 20. A box that already fits is not moved, even
  // without a margin.
  if (left + width > rightEdge) left = rightEdge - width - WorkAreaMarginRight;
  if (left < workArea.x()) left = workArea.x() + WorkAreaMarginLeft;
  if (top + height > bottomEdge) top = bottomEdge - height - WorkAreaMarginBottom;
  if (top < workArea.y()) top = workArea.y() + WorkAreaMarginTop;
}

QRect FitRectToWorkArea(const QRect &WorkArea, const QRect &Rect, int Margin) {
  // Right and bottom edges are exclusive here, as on the screen.
  const auto fit = [Margin](int start, int size, int areaStart, int areaSize) {
    int pos = start;
    if (start + size > areaStart + areaSize) pos = areaStart + areaSize - size - Margin;
    // Unlike FitToRect, a box starting exactly on the area's edge is moved in as well: with
    // areaStart 0 and Margin 50, a start of 0 becomes 50.
    if (areaStart >= pos) pos = areaStart + Margin;
    return pos;
  };
  return QRect(fit(Rect.x(), Rect.width(), WorkArea.x(), WorkArea.width()),
               fit(Rect.y(), Rect.height(), WorkArea.y(), WorkArea.height()), Rect.width(), Rect.height());
}

void FitToWorkArea(int &left, int &top, int width, int height) {
  // The corner alone decides the monitor: a form whose corner is on one screen is pulled wholly
  // onto that one, even if most of it lies on the next. Without a screen the position stays as
  // given.
  QScreen *s = ScreenNearestTo(QPoint(left, top));
  if (!s) return;
  FitToRect(s->availableGeometry(), left, top, width, height);
}

namespace {
// Size of the form including its frame (before it is shown the frame is unknown
// and the client size stands for it).
QSize frameSize(const QWidget *form) {
  const QRect fg = form->frameGeometry();
  return fg.isValid() ? fg.size() : form->size();
}

QScreen *monitorFor(TDefaultMonitor monitor, const QWidget *form) {
  QWidget *ref = nullptr;
  switch (monitor) {
    case dmDesktop:
    case dmPrimary:
      return QGuiApplication::primaryScreen();
    case dmMainForm:
      ref = MainForm();
      break;
    case dmActiveForm:
      ref = QApplication::activeWindow();
      // The form being placed may itself be the active window; that says nothing about where it
      // should go, so the main form decides instead.
      if (ref == form) ref = nullptr;
      if (!ref) ref = MainForm();
      break;
  }
  if (ref && ref->screen()) return ref->screen();
  return QGuiApplication::primaryScreen();
}
}  // namespace

// For a top-level window, x(), y() and move() all refer to the frame's corner, which is why the
// size passed along has to include the frame too.
void AdjustFormPosition(QWidget *form) {
  if (!form) return;
  const QSize sz = frameSize(form);
  int left = form->x(), top = form->y();
  FitToWorkArea(left, top, sz.width(), sz.height());
  form->move(left, top);
}

namespace {
// Just the two points (-1,-1) and (-1,0) mean "centre". Something like (-1,200) is an ordinary
// position that keeps the form's current x.
bool isCentredPoint(const QPoint &pos) { return pos.x() == -1 && (pos.y() == 0 || pos.y() == -1); }

// The window a form at (-1,-1) is centred on: the main form, else the active
// window; none when it is hidden or the form itself.
QWidget *centreOwner(const QWidget *form) {
  // The active window is tried only when no main form is registered; a hidden main form gives no
  // owner at all, and the callers then fall back to monitorFor.
  QWidget *owner = MainForm();
  if (!owner) owner = QApplication::activeWindow();
  if (owner == form || (owner && !owner->isVisible())) return nullptr;
  return owner;
}
}  // namespace

QScreen *FormTargetScreen(const QWidget *form, const QPoint &pos, TDefaultMonitor monitor) {
  if (isCentredPoint(pos)) {
    if (pos.y() == -1) {
      if (QWidget *owner = centreOwner(form)) return ScreenNearestTo(owner->frameGeometry().center());
    }
    return monitorFor(monitor, form);
  }
  // A null form is accepted here, and a negative coordinate is then used as it stands because
  // there is no current position to keep.
  const QPoint at(pos.x() >= 0 || !form ? pos.x() : form->x(), pos.y() >= 0 || !form ? pos.y() : form->y());
  return ScreenNearestTo(at);
}

void SetFormPosition(QWidget *form, const QPoint &pos, bool above, TDefaultMonitor monitor) {
  if (!form) return;
  const QSize sz = frameSize(form);
  int left = form->x(), top = form->y();
  if (isCentredPoint(pos)) {
    QRect area;
    QWidget *owner = pos.y() == -1 ? centreOwner(form) : nullptr;
    if (owner) {
      area = owner->frameGeometry();
    } else if (QScreen *s = monitorFor(monitor, form)) {
      // dmDesktop centres on all monitors together, but the final fit still brings the form onto
      // one. With two monitors 1920 wide side by side, an 800-wide form gets left = (3840 - 800) /
      // 2 = 1520, which lies on the first, and is moved to 1920 - 800 - 20 = 1100.
      area = monitor == dmDesktop ? s->virtualGeometry() : s->availableGeometry();
    }
    // With neither an owner nor a screen the area stays invalid and the form keeps its current
    // corner.
    if (area.isValid()) {
      left = area.x() + (area.width() - sz.width()) / 2;
      top = area.y() + (area.height() - sz.height()) / 2;
    }
  } else {
    if (pos.x() >= 0) left = pos.x();
    // With above, pos.y() is where the bottom edge goes: y = 500 and a frame height of 200 give
    // top = 300.
    if (pos.y() >= 0) top = above ? pos.y() - sz.height() : pos.y();
  }
  FitToWorkArea(left, top, sz.width(), sz.height());
  form->move(left, top);
}

QPoint GetCursorPosition() { return QCursor::pos(); }
QPoint GetCursorPoint(const QPoint &offset) { return QCursor::pos() + offset; }

namespace {
// A window without a parent is measured from its frame's corner, whereas mapToGlobal would start
// at the inside of the frame. A null control leaves just the local point, so the functions below
// then return their offset.
QPoint screenPoint(const QWidget *control, const QPoint &local) {
  if (!control) return local;
  if (!control->parentWidget()) return control->pos() + local;
  return control->mapToGlobal(local);
}
}  // namespace

QPoint GetControlTopLeft(const QWidget *control, const QPoint &offset) {
  return screenPoint(control, QPoint(0, 0)) + offset;
}
QPoint GetControlBottomLeft(const QWidget *control, const QPoint &offset) {
  return screenPoint(control, QPoint(0, control ? control->height() : 0)) + offset;
}
QPoint GetControlBottomLeftXY(const QWidget *control, int dx, int dy) {
  return GetControlBottomLeft(control, QPoint(dx, dy));
}
QPoint GetControlTopRight(const QWidget *control, const QPoint &offset) {
  return screenPoint(control, QPoint(control ? control->width() : 0, 0)) + offset;
}
QPoint GetControlBottomRight(const QWidget *control, const QPoint &offset) {
  return screenPoint(control, control ? QPoint(control->width(), control->height()) : QPoint()) + offset;
}

// ---- text measurement -------------------------------------------------------

QStringList SplitTextLines(const QString &text) {
  QStringList lines;
  QString cur;
  for (int i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c == QLatin1Char('\r')) {
      // Skipping the LF makes CR LF one break; otherwise it would yield an extra empty line.
      if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) ++i;
      lines << cur;
      cur.clear();
    } else if (c == QLatin1Char('\n')) {
      lines << cur;
      cur.clear();
    } else {
      cur += c;
    }
  }
  // Added unconditionally: an empty text gives one empty line, and "a\n" gives "a" and "".
  lines << cur;
  return lines;
}

int GetLineCount(const QString &text) { return int(SplitTextLines(text).size()); }

int GetTextWidth(const QString &text, const QFont &font) {
  return QFontMetrics(font).horizontalAdvance(text);
}

int GetMaxTextWidth(const QString &text, const QFontMetrics &metrics) {
  int w = 0;
  for (const QString &line : SplitTextLines(text)) w = std::max(w, metrics.horizontalAdvance(line));
  return w;
}

int GetMaxTextWidthForFont(const QString &text, const QFont &font) {
  return GetMaxTextWidth(text, QFontMetrics(font));
}

int GetMaxListWidth(const QStringList &strings, const QFont &font) {
  const QFontMetrics fm(font);
  int w = 0;
  for (const QString &s : strings) w = std::max(w, fm.horizontalAdvance(s));
  return w;
}

QSize GetTextSize(const QString &text, const QFont &font) {
  const QFontMetrics fm(font);
  // The height of "X" is the font's full line height (ascent + descent).
  return QSize(GetMaxTextWidth(text, fm), fm.height() * GetLineCount(text));
}

QStringList WrapTextLines(const QString &text, const QFont &font, int maxWidth) {
  QStringList out;
  const QFontMetrics fm(font);
  for (const QString &line : SplitTextLines(text)) {
    // A maxWidth of zero or less switches wrapping off. Lines that fit, empty ones included, pass
    // through unchanged, so blank lines survive.
    if (maxWidth <= 0 || fm.horizontalAdvance(line) <= maxWidth) {
      out << line;
      continue;
    }
    QTextLayout layout(line, font);
    QTextOption opt;
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(opt);
    layout.beginLayout();
    for (;;) {
      QTextLine tl = layout.createLine();
      if (!tl.isValid()) break;
      // The width must be set before the next createLine, because it determines how much text this
      // line takes and where the next one starts.
      tl.setLineWidth(maxWidth);
    }
    layout.endLayout();
    for (int i = 0; i < layout.lineCount(); ++i) {
      const QTextLine tl = layout.lineAt(i);
      // The layout holds only positions, so each piece is cut from the source line. The last piece
      // keeps its trailing blanks, as no break follows it.
      QString part = line.mid(tl.textStart(), tl.textLength());
      // The blank at which a line was broken belongs to neither line.
      while (part.endsWith(QLatin1Char(' ')) && i + 1 < layout.lineCount()) part.chop(1);
      out << part;
    }
  }
  return out;
}

// ---- resolution -------------------------------------------------------------

int FormPixelsPerInch(const QWidget *) { return DesignPixelsPerInch; }
int MonitorPixelsPerInch(const QScreen *) { return DesignPixelsPerInch; }

// The product is formed in double, so it can't overflow int. Halves round away from zero: 5 * 3 /
// 2 gives 8, and -5 * 3 / 2 gives -8. A zero denominator yields -1, which callers can't tell from
// a real result of -1.
int MulDivRound(int value, int numerator, int denominator) {
  if (denominator == 0) return -1;
  return int(std::llround(double(value) * double(numerator) / double(denominator)));
}

int ScaleToFormDpi(int value, const QWidget *form) {
  return MulDivRound(value, FormPixelsPerInch(form), DesignPixelsPerInch);
}

QPoint ScalePoint(int x, int y, const QWidget *form) { return QPoint(ScaleToFormDpi(x, form), ScaleToFormDpi(y, form)); }

int ScaleToMonitorDpi(int value, const QScreen *monitor) {
  return MulDivRound(value, MonitorPixelsPerInch(monitor), DesignPixelsPerInch);
}

// The target is always 96 here, so 30 designed at 144 becomes 20. A fromPpi of zero returns -1.
int ScaleFromDpiToForm(int value, int fromPpi, const QWidget *form) {
  return MulDivRound(value, FormPixelsPerInch(form), fromPpi);
}

// A non-positive oldPpi is refused before it can reach the division. A height of 20 going from 96
// to 144 becomes 30; boxes without the property are left alone.
void ScaleComboItemHeights(QWidget *control, int oldPpi, int newPpi) {
  if (!control || oldPpi == newPpi || oldPpi <= 0) return;
  for (QComboBox *cb : control->findChildren<QComboBox *>()) {
    const QVariant v = cb->property("bvItemHeight");
    if (!v.isValid()) continue;
    cb->setProperty("bvItemHeight", MulDivRound(v.toInt(), newPpi, oldPpi));
    cb->update();
  }
}

// ---- accessibility and layout -----------------------------------------------

namespace {
bool isReadOnlyEdit(QWidget *w) {
  if (auto *e = qobject_cast<QLineEdit *>(w)) return e->isReadOnly();
  if (auto *e = qobject_cast<QTextEdit *>(w)) return e->isReadOnly();
  if (auto *e = qobject_cast<QPlainTextEdit *>(w)) return e->isReadOnly();
  if (auto *e = qobject_cast<QAbstractSpinBox *>(w)) return e->isReadOnly();
  return false;
}
}  // namespace

// Editable fields and other widgets keep their focus policy, and so does control itself, since
// findChildren returns only what is below it.
void SetReadOnlyTabStops(QWidget *control, bool value) {
  if (!control) return;
  for (QWidget *w : control->findChildren<QWidget *>()) {
    if (qobject_cast<QLabel *>(w)) {
      w->setFocusPolicy(value ? Qt::StrongFocus : Qt::NoFocus);
    } else if (isReadOnlyEdit(w)) {
      w->setFocusPolicy(value ? Qt::StrongFocus : Qt::ClickFocus);
    }
  }
}

// The button's x counts from its own parent, so the sum is the form's width only for a button
// placed directly on the form, after it has its final position. For x = 200, width 80 and margin
// 10 the form becomes 290 wide.
void AdjustClientWidth(QWidget *form, const QWidget *button, int margin) {
  if (!form || !button) return;
  form->resize(button->x() + button->width() + margin, form->height());
}

void AdjustClientSize(QWidget *form, const QWidget *button, int margin) {
  if (!form || !button) return;
  form->resize(button->x() + button->width() + margin, button->y() + button->height() + margin);
}
