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

#include <iconv.h>

#include <algorithm>
#include <climits>
#include <cmath>

// ---- main form --------------------------------------------------------------

namespace {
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
  if (QScreen *s = QGuiApplication::screenAt(pt)) return s;
  QScreen *best = QGuiApplication::primaryScreen();
  long long bestDist = LLONG_MAX;
  for (QScreen *s : QGuiApplication::screens()) {
    const QRect g = s->geometry();
    const long long dx = pt.x() < g.left() ? g.left() - pt.x() : (pt.x() > g.right() ? pt.x() - g.right() : 0);
    const long long dy = pt.y() < g.top() ? g.top() - pt.y() : (pt.y() > g.bottom() ? pt.y() - g.bottom() : 0);
    const long long d = dx * dx + dy * dy;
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
  if (left + width > rightEdge) left = rightEdge - width - WorkAreaMarginRight;
  if (left < workArea.x()) left = workArea.x() + WorkAreaMarginLeft;
  if (top + height > bottomEdge) top = bottomEdge - height - WorkAreaMarginBottom;
  if (top < workArea.y()) top = workArea.y() + WorkAreaMarginTop;
}

void FitToWorkArea(int &left, int &top, int width, int height) {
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
      if (ref == form) ref = nullptr;
      if (!ref) ref = MainForm();
      break;
  }
  if (ref && ref->screen()) return ref->screen();
  return QGuiApplication::primaryScreen();
}
}  // namespace

void AdjustFormPosition(QWidget *form) {
  if (!form) return;
  const QSize sz = frameSize(form);
  int left = form->x(), top = form->y();
  FitToWorkArea(left, top, sz.width(), sz.height());
  form->move(left, top);
}

namespace {
bool isCentredPoint(const QPoint &pos) { return pos.x() == -1 && (pos.y() == 0 || pos.y() == -1); }

// The window a form at (-1,-1) is centred on: the main form, else the active
// window; none when it is hidden or the form itself.
QWidget *centreOwner(const QWidget *form) {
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
      area = monitor == dmDesktop ? s->virtualGeometry() : s->availableGeometry();
    }
    if (area.isValid()) {
      left = area.x() + (area.width() - sz.width()) / 2;
      top = area.y() + (area.height() - sz.height()) / 2;
    }
  } else {
    if (pos.x() >= 0) left = pos.x();
    if (pos.y() >= 0) top = above ? pos.y() - sz.height() : pos.y();
  }
  FitToWorkArea(left, top, sz.width(), sz.height());
  form->move(left, top);
}

QPoint GetCursorPosition() { return QCursor::pos(); }
QPoint GetCursorPoint(const QPoint &offset) { return QCursor::pos() + offset; }

