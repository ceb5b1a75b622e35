#pragma once
// The suite's own buttons. Both take their glyph from an SVG icon list by index
// and share one drawing object, whose layout routine places glyph and caption:
// - TKxButton: a push button (focus, default and cancel roles, modal result);
//   every dialog of the suite uses it for its command buttons.
// - TKxSpeedButton: a button that never takes the focus, optionally grouped
//   (one button of a group down at a time), flat and transparent.
#include "ui/look/SvgIconList.h"  // QPointer needs the complete class

#include <QPointer>
#include <QPoint>
#include <QPushButton>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

class QAction;
class QPainter;
class QPalette;

enum TButtonLayout { blGlyphLeft = 0, blGlyphRight = 1, blGlyphTop = 2, blGlyphBottom = 3 };
enum TButtonState { bsUp = 0, bsDisabled = 1, bsDown = 2, bsExclusive = 3 };

// Text flags the layout routine understands (the values callers pass through).
inline constexpr int bdRightToLeft = 0x02;  // mirrored: glyph left and right swap
inline constexpr int bdWordBreak = 0x10;    // the caption wraps at the client width

// Where the layout routine puts the glyph (its top-left) and the caption.
struct TButtonLayoutResult {
  QPoint GlyphPos;
  QRect TextBounds;
};

// The layout routine, free of any painting: client is the button's content
// area, textSize the caption's measured size (0 x 0 without caption),
// glyphSize the glyph's (0 x 0 without glyph). margin -1 centres the block;
// spacing -1 spreads glyph, caption and gaps evenly. Divisions truncate.
TButtonLayoutResult CalcButtonLayout(const QRect &client, const QPoint &offset, const QSize &glyphSize,
                                     const QSize &textSize, TButtonLayout layout, int margin, int spacing,
                                     int biDiFlags);

// Computes where glyph and caption go and draws both.
class TButtonDraw {
 public:
  TSvgIconList *FImages = nullptr;
  int FImageIndex = -1;
  QSize FImageSize;              // taken from the list at every draw
  bool FPaintOnGlass = false;    // kept for callers; nothing draws on glass here
  bool FThemeTextColor = true;   // caption colour from the style's palette
  bool FThemesEnabled = false;   // caption drawn the style's way

  // Size of a caption as the buttons draw it ("&" marks the mnemonic).
  static QSize MeasureCaption(const QString &caption, const QFont &font, int clientWidth, int biDiFlags);
  // Lays out with the painter's font and draws; returns the caption's rectangle.
  // transparent is ignored: the owner paints the background.
  QRect Draw(QPainter &painter, const QPalette &palette, const QRect &client, const QPoint &offset,
             const QString &caption, TButtonLayout layout, int margin, int spacing, TButtonState state,
             bool transparent, int biDiFlags);

 private:
  void DrawButtonText(QPainter &painter, const QPalette &palette, const QString &caption, const QRect &bounds,
                      TButtonState state, int biDiFlags);
};

// Push button drawn by the suite: glyph from an icon list, layout, spacing, margin.
class TKxButton : public QPushButton {
  Q_OBJECT
  Q_PROPERTY(int Layout READ Layout WRITE SetLayoutInt)
  Q_PROPERTY(int Spacing READ Spacing WRITE SetSpacing)
  Q_PROPERTY(int Margin READ Margin WRITE SetMargin)
  Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)
  Q_PROPERTY(int ModalResult READ ModalResult WRITE SetModalResult)
  Q_PROPERTY(bool Cancel READ Cancel WRITE SetCancel)
 public:
  explicit TKxButton(QWidget *parent = nullptr);
  TKxButton(const QString &caption, QWidget *parent = nullptr);

  TButtonLayout Layout() const { return FLayout; }
  void SetLayout(TButtonLayout value);
  int Spacing() const { return FSpacing; }
  void SetSpacing(int value);
  int Margin() const { return FMargin; }
  void SetMargin(int value);  // values below -1 are ignored

  TSvgIconList *Images() const { return FImages; }
  void SetImages(TSvgIconList *images);
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int index);

  // Result a dialog ends with when the button is clicked (0: none).
  int ModalResult() const { return FModalResult; }
  void SetModalResult(int value) { FModalResult = value; }
  // The cancel button answers Esc (the dialog base clicks it).
  bool Cancel() const { return FCancel; }
  void SetCancel(bool value) { FCancel = value; }
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool value);

  // Where glyph and caption go in the current size (for tests and callers).
  TButtonLayoutResult CurrentLayout() const;
  QRect ContentRect() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent *event) override;
  void changeEvent(QEvent *event) override;

 private:
  void SetLayoutInt(int value) { SetLayout(TButtonLayout(value)); }
  int BiDiFlags() const;
  void Init();

  TButtonDraw FButtonDraw;
  QPointer<TSvgIconList> FImages;
  int FImageIndex = -1;
  TButtonLayout FLayout = blGlyphTop;
  int FSpacing = 4;
  int FMargin = -1;
  int FModalResult = 0;
  bool FCancel = false;
  bool FWordWrap = false;
};

