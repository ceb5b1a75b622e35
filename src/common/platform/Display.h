#pragma once
// Whether a person can see this run: the one test for "is there a display"
// that the message dialog, the batch-run check and the programs' start share.

// True when DISPLAY or WAYLAND_DISPLAY names a display.
bool HasGraphicalDisplay();

// A run without a display (a timer, a login over the network) still needs the
// application object for its dialogs: Qt's offscreen platform serves, and the
// dialogs then answer by themselves on standard error. Call before the
// application object exists. A platform that needs no display of its own is
// kept when it was chosen on purpose.
void UseOffscreenWithoutDisplay();
