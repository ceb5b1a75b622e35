/*
 * Maps mode numbers to option words and back through one table indexed by mode, so its order must
 * match TStatusPromptMode; unknown input becomes spDelay.
 */
#include "StatusPrompt.h"

#include "StringUtils.h"

namespace {

const char *const kPromptWords[StatusPromptCount] = {"wait", "delay", "quiet", "error", "silent"};

}  // namespace

QString StatusPromptWord(int Mode) {
  if (Mode < 0 || Mode >= StatusPromptCount) Mode = spDelay;
  return QLatin1String(kPromptWords[Mode]);
}

int StatusPromptFromWord(const QString &Word) {
  for (int mode = 0; mode < StatusPromptCount; ++mode)
    if (SameOptionWord(Word, QLatin1String(kPromptWords[mode]))) return mode;
  return spDelay;
}