// Button that never takes the focus; grouped buttons stay down one at a time.
class TKxSpeedButton : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(bool Down READ Down WRITE SetDown)
  Q_PROPERTY(int GroupIndex READ GroupIndex WRITE SetGroupIndex)
 public:
  explicit TKxSpeedButton(QWidget *parent = nullptr);

  QString Caption() const { return FCaption; }
  void SetCaption(const QString &caption);
  TButtonLayout Layout() const { return FLayout; }
  void SetLayout(TButtonLayout value);
  int Spacing() const { return FSpacing; }
  void SetSpacing(int value);
  int Margin() const { return FMargin; }
  void SetMargin(int value);  // values below -1 are ignored
  bool Flat() const { return FFlat; }
  void SetFlat(bool value);
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool value);
  int GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int value);
  bool Down() const { return FDown; }
  void SetDown(bool value);
  bool AllowAllUp() const { return FAllowAllUp; }
  void SetAllowAllUp(bool value);
  TSvgIconList *Images() const { return FImages; }
  void SetImages(TSvgIconList *images);
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int index);
  TButtonState State() const { return FState; }
  bool MouseInControl() const { return FMouseInControl; }

  // Links the button to an action: caption, hint, enabled, visible and, in a
  // group with all-up allowed, Down follow it; a click triggers it.
  void SetAction(QAction *action);
  QAction *Action() const { return FAction; }

  // Fires the click as a press and release inside would.
  void Click();

  TButtonLayoutResult CurrentLayout() const;
  QSize sizeHint() const override;

 Q_SIGNALS:
  void clicked();
  void doubleClicked();

 protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void enterEvent(QEnterEvent *event) override;
  void leaveEvent(QEvent *event) override;
  void changeEvent(QEvent *event) override;
  bool event(QEvent *event) override;

 private:
  // A grouped button went down: the others of its group go up.
  void UpdateExclusive();
  void ButtonPressed(int groupIndex, TKxSpeedButton *sender);
  void ActionChanged();
  void UpdateMnemonic();
  QRect ContentRect(bool *offsetPressed = nullptr) const;

  TButtonDraw FButtonDraw;
  QString FCaption;
  int FGroupIndex = 0;
  bool FDown = false;
  bool FDragging = false;
  bool FAllowAllUp = false;
  TButtonLayout FLayout = blGlyphTop;
  int FSpacing = 4;
  bool FTransparent = true;
  int FMargin = -1;
  bool FFlat = false;
  bool FMouseInControl = false;
  QPointer<TSvgIconList> FImages;
  int FImageIndex = -1;
  TButtonState FState = bsUp;
  QPointer<QAction> FAction;
  int FShortcutId = 0;
};

// A command button of a form: named, with glyph Image of Images (none without
// Images), never the default button by itself. A hint becomes the tooltip, and
// the accessible name of a button without caption.
TKxButton *NewGlyphButton(QWidget *Parent, const char *Name, const QString &Caption, TSvgIconList *Images,
                          int Image, const QString &Hint = QString());
