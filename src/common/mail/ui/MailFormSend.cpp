/*
 * Sends a form's test mail while the form's other direct child controls are locked, with a scope
 * guard so that the return unlocks them whatever the result.
 */
#include "mail/ui/MailFormSend.h"

#include "mail/mMailer10.h"

#include <QList>
#include <QPointer>
#include <QScopeGuard>
#include <QWidget>

bool SendFromForm(QWidget &Form, QWidget *CancelButton, TmMailer &Mailer) {
  QList<QPointer<QWidget>> disabled;
  const QPointer<QWidget> focus = Form.focusWidget();
  for (QWidget *w : Form.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
    // Windows of their own (the status window) stay as they are.
    if (w == CancelButton || w->isWindow() || !w->isEnabled()) continue;
    w->setEnabled(false);
    // Only widgets switched off here are listed, so a control that was already disabled stays
    // disabled.
    disabled << w;
  }
  const auto restore = qScopeGuard([&] {
    for (const QPointer<QWidget> &w : disabled)
      if (w) w->setEnabled(true);
    if (focus) focus->setFocus();
  });
  if (CancelButton) CancelButton->setFocus();
  return Mailer.Send() && Mailer.ErrorList().isEmpty();
}
