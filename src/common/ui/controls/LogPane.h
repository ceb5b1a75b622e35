#pragma once
// The read-only log panes of the programs' windows: a plain text view with
// one line per event, not wrapped. The newest line is always in view, and a
// line that runs past the pane's right edge can still be read whole as the
// tooltip of that line.
#include <QPoint>
#include <QString>

class QPlainTextEdit;

// Appends Line to Log and scrolls to it, also when the user had scrolled up
// or the pane was hidden while lines came in.
void AppendLogLine(QPlainTextEdit *Log, const QString &Line);
// Scrolls Log to its newest line.
void ScrollLogToEnd(QPlainTextEdit *Log);

// From now on Log shows a line that its width cuts as that line's tooltip.
void ShowCutLinesAsTips(QPlainTextEdit *Log);
// The tooltip for a point of Log's viewport: the whole line there when the
// pane cuts it (at either edge); empty otherwise.
QString CutLineTip(const QPlainTextEdit *Log, const QPoint &ViewportPos);