namespace {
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
      tl.setLineWidth(maxWidth);
    }
    layout.endLayout();
    for (int i = 0; i < layout.lineCount(); ++i) {
      const QTextLine tl = layout.lineAt(i);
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

int ScaleFromDpiToForm(int value, int fromPpi, const QWidget *form) {
  return MulDivRound(value, FormPixelsPerInch(form), fromPpi);
}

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

void AdjustClientWidth(QWidget *form, const QWidget *button, int margin) {
  if (!form || !button) return;
  form->resize(button->x() + button->width() + margin, form->height());
}

void AdjustClientSize(QWidget *form, const QWidget *button, int margin) {
  if (!form || !button) return;
  form->resize(button->x() + button->width() + margin, button->y() + button->height() + margin);
}

// ---- code pages -------------------------------------------------------------

namespace {
struct CodePageDef {
  unsigned cp;
  const char *name;
  const char *charset;
};

const CodePageDef kCodePages[] = {
    {437, "OEM - United States", "CP437"},
    {737, "OEM - Greek 437G", "CP737"},
    {775, "OEM - Baltic", "CP775"},
    {850, "OEM - Multilingual Latin I", "CP850"},
    {852, "OEM - Latin II", "CP852"},
    {855, "OEM - Cyrillic", "CP855"},
    {857, "OEM - Turkish", "CP857"},
    {858, "OEM - Multilingual Latin I + Euro", "CP858"},
    {860, "OEM - Portuguese", "CP860"},
    {861, "OEM - Icelandic", "CP861"},
    {862, "OEM - Hebrew", "CP862"},
    {863, "OEM - Canadian French", "CP863"},
    {864, "OEM - Arabic", "CP864"},
    {865, "OEM - Nordic", "CP865"},
    {866, "OEM - Russian", "CP866"},
    {869, "OEM - Modern Greek", "CP869"},
    {874, "ANSI/OEM - Thai", "CP874"},
    {932, "ANSI/OEM - Japanese Shift-JIS", "CP932"},
    {936, "ANSI/OEM - Simplified Chinese GBK", "CP936"},
    {949, "ANSI/OEM - Korean", "CP949"},
    {950, "ANSI/OEM - Traditional Chinese Big5", "CP950"},
    {1200, "Unicode UTF-16, little endian", "UTF-16LE"},
    {1201, "Unicode UTF-16, big endian", "UTF-16BE"},
    {1250, "ANSI - Central Europe", "CP1250"},
    {1251, "ANSI - Cyrillic", "CP1251"},
    {1252, "ANSI - Latin I", "CP1252"},
    {1253, "ANSI - Greek", "CP1253"},
    {1254, "ANSI - Turkish", "CP1254"},
    {1255, "ANSI - Hebrew", "CP1255"},
    {1256, "ANSI - Arabic", "CP1256"},
    {1257, "ANSI - Baltic", "CP1257"},
    {1258, "ANSI/OEM - Viet Nam", "CP1258"},
    {10000, "MAC - Roman", "MACINTOSH"},
    {20127, "US-ASCII", "ASCII"},
    {20866, "Russian - KOI8-R", "KOI8-R"},
    {21866, "Ukrainian - KOI8-U", "KOI8-U"},
    {28591, "ISO 8859-1 Latin I", "ISO-8859-1"},
    {28592, "ISO 8859-2 Central Europe", "ISO-8859-2"},
    {28593, "ISO 8859-3 Latin 3", "ISO-8859-3"},
    {28594, "ISO 8859-4 Baltic", "ISO-8859-4"},
    {28595, "ISO 8859-5 Cyrillic", "ISO-8859-5"},
    {28596, "ISO 8859-6 Arabic", "ISO-8859-6"},
    {28597, "ISO 8859-7 Greek", "ISO-8859-7"},
    {28598, "ISO 8859-8 Hebrew: Visual Ordering", "ISO-8859-8"},
    {28599, "ISO 8859-9 Latin 5", "ISO-8859-9"},
    {28603, "ISO 8859-13 Latin 7", "ISO-8859-13"},
    {28605, "ISO 8859-15 Latin 9", "ISO-8859-15"},
    {50220, "ISO-2022 Japanese", "ISO-2022-JP"},
    {51932, "EUC - Japanese", "EUC-JP"},
    {51949, "EUC - Korean", "EUC-KR"},
    {54936, "GB18030 Simplified Chinese", "GB18030"},
    {65000, "UTF-7", "UTF-7"},
    {65001, "UTF-8", "UTF-8"},
};

bool charsetAvailable(const char *charset) {
  iconv_t cd = iconv_open("UTF-8", charset);
  if (cd == iconv_t(-1)) return false;
  iconv_close(cd);
  return true;
}
}  // namespace

QString CodePageToCharsetName(unsigned codePage) {
  for (const CodePageDef &d : kCodePages)
    if (d.cp == codePage) return QString::fromLatin1(d.charset);
  return QString();
}

bool GetCodePageList(TCodePageList &list, const QString &firstEntry) {
  TCodePageList items;
  for (const CodePageDef &d : kCodePages) {
    if (!charsetAvailable(d.charset)) continue;
    items.append({QStringLiteral("%1 - (%2)").arg(QString::fromLatin1(d.name)).arg(d.cp), d.cp});
  }
  if (items.isEmpty()) return false;
  std::stable_sort(items.begin(), items.end(), [](const TCodePageItem &a, const TCodePageItem &b) {
    return a.Text.compare(b.Text, Qt::CaseInsensitive) < 0;
  });
  // First by its place, not by a leading blank that would indent it.
  if (!firstEntry.isEmpty()) items.prepend({firstEntry, 0});
  list = items;
  return true;
}
