// The words of the main backup program's option "prompt" and the numbers the
// suite stores for them.
#include "suite/StatusPrompt.h"

#include <gtest/gtest.h>

namespace {

// The numbers are written out instead of using the constants, so renumbering these stored values
// fails here. Words are read in any case.
TEST(StatusPrompt, WordsAndTheirStoredNumbers) {
  struct Case {
    int mode;
    const char *word;
  } cases[] = {{0, "wait"}, {1, "delay"}, {2, "quiet"}, {3, "error"}, {4, "silent"}};
  for (const Case &c : cases) {
    EXPECT_EQ(StatusPromptWord(c.mode), QLatin1String(c.word)) << c.mode;
    EXPECT_EQ(StatusPromptFromWord(QLatin1String(c.word)), c.mode) << c.word;
    EXPECT_EQ(StatusPromptFromWord(QLatin1String(c.word).toString().toUpper()), c.mode) << c.word;
  }
}

TEST(StatusPrompt, PromptWordsRoundTrip) {
  for (int mode = spWait; mode <= spSilent; ++mode) EXPECT_EQ(StatusPromptFromWord(StatusPromptWord(mode)), mode);
  // Numbers outside the range become "delay", so 7 would come back as 1.
  EXPECT_EQ(StatusPromptWord(7), QStringLiteral("delay"));
  EXPECT_EQ(StatusPromptWord(-1), QStringLiteral("delay"));
}

TEST(StatusPrompt, AnyOtherWordIsDelay) {
  // Only a whole word counts: neither a beginning such as "qu" nor a leading space is accepted.
  for (const char *word : {"", "qu", "waiting", "none", " wait"})
    EXPECT_EQ(StatusPromptFromWord(QLatin1String(word)), spDelay) << word;
}

}  // namespace
