#pragma once
// The suite's message dialog as the voice of units below the forms, which
// cannot show it themselves: each installs it into the hook such a unit offers.

// The message dialogs as the questions and errors of volume-label paths
// (suite/TaskLogs.h): the retry question, and errors at the mouse position.
void InstallVolumePathDialogs();
// The error dialog as the report of an unknown look (ui/look/StyleUtils.h).
// The suite's main block installs it.
void InstallStyleErrorDialog();
