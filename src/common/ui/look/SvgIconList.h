#pragma once
// A form's list of named SVG icons of one design size (96-dpi pixels), drawn
// sharp at the monitor's pixel ratio. Buttons take their glyph from such a list
// by index. Each item starts with the suite's built-in artwork of its name; the
// icon set of the chosen style may replace it (LoadIconSet of ZipImages.h).
#include <QByteArray>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class QPainter;
class QSvgRenderer;

class TSvgIconList : public QObject {
  Q_OBJECT
 public:
  explicit TSvgIconList(QObject *parent = nullptr, int size = 24);
  ~TSvgIconList() override;

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  QSize Size() const { return QSize(FWidth, FHeight); }
  void SetSize(int width, int height);

  int Count() const { return int(FItems.size()); }
  // Appends an item with the built-in artwork of that name (none when unknown);
  // returns its index.
  int Add(const QString &name);
  int Add(const QString &name, const QByteArray &svg);
  void AddNames(const QStringList &names);
  QString Name(int index) const;
  int IndexOf(const QString &name) const;  // ASCII case ignored
  QByteArray Svg(int index) const;
  // Replaces an item's artwork (an icon set loading its style); invalid SVG is
  // refused and the item keeps its picture.
  bool SetSvg(int index, const QByteArray &svg);

  // Draws item index with its top-left at pos in the list's size; a disabled
  // glyph is drawn faded. Nothing for an invalid index.
  void Draw(QPainter &painter, const QPoint &pos, int index, bool enabled = true) const;
  QPixmap Pixmap(int index, qreal devicePixelRatio = 1.0, bool enabled = true) const;
  // The item as an icon of any size, drawn when it is shown (in the inks of
  // the look active then); null for an invalid index.
  QIcon Icon(int index) const;

 Q_SIGNALS:
  // Artwork or size changed: controls showing the list repaint.
  void Changed();

 private:
  struct Item {
    QString Name;
    QByteArray Svg;
    std::shared_ptr<QSvgRenderer> Renderer;
    // The same artwork for a dark look, made when first needed.
    mutable std::shared_ptr<QSvgRenderer> DarkRenderer;
  };
  QSvgRenderer *RendererFor(int index) const;
  QList<Item> FItems;
  int FWidth;
  int FHeight;
};

// An image control showing one icon of a list, centred; drawn at paint time,
// so it stays sharp when the window moves to a monitor of another resolution.
class TSvgIconImage : public QWidget {
  Q_OBJECT
 public:
  explicit TSvgIconImage(QWidget *parent = nullptr);
  TSvgIconList *Images() const { return FImages; }
  void SetImages(TSvgIconList *images);
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int index);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  TSvgIconList *FImages = nullptr;
  int FImageIndex = -1;
};

// The suite's built-in artwork for an icon name (empty for an unknown name).
QByteArray BuiltinIconSvg(const QString &name);
QStringList BuiltinIconNames();
