/*
 * Paints and runs two kinds of button that show a glyph from an icon list with a caption: one
 * built on QPushButton, whose face the style draws, and one built on a bare QWidget, which keeps
 * its own mouse, hover and group state. Both hand their settings to the same drawing helper at
 * paint time; it measures the caption, asks CalcButtonLayout for the positions and draws glyph and
 * text there. Speed buttons with the same nonzero group index under one parent tell each other
 * about presses through a synchronous event. An attached QAction feeds a speed button its caption,
 * tooltip, enabled state and visibility.
 */
#include "KxButtons.h"

#include "ui/look/SvgIconList.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QDialog>
#include <QEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcutEvent>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionToolButton>

#include <algorithm>

// ---- layout -----------------------------------------------------------------

TButtonLayoutResult CalcButtonLayout(const QRect &client, const QPoint &offset, const QSize &glyphSize,
                                     const QSize &textSize, TButtonLayout layout, int margin, int spacing,
                                     int biDiFlags) {
  // Works along one axis, x for a glyph left or right and y for one above or below, and centres
  // both parts on the other axis. Under right-to-left only left and right swap, so a fixed margin
  // is then counted from the opposite edge.
  if (biDiFlags & bdRightToLeft) {
    if (layout == blGlyphLeft)
      layout = blGlyphRight;
    else if (layout == blGlyphRight)
      layout = blGlyphLeft;
  }
  const QPoint clientSize(client.width(), client.height());
  const QPoint glyph(glyphSize.width(), glyphSize.height());
  const QPoint text(textSize.width(), textSize.height());
  QPoint glyphPos, textPos;
  const bool horizontal = layout == blGlyphLeft || layout == blGlyphRight;
  if (horizontal) {
    // The added 1 rounds a half pixel up: a 16 pixel glyph in a 23 pixel client gets (23 - 16 + 1)
    // / 2 = 4, not 3.
    glyphPos.setY((clientSize.y() - glyph.y() + 1) / 2);
    textPos.setY((clientSize.y() - text.y() + 1) / 2);
  } else {
    glyphPos.setX((clientSize.x() - glyph.x() + 1) / 2);
    textPos.setX((clientSize.x() - text.x() + 1) / 2);
  }
  // With glyph or caption missing there is no gap to fill. This also turns a negative spacing into
  // 0, so with margin -1 the lone part is centred by the fixed spacing branch instead of being set
  // a third of the free room in.
  if (text.x() == 0 || glyph.x() == 0) spacing = 0;

  const auto axis = [horizontal](const QPoint &p) { return horizontal ? p.x() : p.y(); };
  // A margin of -1 asks for a computed one. With negative spacing too, the free room is cut into
  // three parts: client 100, glyph 16 and text 40 give (100 - 56) / 3 = 14 for margin and gap, so
  // the text starts at 44.
  if (margin == -1) {
    if (spacing < 0) {
      const QPoint total = glyph + text;
      margin = (axis(clientSize) - axis(total)) / 3;
      spacing = margin;
    } else {
      // Fixed spacing centres glyph, gap and text as one block: with client 100, glyph 16, gap 4
      // and text 40 the margin is (100 - 60 + 1) / 2 = 20, and the text starts at 40.
      const QPoint total = glyph + QPoint(spacing, spacing) + text;
      margin = (axis(clientSize) - axis(total) + 1) / 2;
    }
  } else if (spacing < 0) {
    // Fixed margin, free spacing: the text is centred in what the glyph leaves over. Client 100,
    // margin 10 and glyph 16 leave 74, so text 40 gets a gap of 17 and has 17 pixels behind it.
    const QPoint total = clientSize - (QPoint(margin, margin) + glyph);
    spacing = (axis(total) - axis(text)) / 2;
  }

  switch (layout) {
    case blGlyphLeft:
      glyphPos.setX(margin);
      textPos.setX(glyphPos.x() + glyph.x() + spacing);
      break;
    case blGlyphRight:
      // Counted back from the far edge: client 100, margin 20, glyph 16, gap 4 and text 40 put the
      // glyph at 64 and the text at 20.
      glyphPos.setX(clientSize.x() - margin - glyph.x());
      textPos.setX(glyphPos.x() - spacing - text.x());
      break;
    case blGlyphTop:
      glyphPos.setY(margin);
      textPos.setY(glyphPos.y() + glyph.y() + spacing);
      break;
    case blGlyphBottom:
      glyphPos.setY(clientSize.y() - margin - glyph.y());
      textPos.setY(glyphPos.y() - spacing - text.y());
      break;
  }
  // Up to here the positions are relative to a client at 0,0. The offset is added to both parts,
  // so a pressed button moves glyph and caption together.
  const QPoint shift = client.topLeft() + offset;
  TButtonLayoutResult r;
  r.GlyphPos = glyphPos + shift;
  r.TextBounds = QRect(textPos + shift, textSize);
  return r;
}

