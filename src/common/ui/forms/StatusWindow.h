#pragma once
// A small modeless window that tells the user what a longer operation is
// doing: a title, a status line, an information line, a progress bar that
// either runs by itself or shows a position, and an optional "Cancel" button
// that the operation polls through Stopped. Created once and reused: every
// ShowStatus starts a new operation; the caller hides the window when done.
#include "BvDialog.h"

#include <QFontMetrics>
#include <QString>

class QLabel;
class TKxButton;
class TNewProgressBar;
class TSvgIconList;

// A path shortened to maxWidth pixels by putting "..." in place of leading
// folders (the last component stays whole as long as it fits).
QString MinimizeName(const QString &name, const QFontMetrics &metrics, int maxWidth);

class TStatusWindow : public TBvDialog {
  Q_OBJECT
 public:
  explicit TStatusWindow(QWidget *parent = nullptr);

  // Starts an operation. allowBreak shows the cancel button. Only when the
  // window is not yet visible: interval > 0 lets the bar run by itself at
  // that many milliseconds per step, interval < 0 shows a position from 0,
  // interval 0 hides the bar; and the window goes to pos. An empty title
  // keeps the caption of a window that is already shown.
  void ShowStatus(const QPoint &pos, const QString &title, const QString &status, bool allowBreak,
                  int interval);

  void SetStatus(const QString &text);
  void SetInfo(const QString &text);
  // The bar's position, kept within its range.
  void SetProgress(int value);

  // The user pressed Cancel since the last ShowStatus.
  bool Stopped = false;

  QLabel *StatusLabel;
  QLabel *ProgLabel;
  TNewProgressBar *ProgressBar;
  TKxButton *btnCancel;
  TSvgIconList *imlGlyphs;

 protected:
  void resizeEvent(QResizeEvent *event) override;
  void hideEvent(QHideEvent *event) override;
  void closeEvent(QCloseEvent *event) override;

 public Q_SLOTS:
  // Esc and the window manager's close only ask the operation to stop.
  void reject() override;

 private:
  void CenterCancelButton();
};
