/*
 * Ties the enabled state of a group box's direct child widgets to its tick: toggled and SetChecked
 * run ApplyChecked over them, while childEvent covers widgets added later.
 */
#include "CheckGroupBox.h"

#include <QChildEvent>

TCheckGroupBox::TCheckGroupBox(QWidget *parent) : TCheckGroupBox(QString(), parent) {}

TCheckGroupBox::TCheckGroupBox(const QString &caption, QWidget *parent) : QGroupBox(caption, parent) {
  setCheckable(true);
  setChecked(false);
  connect(this, &QGroupBox::toggled, this, [this] { ApplyChecked(); });
  connect(this, &QGroupBox::clicked, this, [this] { Q_EMIT OnCheckClick(); });
}

void TCheckGroupBox::SetChecked(bool Value) {
  // setChecked emits toggled only on a change; the call after it brings the children in line even
  // when the tick stays the same.
  setChecked(Value);
  ApplyChecked();
}

// Every control inside follows the tick, also one the program disabled or
// added later.
void TCheckGroupBox::ApplyChecked() {
  const bool on = isChecked();
  for (QWidget *w : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) w->setEnabled(on);
}

void TCheckGroupBox::childEvent(QChildEvent *event) {
  QGroupBox::childEvent(event);
  if (event->type() == QEvent::ChildAdded && event->child()->isWidgetType())
    static_cast<QWidget *>(event->child())->setEnabled(isChecked());
}
