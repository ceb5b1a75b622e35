#pragma once
// Where the keyboard is, in lists and read-only text views: a list marks its
// current entry, but an empty one shows nothing, and a read-only text view
// (a log) has no caret unless the keyboard may move through it. Such a control draws a frame in the look's selection
// colour just inside its edge while it has the keyboard focus.
class QAbstractScrollArea;
class QWidget;

// From now on View shows that frame when it has the focus and nothing else
// marks it (see FocusMarkShown). Calling it again changes nothing.
void ShowFocusMark(QAbstractScrollArea *View);
// The same for every list and text view below Parent.
void ShowFocusMarks(QWidget *Parent);
// Whether View draws its frame now: it has the focus and is an empty list or a
// read-only text view without a caret.
bool FocusMarkShown(const QAbstractScrollArea *View);
// Every window of the program, from now on (On) or no longer (!On), marks
// its lists and text views as ShowFocusMarks does when it is shown: the
// programs' main windows as well as their dialogs.
void ShowFocusMarksInEveryWindow(bool On);