// ---- drawing ----------------------------------------------------------------

namespace {
// Shared by measuring and drawing, so a caption wraps by the same rule in both and the ampersand
// of a mnemonic takes no room.
int captionFlags(int biDiFlags) {
  int f = Qt::TextShowMnemonic;
  if (biDiFlags & bdWordBreak) f |= Qt::TextWordWrap;
  return f;
}
}  // namespace

// Without bdWordBreak the client width does not limit the result, so a long caption can come out
// wider than the client. An empty caption gives a zero size, which CalcButtonLayout takes as no
// text.
QSize TButtonDraw::MeasureCaption(const QString &caption, const QFont &font, int clientWidth, int biDiFlags) {
  if (caption.isEmpty()) return QSize(0, 0);
  const QFontMetrics fm(font);
  return fm.boundingRect(QRect(0, 0, std::max(clientWidth, 0), 0), captionFlags(biDiFlags), caption).size();
}

namespace {
// What glyph and caption need side by side or one above the other, without margins.
QSize contentSize(const TSvgIconList *images, const QString &caption, const QFont &font, TButtonLayout layout,
                  int spacing) {
  const QSize glyph = images ? images->Size() : QSize(0, 0);
  // Measured without the word break flag, so a button with word wrap still asks for the room of
  // the unwrapped caption.
  const QSize text = TButtonDraw::MeasureCaption(caption, font, 0, 0);
  // Same rule as in CalcButtonLayout: a gap counts only between two parts that are both there. A
  // negative spacing stands for a computed gap and asks for no room.
  const int gap = (glyph.width() && text.width()) ? std::max(spacing, 0) : 0;
  if (layout == blGlyphLeft || layout == blGlyphRight)
    return QSize(glyph.width() + gap + text.width(), std::max(glyph.height(), text.height()));
  return QSize(std::max(glyph.width(), text.width()), glyph.height() + gap + text.height());
}
}  // namespace

QRect TButtonDraw::Draw(QPainter &painter, const QPalette &palette, const QRect &client, const QPoint &offset,
                        const QString &caption, TButtonLayout layout, int margin, int spacing,
                        TButtonState state, bool transparent, int biDiFlags) {
  // The caller sets the painter's font, FImages and FImageIndex beforehand, since the caption is
  // measured with the font found in the painter. No image list counts as a glyph of size 0. The
  // returned rectangle is that of the caption, with the offset already in it.
  Q_UNUSED(transparent);
  FImageSize = FImages ? FImages->Size() : QSize(0, 0);
  const QSize glyph = FImageSize;
  const QSize textSize = MeasureCaption(caption, painter.font(), client.width(), biDiFlags);
  const TButtonLayoutResult r =
      CalcButtonLayout(client, offset, glyph, textSize, layout, margin, spacing, biDiFlags);
  if (FImages) FImages->Draw(painter, r.GlyphPos, FImageIndex, state != bsDisabled);
  DrawButtonText(painter, palette, caption, r.TextBounds, state, biDiFlags);
  return r.TextBounds;
}

void TButtonDraw::DrawButtonText(QPainter &painter, const QPalette &palette, const QString &caption,
                                 const QRect &bounds, TButtonState state, int biDiFlags) {
  if (caption.isEmpty()) return;
  const int flags = captionFlags(biDiFlags) | Qt::AlignCenter;
  painter.save();
  painter.setBrush(Qt::NoBrush);
  if (state == bsDisabled && !FThemesEnabled) {
    // The engraved look of a disabled caption without a style: light, then shadow.
    painter.setPen(palette.color(QPalette::Light));
    painter.drawText(bounds.translated(1, 1), flags, caption);
    painter.setPen(palette.color(QPalette::Mid));
    painter.drawText(bounds, flags, caption);
  } else {
    const QPalette::ColorGroup group = state == bsDisabled ? QPalette::Disabled : QPalette::Active;
    // With FThemeTextColor the palette decides, by the disabled or active group; otherwise the pen
    // the caller left in the painter does.
    QColor color = FThemeTextColor ? palette.color(group, QPalette::ButtonText) : painter.pen().color();
    if (!color.isValid()) color = palette.color(QPalette::ButtonText);
    painter.setPen(color);
    painter.drawText(bounds, flags, caption);
  }
  painter.restore();
}

