/*
 * Builds the progress window once in the constructor, then lets ShowStatus prepare it for each
 * operation while SetStatus, SetInfo and SetProgress update it as the work runs. Both setters pass
 * their text through MinimizeName, so a long path fits the width of the bar. Cancel, Esc and a
 * close from the window manager meet in the button's click, which only raises Stopped. ShowStatus
 * lowers that flag again, so it has to be called before the operation starts polling.
 */
#include "StatusWindow.h"

#include "ui/controls/KxButtons.h"
#include "ui/controls/NewProgressBar.h"
#include "PathUtils.h"
#include "ui/look/SvgIconList.h"

#include <QCloseEvent>
#include <QLabel>

QString MinimizeName(const QString &name, const QFontMetrics &metrics, int maxWidth) {
  if (metrics.horizontalAdvance(name) <= maxWidth) return name;
  // Tries ever shorter character counts and measures each result, since in a proportional font the
  // count does not give the pixel width. A name of four characters or fewer skips the loop and is
  // elided below.
  for (int len = name.length() - 1; len > 3; --len) {
    const QString s = ShortenPath(name, len);
    if (metrics.horizontalAdvance(s) <= maxWidth) return s;
  }
  // Not even the last component fits: cut it in front.
  return metrics.elidedText(name, Qt::ElideLeft, maxWidth);
}

namespace {
constexpr int ClientWidth = 441;
constexpr int ButtonTop = 70;
constexpr int ButtonWidth = 96;
constexpr int ButtonHeight = 36;
}  // namespace

TStatusWindow::TStatusWindow(QWidget *parent) : TBvDialog(parent, DialogsDomain) {
  setObjectName(QStringLiteral("StatusWindow"));
  // No border icons: the window is closed by the operation that shows it.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setWindowTitle(Tr("Status"));
  resize(ClientWidth, 111);
  imlGlyphs = new TSvgIconList(this, 24);
  imlGlyphs->setObjectName(QStringLiteral("imlGlyphs"));
  imlGlyphs->AddNames({QStringLiteral("ok"), QStringLiteral("cancel")});

  StatusLabel = new QLabel(this);
  StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
  StatusLabel->setGeometry(10, 6, 421, 20);
  ProgLabel = new QLabel(this);
  ProgLabel->setObjectName(QStringLiteral("ProgLabel"));
  ProgLabel->setGeometry(10, 28, 421, 20);
  // Plain text keeps a name containing markup characters from being rendered as rich text.
  for (QLabel *l : {StatusLabel, ProgLabel}) l->setTextFormat(Qt::PlainText);

  ProgressBar = new TNewProgressBar(this);
  ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  ProgressBar->setGeometry(10, 53, 421, 11);
  ProgressBar->SetBackColor(QColor());
  ProgressBar->SetBackRole(QPalette::Base);
  ProgressBar->SetBarWidth(50);
  ProgressBar->SetBorder(0);
  ProgressBar->SetInterval(10);
  ProgressBar->SetStyle(npsNormal);
  ProgressBar->SetTransparent(false);

  btnCancel = new TKxButton(Tr("Cancel"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->SetImages(imlGlyphs);
  btnCancel->SetImageIndex(1);
  btnCancel->SetLayout(blGlyphLeft);
  btnCancel->SetCancel(true);
  btnCancel->setGeometry((ClientWidth - ButtonWidth) / 2, ButtonTop, ButtonWidth, ButtonHeight);
  connect(btnCancel, &QAbstractButton::clicked, this, [this]() { Stopped = true; });
  LoadIcons({imlGlyphs});
}

void TStatusWindow::ShowStatus(const QPoint &pos, const QString &title, const QString &status,
                               bool allowBreak, int interval) {
  const bool wasVisible = isVisible();
  Stopped = false;
  if (allowBreak) {
    // 70 + 36 + 5 gives 111, the height set in the constructor; without the button the window ends
    // at 70, where the button would begin.
    resize(width(), ButtonTop + ButtonHeight + 5);
    btnCancel->show();
  } else {
    resize(width(), ButtonTop);
    btnCancel->hide();
  }
  // A window being shown anew takes even an empty title, so the caption of the previous operation
  // does not linger.
  if (!wasVisible || !title.isEmpty()) setWindowTitle(title);
  ProgLabel->clear();
  StatusLabel->setText(status);
  if (!wasVisible) {
    if (interval > 0) {
      ProgressBar->SetInterval(interval);
      ProgressBar->SetStyle(npsContinuous);
      // Also when it was running before: it was stopped when the window hid.
      ProgressBar->Reset();
      ProgressBar->show();
    } else if (interval < 0) {
      ProgressBar->SetStyle(npsNormal);
      ProgressBar->SetPosition(0);
      ProgressBar->show();
    } else {
      ProgressBar->hide();
    }
    SetPosition(pos);
    CenterCancelButton();
  }
  if (wasVisible) {
    // Paints at once instead of waiting for the event loop, which a busy operation may not reach
    // soon.
    repaint();
  } else {
    show();
  }
}

void TStatusWindow::SetStatus(const QString &text) {
  StatusLabel->setText(MinimizeName(text, StatusLabel->fontMetrics(), ProgressBar->width()));
}

void TStatusWindow::SetInfo(const QString &text) {
  ProgLabel->setText(MinimizeName(text, ProgLabel->fontMetrics(), ProgressBar->width()));
}

void TStatusWindow::SetProgress(int value) {
  // std::clamp needs its lower bound first, so the limits are sorted: with Min 100 and Max 0, a
  // value of 150 becomes 100.
  const int lo = std::min(ProgressBar->Min(), ProgressBar->Max());
  const int hi = std::max(ProgressBar->Min(), ProgressBar->Max());
  ProgressBar->SetPosition(std::clamp(value, lo, hi));
}

void TStatusWindow::CenterCancelButton() {
  btnCancel->move((width() - btnCancel->width()) / 2, btnCancel->y());
}

void TStatusWindow::resizeEvent(QResizeEvent *event) {
  TBvDialog::resizeEvent(event);
  CenterCancelButton();
}

void TStatusWindow::hideEvent(QHideEvent *event) {
  // A hidden window has nothing to animate.
  if (!event->spontaneous()) ProgressBar->Stop();
  TBvDialog::hideEvent(event);
}

void TStatusWindow::reject() {
  // Without a visible, enabled button the request is dropped, so an operation started with
  // allowBreak false cannot be stopped by Esc. The inherited reject is not called, which leaves
  // the window open.
  if (btnCancel->isVisible() && btnCancel->isEnabled()) btnCancel->click();
}

void TStatusWindow::closeEvent(QCloseEvent *event) {
  if (event->spontaneous()) {
    // The window manager's close: a request to stop, not a close.
    reject();
    event->ignore();
    return;
  }
  TBvDialog::closeEvent(event);
}
