#include "BvDialog.h"

#include "ui/controls/FocusMark.h"

#include "BuConsts.h"

#include "ui/controls/KxButtons.h"
#include "ui/look/SvgIconList.h"
#include "ui/look/ZipImages.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QShowEvent>

TShowHint ShowFormHint = nullptr;

namespace {

// The least size of a dialog's OK and Cancel buttons in a row.
constexpr QSize kOkCancelMinSize(101, 34);

}  // namespace

TBvDialog::TBvDialog(QWidget *parent, const char *textDomain)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      FTextDomain(textDomain ? textDomain : DefaultDomain) {}

TBvDialog::~TBvDialog() {
  if (FPreviewInstalled) qApp->removeEventFilter(this);
}

QString TBvDialog::Tr(const char *msgid) const { return BvTrD(FTextDomain, msgid); }

void TBvDialog::LoadIcons(const QList<TSvgIconList *> &lists) { LoadIconSet(QStringLiteral("dialogs"), lists); }

void TBvDialog::SetPosition(const QPoint &pos, bool above, TDefaultMonitor monitor) {
  FPos = pos;
  FAbove = above;
  FMonitor = monitor;
  FPositionPending = true;
  if (isVisible()) {
    FPositionPending = false;
    SetFormPosition(this, FPos, FAbove, FMonitor);
  }
}

int TBvDialog::ShowModalAt(const QPoint &pos, bool above, TDefaultMonitor monitor) {
  SetPosition(pos, above, monitor);
  return exec();
}

TKxButton *TBvDialog::CancelButton() const {
  for (TKxButton *b : findChildren<TKxButton *>()) {
    if (b->Cancel() && b->window() == this) return b;
  }
  return nullptr;
}

QString TBvDialog::FocusedHint() const {
  const QWidget *w = focusWidget();
  if (!w) return QString();
  if (auto *e = qobject_cast<const QLineEdit *>(w)) {
    if (!e->placeholderText().isEmpty()) return e->placeholderText();
  }
  return w->toolTip();
}

bool TBvDialog::FormKeyDown(QKeyEvent *event) {
  if (event->key() == Qt::Key_F11 && event->modifiers() == Qt::NoModifier) {
    const QString hint = FocusedHint();
    if (!hint.isEmpty() && ShowFormHint) ShowFormHint(hint);
    return true;
  }
  return false;
}

void TBvDialog::showEvent(QShowEvent *event) {
  if (!event->spontaneous()) {
    if (FAutoReadOnlyTabStops) SetReadOnlyTabStops(this, ScreenReaderActive);
    // An empty list or a read-only text shows the keyboard focus too.
    ShowFocusMarks(this);
    if (!FPreviewInstalled) {
      qApp->installEventFilter(this);
      FPreviewInstalled = true;
    }
  }
  QDialog::showEvent(event);
  if (FPositionPending) {
    FPositionPending = false;
    SetFormPosition(this, FPos, FAbove, FMonitor);
  } else if (!event->spontaneous()) {
    AdjustFormPosition(this);
  }
}

void TBvDialog::hideEvent(QHideEvent *event) {
  if (FPreviewInstalled && !event->spontaneous()) {
    qApp->removeEventFilter(this);
    FPreviewInstalled = false;
  }
  QDialog::hideEvent(event);
}

bool TBvDialog::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
    auto *w = static_cast<QWidget *>(watched);
    // A key not taken by a control travels up to its parents and passes here
    // again: look at it once, where it starts (the focused control, or the
    // form itself when none of its controls has the focus). Keys meant for a
    // dialog opened from this form are that dialog's.
    QWidget *focus = QApplication::focusWidget();
    const bool focusInside = focus && (focus == this || isAncestorOf(focus));
    const bool start = focusInside ? w == focus : w == this;
    if (start) {
      if (FormKeyDown(static_cast<QKeyEvent *>(event))) return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TBvDialog::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    if (TKxButton *b = CancelButton()) {
      // A cancel button that is hidden or disabled makes Esc do nothing.
      if (b->isVisible() && b->isEnabled()) b->click();
    } else {
      done(mrCancel);
    }
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TBvDialog::reject() { done(mrCancel); }

void TBvDialog::closeEvent(QCloseEvent *event) {
  // The close box ends the form with mrCancel, whatever its buttons say.
  if (isVisible()) done(mrCancel);
  event->accept();
}

void NewOkCancelButtons(QWidget *Parent, TSvgIconList *Images, int OkImage, int CancelImage, TKxButton *&Ok,
                        TKxButton *&Cancel, const QString &OkCaption, const QString &CancelCaption,
                        bool OkDefault) {
  Ok = new TKxButton(OkCaption, Parent);
  Ok->setObjectName(QStringLiteral("OKBtn"));
  Cancel = new TKxButton(CancelCaption, Parent);
  Cancel->setObjectName(QStringLiteral("CancelBtn"));
  Ok->SetImageIndex(OkImage);
  Cancel->SetImageIndex(CancelImage);
  for (TKxButton *b : {Ok, Cancel}) {
    b->SetImages(Images);
    b->SetLayout(blGlyphLeft);
  }
  Ok->SetModalResult(mrOk);
  if (OkDefault) Ok->setDefault(true);
  Cancel->SetModalResult(mrCancel);
  Cancel->SetCancel(true);
}

QHBoxLayout *NewOkCancelRow(QWidget *Parent, TSvgIconList *Images, int OkImage, TKxButton *&Ok,
                            TKxButton *&Cancel, const QString &OkCaption, const QString &CancelCaption,
                            bool OkDefault) {
  auto *row = new QHBoxLayout;
  row->addStretch(1);
  NewOkCancelButtons(Parent, Images, OkImage, OkImage + 1, Ok, Cancel, OkCaption, CancelCaption, OkDefault);
  for (TKxButton *b : {Ok, Cancel}) {
    b->setMinimumSize(kOkCancelMinSize);
    row->addWidget(b);
  }
  return row;
}
