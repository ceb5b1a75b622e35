#include "StatusPrompt.h"

namespace {

const char *const kPromptWords[StatusPromptCount] = {"wait", "delay", "quiet", "error", "silent"};

}  // namespace

QString StatusPromptWord(int Mode) {
  if (Mode < 0 || Mode >= StatusPromptCount) Mode = spDelay;
  return QLatin1String(kPromptWords[Mode]);
}

int StatusPromptFromWord(const QString &Word) {
  for (int mode = 0; mode < StatusPromptCount; ++mode)
    if (Word.compare(QLatin1String(kPromptWords[mode]), Qt::CaseInsensitive) == 0) return mode;
  return spDelay;
}
