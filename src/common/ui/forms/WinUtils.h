#pragma once
// Window helpers every form of the suite uses: placing a form at a screen point
// inside its monitor's work area, measuring texts, screen positions next to
// controls, resolution scaling and read-only fields for screen readers. Ending
// the session is ExitWindows.h; the code pages a text can be decoded with are
// TextDecode.h.
//
// Sizes are Qt device-independent pixels: a size designed for 96 dpi is used as
// it stands and Qt maps it to the monitor, so a form's "resolution" is always 96.
#include <QFont>
#include <QFontMetrics>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

class QScreen;
class QWidget;

// Which monitor a centred form goes to.
enum TDefaultMonitor { dmDesktop = 0, dmPrimary = 1, dmMainForm = 2, dmActiveForm = 3 };

// Screen points with a meaning for SetFormPosition.
inline const QPoint CenterOnMainForm(-1, -1);
inline const QPoint CenterOnScreen(-1, 0);

// Resolution every design size refers to.
inline constexpr int DesignPixelsPerInch = 96;

// Distances kept to the work-area edges (96-dpi pixels).
inline constexpr int WorkAreaMarginLeft = 20;
inline constexpr int WorkAreaMarginRight = 20;
inline constexpr int WorkAreaMarginTop = 20;
inline constexpr int WorkAreaMarginBottom = 30;

// ---- main form --------------------------------------------------------------

// The program's main window, on which dialogs at (-1,-1) are centred. A program
// registers it once it has created it; without one, the active window is used.
void SetMainForm(QWidget *form);
QWidget *MainForm();

// ---- placement --------------------------------------------------------------

// The monitor nearest to a point (the one containing it, else the closest).
QScreen *ScreenNearestTo(const QPoint &pt);

// Moves (left, top) so that a box of the given size lies inside workArea, with
// the margins above. Pure arithmetic: the routine behind FitToWorkArea.
void FitToRect(const QRect &workArea, int &left, int &top, int width, int height);
// Rect moved into WorkArea: when it reaches beyond the right (bottom) edge its
// left (top) is placed Margin before that edge; a left (top) at or before the
// work area's own is then placed Margin inside it. Width and height are kept.
// Pure arithmetic, like FitToRect, with one margin all round.
inline constexpr int FitRectMargin = 50;
QRect FitRectToWorkArea(const QRect &WorkArea, const QRect &Rect, int Margin = FitRectMargin);
// The same on the work area of the monitor nearest to (left, top).
void FitToWorkArea(int &left, int &top, int width, int height);
// FitToWorkArea on a form's current frame, then moves it there.
void AdjustFormPosition(QWidget *form);
// Places a form: (-1,0) centres it on the monitor chosen by `monitor`, (-1,-1)
// on the main form; any other point is its top-left corner (its bottom-left with
// `above`), a negative coordinate keeping the form's current one; the result is
// kept inside the work area.
void SetFormPosition(QWidget *form, const QPoint &pos, bool above = false,
                     TDefaultMonitor monitor = dmActiveForm);
// The monitor a form placed at pos will go to (its work area bounds the form's
// size before it is placed): the one nearest to the point, the monitor chosen
// by `monitor` for (-1,0), the main form's for (-1,-1).
QScreen *FormTargetScreen(const QWidget *form, const QPoint &pos, TDefaultMonitor monitor = dmActiveForm);

// Screen positions (a control without parent gives its own position).
QPoint GetCursorPosition();
QPoint GetCursorPoint(const QPoint &offset);
QPoint GetControlTopLeft(const QWidget *control, const QPoint &offset = QPoint());
QPoint GetControlBottomLeft(const QWidget *control, const QPoint &offset = QPoint());
QPoint GetControlBottomLeftXY(const QWidget *control, int dx, int dy);
QPoint GetControlTopRight(const QWidget *control, const QPoint &offset = QPoint());
QPoint GetControlBottomRight(const QWidget *control, const QPoint &offset = QPoint());

// ---- text measurement -------------------------------------------------------

// Lines of a text: split at CR LF, and at a lone LF or CR as texts on this
// platform also use.
QStringList SplitTextLines(const QString &text);
// Number of lines (line breaks + 1; a trailing break counts an empty last line).
int GetLineCount(const QString &text);
// Width of a one-line text ("&" marks no mnemonic here: measured as written).
int GetTextWidth(const QString &text, const QFont &font);
// Width of the widest line of a text.
int GetMaxTextWidthForFont(const QString &text, const QFont &font);
int GetMaxTextWidth(const QString &text, const QFontMetrics &metrics);
// Width of the widest string of a list.
int GetMaxListWidth(const QStringList &strings, const QFont &font);
// Widest line, and the height of "X" times the number of lines.
QSize GetTextSize(const QString &text, const QFont &font);
// Breaks every line of a text that is wider than maxWidth, at a word boundary
// where there is one and anywhere else (long paths); returns the lines.
QStringList WrapTextLines(const QString &text, const QFont &font, int maxWidth);

// ---- resolution -------------------------------------------------------------

// Resolution of a form's monitor in device-independent pixels (always 96).
int FormPixelsPerInch(const QWidget *form);
int MonitorPixelsPerInch(const QScreen *monitor);
// Value * to / from, rounded (the integer multiply-divide of the scaling).
int MulDivRound(int value, int numerator, int denominator);
int ScaleToFormDpi(int value, const QWidget *form);
int ScaleToMonitorDpi(int value, const QScreen *monitor);
int ScaleFromDpiToForm(int value, int fromPpi, const QWidget *form);
// The point (x, y) given for 96 dpi, on the form's monitor (as it stands here).
QPoint ScalePoint(int x, int y, const QWidget *form);
// Combo boxes that draw their items at a fixed height carry it in the property
// "bvItemHeight"; after a resolution change every such box below control gets
// it scaled by newPpi / oldPpi. Nothing happens when both are equal.
void ScaleComboItemHeights(QWidget *control, int oldPpi, int newPpi);

// ---- accessibility and layout -----------------------------------------------

// Labels and read-only edits below control become reachable with Tab when
// value is set (the forms pass whether a screen reader is running); otherwise
// labels take no focus and read-only edits only a click.
void SetReadOnlyTabStops(QWidget *control, bool value);
// The form's client width := button's right edge + margin.
void AdjustClientWidth(QWidget *form, const QWidget *button, int margin);
// Client width and height := the button's right and bottom edge + margin.
void AdjustClientSize(QWidget *form, const QWidget *button, int margin);
