/*
 * Draws two stacked arrow buttons and steps the number edit they are attached to. Mouse releases,
 * keys sent to this widget and keys caught from the edit lead to Step, which calls the edit's
 * IncrementValue; the up or down signal is sent after that. SetAssociate installs the event filter
 * that catches those keys and places the buttons, and the same filter places them again when the
 * edit moves or changes size. The two pressed flags carry the state from mouse press through
 * painting to release.
 */
#include "NumUpDown.h"

#include "Exceptions.h"
#include "GnuGetText.h"
#include "NumberEdit.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

TNumUpDown::TNumUpDown(QWidget *parent) : QWidget(parent) {
  resize(16, 21);
  setFocusPolicy(Qt::NoFocus);
  setAccessibleName(BvTrD(DialogsDomain, "Up and down"));
}

TCustomNumEdit *TNumUpDown::Associate() const { return qobject_cast<TCustomNumEdit *>(FAssociate.data()); }

// With a height of 21 this covers rows 0 to 10 and DownRect rows 10 to 20: the halves share one
// row, so their frames meet in a single line. mousePressEvent counts that row as the down button.
QRect TNumUpDown::UpRect() const { return QRect(0, 0, width(), height() / 2 + 1); }

QRect TNumUpDown::DownRect() const { return QRect(0, height() / 2, width(), height() - height() / 2); }

void TNumUpDown::SetAssociate(QWidget *Value) {
  // The check runs before anything is changed, so when it throws, the old association is still in
  // place.
  if (Value && parentWidget()) {
    for (TNumUpDown *other : parentWidget()->findChildren<TNumUpDown *>(Qt::FindDirectChildrenOnly)) {
      if (other != this && other->FAssociate && other->FAssociate == Value) {
        // The translated text keeps the two "%s" of the original in their order.
        QString text = BvTrRes("%s is already associated with %s");
        qsizetype from = 0;
        for (const QString &name : {Value->objectName(), other->objectName()}) {
          const qsizetype at = text.indexOf(QStringLiteral("%s"), from);
          if (at < 0) break;
          text.replace(at, 2, name);
          from = at + name.size();
        }
        throw EBvError(text);
      }
    }
  }
  if (FAssociate) FAssociate->removeEventFilter(this);
  FAssociate = nullptr;
  auto *edit = qobject_cast<TCustomNumEdit *>(Value);
  // The edit's geometry is in its parent's coordinates, so UpdateAssociatePosition can use it
  // unchanged only for a sibling.
  if (edit && edit->parentWidget() == parentWidget()) {
    FAssociate = edit;
    edit->installEventFilter(this);
    // A name given by the program is kept; only an empty name or the constructor's default gives
    // way to the edit's.
    if (accessibleName().isEmpty() || accessibleName() == BvTrD(DialogsDomain, "Up and down")) {
      const QString n = edit->accessibleName();
      if (!n.isEmpty()) setAccessibleName(n);
    }
    UpdateAssociatePosition();
  }
  update();
}

void TNumUpDown::SetAlignButton(TUDAlignButton Value) {
  FAlignButton = Value;
  UpdateAssociatePosition();
}

void TNumUpDown::UpdateAssociatePosition() {
  if (!FAssociate) return;
  const QRect g = FAssociate->geometry();
  // QRect::right() is the last column inside the edit, hence the + 1: an edit at left 100 with
  // width 50 ends at 149, and the buttons start at 150, or at 84 on the left side.
  const int x = FAlignButton == udLeft ? g.left() - 16 : g.right() + 1;
  setGeometry(x, g.top(), 16, g.height());
  update();
}

void TNumUpDown::Step(int Delta) {
  // Without an edit nothing is stepped, but UpClick and DownClick still send their signals.
  if (TCustomNumEdit *edit = Associate()) edit->IncrementValue(Delta);
}

void TNumUpDown::UpClick() {
  Step(FIncrement);
  Q_EMIT OnUpClick();
}

void TNumUpDown::DownClick() {
  Step(-FIncrement);
  Q_EMIT OnDownClick();
}