// ---- TKxButton --------------------------------------------------------------

TKxButton::TKxButton(QWidget *parent) : QPushButton(parent) { Init(); }

TKxButton::TKxButton(const QString &caption, QWidget *parent) : QPushButton(caption, parent) { Init(); }

void TKxButton::Init() {
  FButtonDraw.FThemesEnabled = true;
  // A modal result of 0 leaves the window alone; another value closes the dialog the button sits
  // in and becomes its result. Slots run in the order of connection, so handlers connected to
  // clicked later find the dialog already finished.
  connect(this, &QPushButton::clicked, this, [this]() {
    if (FModalResult == 0) return;
    if (auto *dlg = qobject_cast<QDialog *>(window())) dlg->done(FModalResult);
  });
}

void TKxButton::SetLayout(TButtonLayout value) {
  if (value == FLayout) return;
  FLayout = value;
  // The layout decides whether glyph and caption add up in width or in height, so the size hint
  // changes with it.
  updateGeometry();
  update();
}

void TKxButton::SetSpacing(int value) {
  if (value == FSpacing) return;
  FSpacing = value;
  update();
}

void TKxButton::SetMargin(int value) {
  // -1 is the lowest value with a meaning, a computed margin; lower ones are ignored.
  if (value == FMargin || value < -1) return;
  FMargin = value;
  update();
}

void TKxButton::SetImages(TSvgIconList *images) {
  if (FImages == images) return;
  // Has to come before FImages is overwritten, or the old list would go on repainting this button.
  // Naming this as the receiver also removes the lambda connected below, because this is its
  // context object.
  if (FImages) disconnect(FImages, nullptr, this, nullptr);
  FImages = images;
  if (images) {
    connect(images, &TSvgIconList::Changed, this, [this]() {
      updateGeometry();
      update();
    });
  }
  updateGeometry();
  update();
}

void TKxButton::SetImageIndex(int index) {
  if (index == FImageIndex) return;
  FImageIndex = index;
  update();
}

void TKxButton::SetWordWrap(bool value) {
  if (value == FWordWrap) return;
  FWordWrap = value;
  update();
}

int TKxButton::BiDiFlags() const {
  int f = layoutDirection() == Qt::RightToLeft ? bdRightToLeft : 0;
  if (FWordWrap) f |= bdWordBreak;
  return f;
}

QRect TKxButton::ContentRect() const {
  QStyleOptionButton opt;
  initStyleOption(&opt);
  return style()->subElementRect(QStyle::SE_PushButtonContents, &opt, this);
}

// Repeats the measuring done while painting, with the same rectangle and flags but without the
// pressed offset. A change to the inputs of one belongs in the other too.
TButtonLayoutResult TKxButton::CurrentLayout() const {
  const QRect client = ContentRect();
  const QSize glyph = FImages ? FImages->Size() : QSize(0, 0);
  const QSize textSize = TButtonDraw::MeasureCaption(text(), font(), client.width(), BiDiFlags());
  return CalcButtonLayout(client, QPoint(), glyph, textSize, FLayout, FMargin, FSpacing, BiDiFlags());
}

void TKxButton::paintEvent(QPaintEvent *) {
  QPainter p(this);
  QStyleOptionButton opt;
  initStyleOption(&opt);
  // The face only: glyph and caption are ours.
  opt.text.clear();
  opt.icon = QIcon();
  style()->drawControl(QStyle::CE_PushButtonBevel, &opt, &p, this);

  // A checked button is drawn like one held down, shift included.
  const bool pressed = isDown() || isChecked();
  const TButtonState state = !isEnabled() ? bsDisabled : (pressed ? bsDown : bsUp);
  QPoint offset;
  if (pressed)
    offset = QPoint(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &opt, this),
                    style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &opt, this));
  FButtonDraw.FImages = FImages;
  FButtonDraw.FImageIndex = FImageIndex;
  FButtonDraw.FThemesEnabled = true;
  // Draw measures with the painter's font and CurrentLayout with font(); their results agree only
  // while both are the same.
  p.setFont(font());
  FButtonDraw.Draw(p, palette(), ContentRect(), offset, text(), FLayout, FMargin, FSpacing, state, true,
                   BiDiFlags());
  if (hasFocus()) {
    QStyleOptionFocusRect fr;
    fr.initFrom(this);
    fr.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &opt, this);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &fr, &p, this);
  }
}

