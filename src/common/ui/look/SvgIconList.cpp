/*
 * Turns SVG bytes into pixmaps at the device pixel ratio asked for, and swaps the plain icon ink
 * for a lighter one when the palette's button colour is dark. A list parses each drawing once when
 * it is added or replaced, keeps the renderer beside the bytes, and makes the recoloured one on
 * first use. Drawing runs from Draw through Pixmap and RendererFor to renderPixmap. Icons handed
 * out as QIcon carry their own copy of the bytes and pick the ink at paint time. The image widget
 * borrows a list and repaints on its Changed signal.
 */
#include "SvgIconList.h"


#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

namespace {

// Null stands for "no picture" throughout: empty bytes and SVG that does not parse both end here.
std::shared_ptr<QSvgRenderer> makeRenderer(const QByteArray &svg) {
  if (svg.isEmpty()) return nullptr;
  auto r = std::make_shared<QSvgRenderer>(svg);
  if (!r->isValid()) return nullptr;
  return r;
}

// The line colour of the plain icon set: a dark grey that nearly vanishes on
// the dark look's buttons, so there it is drawn in a light grey instead.
constexpr char kPlainInk[] = "#4b5563";
constexpr char kPlainInkOnDark[] = "#c3c9d1";

// Asks the palette on every call, so a switched look counts from the next drawing on.
bool darkLook() { return QGuiApplication::palette().color(QPalette::Button).lightness() < 128; }

// How much of a disabled glyph shows.
constexpr qreal kDisabledOpacity = 0.35;

QPixmap renderPixmap(QSvgRenderer *renderer, const QSize &size, qreal dpr, bool enabled) {
  if (!renderer || size.isEmpty()) return QPixmap();
  if (dpr <= 0) dpr = 1.0;
  // Rounding up keeps fractional ratios from cutting the edge: 25 logical pixels at 1.25 are
  // 31.25, so the pixmap gets 32.
  QPixmap pm(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr)));
  pm.fill(Qt::transparent);
  {
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    if (!enabled) p.setOpacity(kDisabledOpacity);
    renderer->render(&p, QRectF(0, 0, pm.width(), pm.height()));
  }
  // Set after painting: with the ratio already in place the painter would count in logical pixels,
  // and the rectangle above, given in device pixels, would overshoot the pixmap.
  pm.setDevicePixelRatio(dpr);
  return pm;
}

// An icon of a list's artwork that is drawn when it is shown, not when it is
// made: a menu or a list built before the look switched still shows it in the
// inks of the look it appears in.
class TSvgIconEngine : public QIconEngine {
 public:
  explicit TSvgIconEngine(QByteArray svg) : FSvg(std::move(svg)) {}

  QIconEngine *clone() const override { return new TSvgIconEngine(FSvg); }
  QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }

  QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
    return scaledPixmap(size, mode, state, 1.0);
  }
  QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State, qreal scale) override {
    // The size is in device pixels; the pixmap keeps the scale as its ratio.
    const QSize logical = scale > 0 ? size / scale : size;
    return renderPixmap(Renderer(), logical, scale, mode != QIcon::Disabled);
  }
  void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override {
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    painter->drawPixmap(rect, scaledPixmap(rect.size() * dpr, mode, state, dpr));
  }

 private:
  // Keeps one renderer per ink. Artwork without the plain ink uses FLight in both looks. The
  // replacement works on a copy, so FSvg can still serve the other look.
  QSvgRenderer *Renderer() {
    const bool dark = darkLook() && FSvg.contains(kPlainInk);
    std::shared_ptr<QSvgRenderer> &r = dark ? FDark : FLight;
    if (!r) {
      QByteArray svg = FSvg;
      r = makeRenderer(dark ? svg.replace(kPlainInk, kPlainInkOnDark) : svg);
    }
    return r.get();
  }
  QByteArray FSvg;
  std::shared_ptr<QSvgRenderer> FLight, FDark;
};

}  // namespace

