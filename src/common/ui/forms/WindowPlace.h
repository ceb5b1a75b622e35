#pragma once
// A main window's place between runs. What is stored is the top-left corner of
// the window's frame (title bar included), and it is restored as the frame's
// corner. The frame is known only once the window manager has framed the
// window: moved before that, the window's inside would land where its frame
// belongs, and every start would move the window up by its title bar.
#include <QPoint>

class QWidget;

// The place to store: the top-left corner of the window's frame; for a window
// whose restored place is still waiting for the window manager (one never
// shown), that place.
QPoint WindowPlace(const QWidget *Form);

// Puts the top-left corner of the window's frame at Place, kept inside the work
// area of the screen nearest to it. A window that is not framed yet goes there
// at once as well as it can and is moved again once the window manager has
// framed it.
void RestoreWindowPlace(QWidget *Form, const QPoint &Place);