void TKxButton::changeEvent(QEvent *event) {
  if (event->type() == QEvent::FontChange || event->type() == QEvent::EnabledChange) update();
  QPushButton::changeEvent(event);
}

QSize TKxButton::sizeHint() const {
  const QSize content = contentSize(FImages, text(), font(), FLayout, FSpacing);
  QStyleOptionButton opt;
  initStyleOption(&opt);
  // The margin counts on both sides, with at least 4 pixels each: the computed margin -1 gives 8
  // in all, a margin of 10 gives 20. The style adds its own frame on top.
  const int pad = 2 * std::max(FMargin, 4);
  return style()->sizeFromContents(QStyle::CT_PushButton, &opt, content + QSize(pad, pad), this);
}

// A fixed minimum lets a layout squeeze the button below the width of its caption.
QSize TKxButton::minimumSizeHint() const { return QSize(22, 22); }

// ---- TKxSpeedButton ---------------------------------------------------------

namespace {
// Tells the buttons of a parent that a grouped button went down.
class ButtonPressedEvent : public QEvent {
 public:
  static QEvent::Type kind() {
    // Registered once, on first use; Qt hands out a number that no other registered event type
    // has.
    static const int t = QEvent::registerEventType();
    return QEvent::Type(t);
  }
  // Sent from the stack with sendEvent, so Sender has to stay valid only until that call returns.
  ButtonPressedEvent(int group, TKxSpeedButton *sender) : QEvent(kind()), Group(group), Sender(sender) {}
  int Group;
  TKxSpeedButton *Sender;
};
}  // namespace

TKxSpeedButton::TKxSpeedButton(QWidget *parent) : QWidget(parent) {
  setGeometry(0, 0, 22, 23);
  // A click leaves the keyboard focus where it was.
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_Hover);
  // Move events then arrive only while a mouse button is held, which is all that mouseMoveEvent
  // needs.
  setMouseTracking(false);
  setAutoFillBackground(false);
  FButtonDraw.FThemesEnabled = true;
}

void TKxSpeedButton::SetCaption(const QString &caption) {
  if (caption == FCaption) return;
  FCaption = caption;
  UpdateMnemonic();
  updateGeometry();
  update();
}

// The old shortcut is released first, or its letter would still press the button after a caption
// change. "&Open" grabs Alt+O on most platforms; a caption without a mnemonic leaves the id at 0.
void TKxSpeedButton::UpdateMnemonic() {
  if (FShortcutId) releaseShortcut(FShortcutId);
  FShortcutId = 0;
  const QKeySequence seq = QKeySequence::mnemonic(FCaption);
  if (!seq.isEmpty()) FShortcutId = grabShortcut(seq);
}

void TKxSpeedButton::SetLayout(TButtonLayout value) {
  if (value == FLayout) return;
  FLayout = value;
  update();
}

void TKxSpeedButton::SetSpacing(int value) {
  if (value == FSpacing) return;
  FSpacing = value;
  update();
}

void TKxSpeedButton::SetMargin(int value) {
  if (value == FMargin || value < -1) return;
  FMargin = value;
  update();
}

void TKxSpeedButton::SetFlat(bool value) {
  if (value == FFlat) return;
  FFlat = value;
  update();
}

void TKxSpeedButton::SetTransparent(bool value) {
  if (value == FTransparent) return;
  FTransparent = value;
  // Opaque promises Qt that the button paints its whole area. paintEvent keeps that promise by
  // filling the rectangle when FTransparent is off, so the two have to change together.
  setAttribute(Qt::WA_OpaquePaintEvent, !value);
  update();
}

void TKxSpeedButton::SetImages(TSvgIconList *images) {
  if (FImages == images) return;
  if (FImages) disconnect(FImages, nullptr, this, nullptr);
  FImages = images;
  if (images) connect(images, &TSvgIconList::Changed, this, qOverload<>(&QWidget::update));
  update();
}