void TNumUpDown::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), palette().button());
  const bool enabled = isEnabled();
  const auto drawHalf = [&](QRect r, bool down, QStyle::PrimitiveElement arrow) {
    QStyleOptionButton opt;
    opt.initFrom(this);
    opt.rect = r;
    // Focus is drawn once around the whole control further down, not on each half.
    opt.state &= ~QStyle::State_HasFocus;
    opt.state |= down ? QStyle::State_Sunken : QStyle::State_Raised;
    if (!enabled) opt.state &= ~QStyle::State_Enabled;
    style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &opt, &p, this);
    QStyleOption a = opt;
    a.rect = r.adjusted(3, 2, -3, -2);
    // The arrow moves one pixel with the sunken bevel, so that it looks pressed in.
    if (down) a.rect.translate(1, 1);
    style()->drawPrimitive(arrow, &a, &p, this);
    p.setPen(palette().color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::Mid));
    p.drawRect(r.adjusted(0, 0, -1, -1));
  };
  drawHalf(UpRect(), FUpDown, QStyle::PE_IndicatorArrowUp);
  drawHalf(DownRect(), FDownDown, QStyle::PE_IndicatorArrowDown);
  if (hasFocus()) {
    QStyleOptionFocusRect f;
    f.initFrom(this);
    f.rect = rect().adjusted(1, 1, -1, -1);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &f, &p, this);
  }
}

void TNumUpDown::mousePressEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton && isEnabled()) {
    const QPoint pt = event->position().toPoint();
    if (pt.y() < height() / 2) FUpDown = true;
    else FDownDown = true;
    update();
  }
  QWidget::mousePressEvent(event);
}

void TNumUpDown::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  // A click needs press and release in the same half; dragging off before the release cancels it.
  // The flags are copied and cleared before the click, so slots of the signals already see both
  // buttons up.
  const QPoint pt = event->position().toPoint();
  const bool up = FUpDown, down = FDownDown;
  FUpDown = FDownDown = false;
  update();
  if (up && UpRect().contains(pt)) UpClick();
  else if (down && DownRect().contains(pt)) DownClick();
}

void TNumUpDown::keyPressEvent(QKeyEvent *event) {
  switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Up:
      UpClick();
      return;
    case Qt::Key_Minus:
    case Qt::Key_Down:
      DownClick();
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

// The focus rectangle comes and goes with the focus; a disabled control is
// drawn inactive.
void TNumUpDown::focusInEvent(QFocusEvent *event) {
  QWidget::focusInEvent(event);
  update();
}

void TNumUpDown::focusOutEvent(QFocusEvent *event) {
  QWidget::focusOutEvent(event);
  update();
}

void TNumUpDown::changeEvent(QEvent *event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) {
    // A button held while the enabled state changes is let go here, so the release that comes
    // later makes no click.
    FUpDown = FDownDown = false;
    update();
  }
}

bool TNumUpDown::eventFilter(QObject *watched, QEvent *event) {
  if (watched == FAssociate) {
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Resize:
        UpdateAssociatePosition();
        break;
      case QEvent::KeyPress: {
        auto *k = static_cast<QKeyEvent *>(event);
        TCustomNumEdit *edit = Associate();
        // These cases leave the key to the edit itself: a read-only text must not be stepped, and
        // combinations with Ctrl or Alt keep their own meaning.
        if (!edit || !isEnabled() || edit->isReadOnly() || (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
          break;
        switch (k->key()) {
          case Qt::Key_Up:
            UpClick();
            return true;
          case Qt::Key_Down:
            DownClick();
            return true;
          case Qt::Key_PageUp:
            // One page key is ten increments but a single signal; with an increment of 5 the value
            // moves by 50.
            Step(10 * FIncrement);
            Q_EMIT OnUpClick();
            return true;
          case Qt::Key_PageDown:
            Step(-10 * FIncrement);
            Q_EMIT OnDownClick();
            return true;
          default:
            break;
        }
        break;
      }
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}