QByteArray BuiltinIconSvg(const QString &name) {
  // The plain set's drawing, built into the program: a window shows the same
  // pictures with the icon style "none" as with "plain".
  QFile f(QStringLiteral(":/builtin-icons/") + name.toLower() + QStringLiteral(".svg"));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList BuiltinIconNames() {
  QStringList names;
  for (const QString &file : QDir(QStringLiteral(":/builtin-icons")).entryList({QStringLiteral("*.svg")}))
    names << file.chopped(4).toLower();
  names.sort();
  return names;
}

TSvgIconList::TSvgIconList(QObject *parent, int size) : QObject(parent), FWidth(size), FHeight(size) {}

TSvgIconList::~TSvgIconList() = default;

void TSvgIconList::SetSize(int width, int height) {
  if (width == FWidth && height == FHeight) return;
  FWidth = width;
  FHeight = height;
  Q_EMIT Changed();
}

int TSvgIconList::Add(const QString &name) { return Add(name, BuiltinIconSvg(name)); }

int TSvgIconList::Add(const QString &name, const QByteArray &svg) {
  // Appended even when the artwork is missing or invalid, so that indexes follow the order of the
  // Add calls; such an item simply draws nothing.
  FItems.append({name, svg, makeRenderer(svg), nullptr});
  Q_EMIT Changed();
  return int(FItems.size()) - 1;
}

void TSvgIconList::AddNames(const QStringList &names) {
  for (const QString &n : names) Add(n);
}

QString TSvgIconList::Name(int index) const {
  return index >= 0 && index < FItems.size() ? FItems.at(index).Name : QString();
}

int TSvgIconList::IndexOf(const QString &name) const {
  for (int i = 0; i < FItems.size(); ++i)
    if (FItems.at(i).Name.compare(name, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

QByteArray TSvgIconList::Svg(int index) const {
  return index >= 0 && index < FItems.size() ? FItems.at(index).Svg : QByteArray();
}

bool TSvgIconList::SetSvg(int index, const QByteArray &svg) {
  if (index < 0 || index >= FItems.size()) return false;
  // Parsed before the item is touched, so a refusal changes nothing.
  auto r = makeRenderer(svg);
  if (!r) return false;
  FItems[index].Svg = svg;
  FItems[index].Renderer = std::move(r);
  // Without this the dark look would go on showing the former picture.
  FItems[index].DarkRenderer.reset();
  Q_EMIT Changed();
  return true;
}

// The index must be valid; the callers check it. The item owns the returned renderer, and
// replacing its artwork ends that ownership.
QSvgRenderer *TSvgIconList::RendererFor(int index) const {
  const Item &item = FItems.at(index);
  if (!darkLook() || !item.Svg.contains(kPlainInk)) return item.Renderer.get();
  if (!item.DarkRenderer) {
    QByteArray svg = item.Svg;
    item.DarkRenderer = makeRenderer(svg.replace(kPlainInk, kPlainInkOnDark));
    // If the recoloured copy does not parse, the plain renderer is stored in its place, which also
    // spares further attempts.
    if (!item.DarkRenderer) item.DarkRenderer = item.Renderer;
  }
  return item.DarkRenderer.get();
}

QPixmap TSvgIconList::Pixmap(int index, qreal dpr, bool enabled) const {
  if (index < 0 || index >= FItems.size() || !FItems.at(index).Renderer) return QPixmap();
  return renderPixmap(RendererFor(index), QSize(FWidth, FHeight), dpr, enabled);
}

void TSvgIconList::Draw(QPainter &painter, const QPoint &pos, int index, bool enabled) const {
  if (index < 0 || index >= FItems.size() || !FItems.at(index).Renderer) return;
  const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  painter.drawPixmap(pos, Pixmap(index, dpr, enabled));
}

QIcon TSvgIconList::Icon(int index) const {
  if (index < 0 || index >= FItems.size() || !FItems.at(index).Renderer) return QIcon();
  // The icon keeps the artwork of this moment; a later SetSvg does not reach it.
  return QIcon(new TSvgIconEngine(FItems.at(index).Svg));
}

TSvgIconImage::TSvgIconImage(QWidget *parent) : QWidget(parent) {}

void TSvgIconImage::SetImages(TSvgIconList *images) {
  if (FImages == images) return;
  // Also drops the destroyed handler of the former list, whose end would otherwise clear the
  // pointer to the new one.
  if (FImages) disconnect(FImages, nullptr, this, nullptr);
  FImages = images;
  if (images) {
    connect(images, &TSvgIconList::Changed, this, qOverload<>(&QWidget::update));
    connect(images, &QObject::destroyed, this, [this]() { FImages = nullptr; });
  }
  update();
}

void TSvgIconImage::SetImageIndex(int index) {
  if (index == FImageIndex) return;
  FImageIndex = index;
  update();
}

QSize TSvgIconImage::sizeHint() const { return FImages ? FImages->Size() : QSize(16, 16); }

void TSvgIconImage::paintEvent(QPaintEvent *) {
  if (!FImages) return;
  QPainter p(this);
  // A 40-pixel widget with a 24-pixel list draws at 8; a widget smaller than the glyph gets a
  // negative offset and crops it evenly.
  const QPoint pos((width() - FImages->Width()) / 2, (height() - FImages->Height()) / 2);
  FImages->Draw(p, pos, FImageIndex, isEnabled());
}