void TKxSpeedButton::SetImageIndex(int index) {
  if (index == FImageIndex) return;
  FImageIndex = index;
  update();
}

void TKxSpeedButton::SetGroupIndex(int value) {
  if (value == FGroupIndex) return;
  FGroupIndex = value;
  // Tells the siblings of the new group: if this button is down, one that is down there goes up,
  // and they take over its AllowAllUp.
  UpdateExclusive();
}

void TKxSpeedButton::SetAllowAllUp(bool value) {
  if (value == FAllowAllUp) return;
  FAllowAllUp = value;
  // Spreads the value through the group. The siblings store it directly in ButtonPressed, not
  // through this setter, so they send nothing back.
  UpdateExclusive();
}

void TKxSpeedButton::SetDown(bool value) {
  // Outside a group a button cannot stay down, so a request for true becomes false.
  if (FGroupIndex == 0) value = false;
  if (value == FDown) return;
  // In a group where one button must stay down, only another button's press lifts it.
  if (FDown && !FAllowAllUp) return;
  FDown = value;
  if (value) {
    FState = bsExclusive;
  } else {
    FState = bsUp;
  }
  update();
  // FDown is already set here. setChecked comes back through ActionChanged, which then finds
  // action and button equal and does not call SetDown again.
  if (FAction && FAction->isCheckable() && FAction->isChecked() != FDown) FAction->setChecked(FDown);
  if (value) UpdateExclusive();
}

// Reaches only direct children of the same parent; a button without a parent has no group. It is
// sent whether or not this button is down, because the siblings also need AllowAllUp. sendEvent
// returns after the sibling has handled the event, so the group is settled when the loop ends.
void TKxSpeedButton::UpdateExclusive() {
  if (FGroupIndex == 0 || !parentWidget()) return;
  for (QObject *o : parentWidget()->children()) {
    if (auto *b = qobject_cast<TKxSpeedButton *>(o)) {
      if (b == this) continue;
      ButtonPressedEvent ev(FGroupIndex, this);
      QCoreApplication::sendEvent(b, &ev);
    }
  }
}

void TKxSpeedButton::ButtonPressed(int groupIndex, TKxSpeedButton *sender) {
  if (groupIndex != FGroupIndex || sender == this) return;
  // FDown is cleared directly, since SetDown(false) would refuse while FAllowAllUp is off. It is
  // cleared before the action is unchecked, so that ActionChanged sees no difference.
  if (sender->Down() && FDown) {
    FDown = false;
    FState = bsUp;
    if (FAction && FAction->isCheckable()) FAction->setChecked(false);
    update();
  }
  // Taken over even when no button was lifted, which keeps the setting the same across the group.
  FAllowAllUp = sender->AllowAllUp();
}

bool TKxSpeedButton::event(QEvent *event) {
  if (event->type() == ButtonPressedEvent::kind()) {
    auto *e = static_cast<ButtonPressedEvent *>(event);
    ButtonPressed(e->Group, e->Sender);
    return true;
  }
  if (event->type() == QEvent::Shortcut) {
    auto *se = static_cast<QShortcutEvent *>(event);
    // A hidden or disabled button, or one on a hidden parent, does not answer its mnemonic; the
    // event goes on to QWidget.
    if (se->shortcutId() == FShortcutId && isEnabled() && isVisible() && parentWidget() &&
        parentWidget()->isVisible()) {
      Click();
      return true;
    }
  }
  return QWidget::event(event);
}

// Does not touch FDown itself. The action runs before clicked goes out, so slots on clicked see
// its effects.
void TKxSpeedButton::Click() {
  if (FAction) FAction->trigger();
  Q_EMIT clicked();
}

void TKxSpeedButton::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton || !isEnabled()) {
    QWidget::mousePressEvent(event);
    return;
  }
  // A button that is already down keeps bsExclusive while it is pressed. FDragging is set in both
  // cases, and without it move and release events are ignored.
  if (!FDown) {
    FState = bsDown;
    update();
  }
  FDragging = true;
}

namespace {
bool insideButton(const QWidget *w, const QPoint &p) {
  return p.x() >= 0 && p.x() < w->width() && p.y() >= 0 && p.y() <= w->height();
}
}  // namespace

