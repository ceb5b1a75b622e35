#include "LogPane.h"

#include <QEvent>
#include <QHelpEvent>
#include <QObject>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolTip>

namespace {

const char *const kTipsName = "bvCutLineTips";

// Answers the viewport's tooltip requests with the cut line under the mouse.
class TCutLineTips : public QObject {
 public:
  explicit TCutLineTips(QPlainTextEdit *log) : QObject(log), FLog(log) { setObjectName(QLatin1String(kTipsName)); }

  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() != QEvent::ToolTip) return QObject::eventFilter(watched, event);
    const auto *help = static_cast<QHelpEvent *>(event);
    const QString tip = CutLineTip(FLog, help->pos());
    if (tip.isEmpty())
      QToolTip::hideText();
    else
      QToolTip::showText(help->globalPos(), tip, FLog->viewport());
    return true;
  }

 private:
  QPlainTextEdit *FLog;
};

}  // namespace

void ScrollLogToEnd(QPlainTextEdit *Log) {
  if (!Log) return;
  QScrollBar *bar = Log->verticalScrollBar();
  bar->setValue(bar->maximum());
}

void AppendLogLine(QPlainTextEdit *Log, const QString &Line) {
  if (!Log) return;
  Log->appendPlainText(Line);
  // appendPlainText follows only when the view was at its end already.
  ScrollLogToEnd(Log);
}

void ShowCutLinesAsTips(QPlainTextEdit *Log) {
  if (!Log || Log->viewport()->findChild<QObject *>(QLatin1String(kTipsName), Qt::FindDirectChildrenOnly)) return;
  auto *tips = new TCutLineTips(Log);
  tips->setParent(Log->viewport());
  Log->viewport()->installEventFilter(tips);
}

QString CutLineTip(const QPlainTextEdit *Log, const QPoint &ViewportPos) {
  if (!Log) return QString();
  const QTextCursor at = Log->cursorForPosition(ViewportPos);
  const QTextBlock block = at.block();
  if (!block.isValid() || block.text().isEmpty()) return QString();
  // Only a point on the line itself, not the empty space below the last one.
  const QRect line = Log->cursorRect(at);
  if (ViewportPos.y() < line.top() || ViewportPos.y() > line.bottom()) return QString();
  // The view's horizontal offset is the scroll bar's value.
  const qreal left = Log->document()->documentMargin() - Log->horizontalScrollBar()->value();
  const qreal right = left + Log->fontMetrics().horizontalAdvance(block.text());
  if (left >= 0 && right <= Log->viewport()->width()) return QString();
  return block.text();
}
