#pragma once
// The main backup program's status-window modes: the words of its option
// "prompt" and the numbers the suite stores for them in settings files and
// scheduled tasks.
#include <QString>

enum TStatusPromptMode : int {
  spWait = 0,    // "wait": the status window waits for a click
  spDelay = 1,   // "delay": it closes after the seconds of "wait"
  spQuiet = 2,   // "quiet": no status window
  spError = 3,   // "error": it waits only after errors, else closes after the seconds
  spSilent = 4,  // "silent": no status window except on errors
};
inline constexpr int StatusPromptCount = 5;
// The modes in the order a starter group and a desktop shortcut list and store
// them (quiet first): their item index -> the mode.
inline constexpr int StatusPromptListOrder[StatusPromptCount] = {spQuiet, spDelay, spWait, spError, spSilent};

// The seconds of "wait" that the windows offer: how long the status window of
// the modes that close by themselves stays.
inline constexpr int MinWaitTime = 1;
inline constexpr int MaxWaitTime = 99;

// The "prompt" word of a mode; an unknown mode counts as spDelay.
QString StatusPromptWord(int Mode);
// The mode of a whole "prompt" word (the case of A-Z ignored); any other
// word is spDelay.
int StatusPromptFromWord(const QString &Word);