void TKxSpeedButton::mouseMoveEvent(QMouseEvent *event) {
  if (!FDragging) return;
  // Dragging off the button shows it raised again and dragging back shows it pressed, without a
  // click. One that is down looks the same either way.
  TButtonState newState = FDown ? bsExclusive : bsUp;
  if (insideButton(this, event->position().toPoint())) newState = FDown ? bsExclusive : bsDown;
  if (newState != FState) {
    FState = newState;
    update();
  }
}

void TKxSpeedButton::mouseReleaseEvent(QMouseEvent *event) {
  if (!FDragging || event->button() != Qt::LeftButton) return;
  FDragging = false;
  const bool inside = insideButton(this, event->position().toPoint());
  if (inside) {
    if (FGroupIndex == 0) {
      FState = bsUp;
      FMouseInControl = false;
      update();
    } else {
      // Toggles a grouped button. If it is down and FAllowAllUp is off, SetDown refuses and the
      // button stays down, but Click below is still called.
      SetDown(!FDown);
      if (FDown) update();
    }
  } else {
    FState = FDown ? bsExclusive : bsUp;
    update();
  }
  // Comes after the state is settled, so slots that ask for Down get the new value.
  if (inside) Click();
  // Enter and leave events are ignored during a drag, and a slot may have moved the button, so the
  // cursor is asked afresh. The button has to outlive its own click handlers for this.
  FMouseInControl = rect().contains(mapFromGlobal(QCursor::pos()));
}

// Qt sends the second press of a fast pair as a double click, so it is passed on as a press to let
// quick clicks count. On a button that is down only doubleClicked goes out; FDragging stays off,
// and the release that follows does not toggle it.
void TKxSpeedButton::mouseDoubleClickEvent(QMouseEvent *event) {
  if (FDown) {
    Q_EMIT doubleClicked();
    return;
  }
  mousePressEvent(event);
}

void TKxSpeedButton::enterEvent(QEnterEvent *) {
  if (!isEnabled() || FDragging) return;
  FMouseInControl = true;
  if (FFlat) update();
}

void TKxSpeedButton::leaveEvent(QEvent *) {
  if (!FMouseInControl || FDragging) return;
  FMouseInControl = false;
  if (FFlat) update();
}

void TKxSpeedButton::changeEvent(QEvent *event) {
  if (event->type() == QEvent::EnabledChange) {
    if (!isEnabled()) {
      FState = bsDisabled;
      FMouseInControl = false;
    } else if (FState == bsDisabled) {
      // FDown is kept while the button is disabled, so a grouped button that was down comes back
      // down.
      FState = (FDown && FGroupIndex != 0) ? bsExclusive : bsUp;
    }
    update();
  } else if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) {
    update();
  }
  QWidget::changeEvent(event);
}

QRect TKxSpeedButton::ContentRect(bool *offsetPressed) const {
  QStyleOptionButton opt;
  opt.initFrom(this);
  opt.rect = rect();
  QRect r = FFlat ? rect().adjusted(1, 1, -1, -1)
                  : style()->subElementRect(QStyle::SE_PushButtonContents, &opt, this);
  // The inset can use up a tiny button: 2 pixels of width shrink to 0, which QRect counts as
  // invalid.
  if (!r.isValid()) r = rect();
  // A pressed flat button moves its content by a pixel; a raised one stays.
  const bool pressed = FState == bsDown || FState == bsExclusive;
  if (offsetPressed) *offsetPressed = pressed && FFlat;
  return r;
}

// Uses the same rectangle, one pixel shift and flags as paintEvent, so the result matches what is
// drawn in the current state.
TButtonLayoutResult TKxSpeedButton::CurrentLayout() const {
  bool shifted = false;
  const QRect client = ContentRect(&shifted);
  const QSize glyph = FImages ? FImages->Size() : QSize(0, 0);
  const int biDi = layoutDirection() == Qt::RightToLeft ? bdRightToLeft : 0;
  const QSize textSize = TButtonDraw::MeasureCaption(FCaption, font(), client.width(), biDi);
  return CalcButtonLayout(client, shifted ? QPoint(1, 0) : QPoint(), glyph, textSize, FLayout, FMargin, FSpacing,
                          biDi);
}

