#include "RangeEdit.h"

#include "GnuGetText.h"

#include <QAccessible>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QToolTip>

namespace {

// The range edit now taking the focus back, if any: a second refused box
// must not pull the focus away again, or the two would bounce it for ever.
QPointer<TRangeEdit> &refocusing() {
  static QPointer<TRangeEdit> p;
  return p;
}

// A limit in the mode's notation: sign, prefix, digits without leading zeros.
QString limitText(qint64 v, TNumMode mode) {
  if (mode != nmHex && mode != nmOctal && mode != nmBin) return QString::number(v);
  const quint64 mag = v < 0 ? 0 - quint64(v) : quint64(v);
  QString r = v < 0 ? QStringLiteral("-") : QString();
  if (mode == nmHex) r += u'$' + IntToHexText(mag, 1);
  else if (mode == nmOctal) r += u'%' + IntToOctText(mag, 1);
  else r += u'!' + IntToBinText(mag, 1);
  return r;
}

}  // namespace

QString UserRangeErrorText(qint64 Min, qint64 Max, TNumMode NumMode) {
  return BvTrRes("Range check error") + QStringLiteral(" (%1 .. %2)").arg(limitText(Min, NumMode), limitText(Max, NumMode));
}

EUserRangeError MakeUserRangeError(qint64 Min, qint64 Max, TNumMode NumMode) {
  return EUserRangeError(UserRangeErrorText(Min, Max, NumMode));
}

TRangeEdit::TRangeEdit(QWidget *parent) : TNumberEdit(parent) {
  // Typing a new text ends the error state.
  connect(this, &QLineEdit::textEdited, this, [this] {
    if (!FErrorText.isEmpty()) SetErrorState(QString());
  });
}

void TRangeEdit::SetValue(qint64 Value) {
  if (FMinValue != FMaxValue) Value = qBound(qMin(FMinValue, FMaxValue), Value, qMax(FMinValue, FMaxValue));
  TNumberEdit::SetValue(Value);
}

void TRangeEdit::SetMinValue(qint64 Value) {
  FMinValue = Value;
  SetValue(FValue);
}

void TRangeEdit::SetMaxValue(qint64 Value) {
  FMaxValue = Value;
  SetValue(FValue);
}

bool TRangeEdit::CheckRange(qint64 Value) {
  const bool ok = FMinValue == FMaxValue || (FMinValue <= Value && Value <= FMaxValue);
  FRangeError = !ok;
  return ok;
}

void TRangeEdit::ExitStep() {
  FValue = GetValue();
  if (FRangeCheck) CheckRange(FValue);
  if (FRangeCheck && FRangeError) {
    // An error raised here could not travel through the event loop: the box
    // shows it instead and takes the focus back, as a message would have.
    SetErrorState(UserRangeErrorText(FMinValue, FMaxValue, FNumMode));
    if (refocusing() && refocusing() != this) return;  // shown, but the other box keeps the focus
    Beep();
    refocusing() = this;
    QPointer<TRangeEdit> self(this);
    QTimer::singleShot(0, this, [self] {
      if (!self) return;
      if (self->isVisible() && self->isEnabled() && !self->FErrorText.isEmpty()) self->setFocus(Qt::OtherFocusReason);
      refocusing() = nullptr;
    });
    Q_EMIT RangeErrorRaised(FErrorText);
    return;
  }
  SetErrorState(QString());
  SetValue(FValue);
  TNumberEdit::ExitStep();
}

void TRangeEdit::SetErrorState(const QString &Message) {
  if (Message == FErrorText) return;
  if (FErrorText.isEmpty()) FPlainToolTip = toolTip();
  FErrorText = Message;
  setToolTip(Message.isEmpty() ? FPlainToolTip : Message);
  setAccessibleDescription(Message);
  if (!Message.isEmpty()) {
    if (isVisible()) QToolTip::showText(mapToGlobal(QPoint(0, height())), Message, this);
    QAccessibleEvent ev(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&ev);
  } else {
    QToolTip::hideText();
  }
  update();
}

void TRangeEdit::paintEvent(QPaintEvent *event) {
  TNumberEdit::paintEvent(event);
  if (FErrorText.isEmpty()) return;
  // A red frame marks the box whose value is refused, in both looks.
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, false);
  QPen pen(QColor(0xE0, 0x30, 0x30));
  pen.setWidth(2);
  p.setPen(pen);
  p.drawRect(rect().adjusted(1, 1, -1, -1));
}