void TKxSpeedButton::paintEvent(QPaintEvent *) {
  // SetDown and ButtonPressed write FState without looking at the enabled state, so it is brought
  // back in line before drawing.
  if (!isEnabled()) FState = bsDisabled;
  else if (FState == bsDisabled) FState = (FDown && FGroupIndex != 0) ? bsExclusive : bsUp;

  QPainter p(this);
  p.setFont(font());
  const bool pressed = FState == bsDown || FState == bsExclusive;
  const bool hot = FMouseInControl && isEnabled();
  if (!FTransparent) p.fillRect(rect(), palette().color(QPalette::Button));

  if (FFlat) {
    // A flat button at rest has no panel, just glyph and caption.
    if (pressed || hot) {
      QStyleOptionToolButton opt;
      opt.initFrom(this);
      opt.rect = rect();
      opt.state |= QStyle::State_AutoRaise;
      if (pressed) opt.state |= QStyle::State_Sunken | QStyle::State_On;
      if (hot) opt.state |= QStyle::State_MouseOver | QStyle::State_Raised;
      style()->drawPrimitive(QStyle::PE_PanelButtonTool, &opt, &p, this);
    }
  } else {
    QStyleOptionButton opt;
    opt.initFrom(this);
    opt.rect = rect();
    if (pressed) opt.state |= QStyle::State_Sunken | QStyle::State_On;
    else opt.state |= QStyle::State_Raised;
    // initFrom sets the hover flag from Qt's own view of the mouse; FMouseInControl decides here,
    // so the flag is taken out when the two differ.
    if (!hot) opt.state &= ~QStyle::State_MouseOver;
    style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &opt, &p, this);
  }

  bool shifted = false;
  const QRect client = ContentRect(&shifted);
  FButtonDraw.FImages = FImages;
  FButtonDraw.FImageIndex = FImageIndex;
  const int biDi = layoutDirection() == Qt::RightToLeft ? bdRightToLeft : 0;
  FButtonDraw.Draw(p, palette(), client, shifted ? QPoint(1, 0) : QPoint(), FCaption, FLayout, FMargin, FSpacing,
                   FState, FTransparent, biDi);
}

QSize TKxSpeedButton::sizeHint() const {
  const QSize c = contentSize(FImages, FCaption, font(), FLayout, FSpacing);
  // A 16 by 16 glyph without caption gives 28 by 26; an 8 by 8 one would give 20 by 18 and is
  // raised to 22 by 23.
  return (c + QSize(12, 10)).expandedTo(QSize(22, 23));
}

void TKxSpeedButton::SetAction(QAction *action) {
  if (FAction == action) return;
  if (FAction) disconnect(FAction, nullptr, this, nullptr);
  FAction = action;
  // Without an action the button keeps the caption, tooltip and state it took from the last one.
  if (!action) return;
  connect(action, &QAction::changed, this, &TKxSpeedButton::ActionChanged);
  ActionChanged();
}

void TKxSpeedButton::ActionChanged() {
  if (!FAction) return;
  SetCaption(FAction->text());
  setToolTip(FAction->toolTip());
  setEnabled(FAction->isEnabled());
  setVisible(FAction->isVisible());
  const QVariant idx = FAction->property("ImageIndex");
  // An index set on the button wins over the action's property. Once one has been taken, later
  // changes of the property are not followed.
  if (idx.isValid() && FImageIndex < 0) SetImageIndex(idx.toInt());
  // Checked follows Down only where the button can go up again by itself.
  if (FAction->isCheckable() && FGroupIndex != 0 && FAllowAllUp && FAction->isChecked() != FDown)
    SetDown(FAction->isChecked());
}

TKxButton *NewGlyphButton(QWidget *Parent, const char *Name, const QString &Caption, TSvgIconList *Images,
                          int Image, const QString &Hint) {
  auto *b = new TKxButton(Caption, Parent);
  b->setObjectName(QLatin1String(Name));
  // Inside a dialog a QPushButton is otherwise an auto-default button, which Enter can press while
  // it has the focus.
  b->setAutoDefault(false);
  if (Images) {
    b->SetImages(Images);
    b->SetImageIndex(Image);
  }
  if (!Hint.isEmpty()) {
    b->setToolTip(Hint);
    // A button with only a glyph has no text for a screen reader to speak, so the hint serves as
    // its name.
    if (Caption.isEmpty()) b->setAccessibleName(Hint);
  }
  return b;
}
