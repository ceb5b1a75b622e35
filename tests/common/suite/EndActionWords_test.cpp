// The words of "end" and "suspend" that the unattended runs take: each known
// one, the case of A-Z ignored, and an unknown one (a look-alike letter
// included) refused with a message that names it
// and what would have been taken.
#include "suite/EndActionWords.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

namespace {

struct WordCase {
  const char *Word;  // the option without its "/"
  bool Known;
  TDownMode Down;
  TSuspendMode Suspend;
  bool Lock;
};

void PrintTo(const WordCase &C, std::ostream *Os) { *Os << C.Word; }

class EndActionWords : public ::testing::TestWithParam<WordCase> {};

TEST_P(EndActionWords, AKnownWordIsTakenAnyOtherRefused) {
  const WordCase &c = GetParam();
  TEndActionChoice choice;
  QString error;
  ASSERT_TRUE(ReadEndActionOption(QString::fromUtf8(c.Word), choice, error));
  EXPECT_EQ(error.isEmpty(), c.Known) << error.toStdString();
  EXPECT_EQ(choice.Down, c.Down);
  EXPECT_EQ(choice.Suspend, c.Suspend);
  EXPECT_EQ(choice.LockScreen, c.Lock);
}

INSTANTIATE_TEST_SUITE_P(Words, EndActionWords,
                         ::testing::Values(WordCase{"end:shutdown", true, dmShutdown, smNone, false},
                                           WordCase{"END:LockDown", true, dmShutdown, smNone, true},
                                           WordCase{"end:logoff", true, dmLogOff, smNone, false},
                                           WordCase{"e:restart", true, dmRestart, smNone, false},
                                           WordCase{"end:poweroff", true, dmPowerOff, smNone, false},
                                           WordCase{"end:hybrid", true, dmHybridShutdown, smNone, false},
                                           WordCase{"suspend:standby", true, dmNone, smStandby, false},
                                           WordCase{"su:Hibernate", true, dmNone, smHibernate, false},
                                           // The value is a whole word: neither a part nor another option's word.
                                           WordCase{"end:shut", false, dmNone, smNone, false},
                                           WordCase{"end:suspend", false, dmNone, smNone, false},
                                           WordCase{"end:", false, dmNone, smNone, false},
                                           WordCase{"suspend:sleep", false, dmNone, smNone, false},
                                           WordCase{"suspend:shutdown", false, dmNone, smNone, false},
                                           // Letters that fold to s, k or i outside A-Z are other letters:
                                           // long s, Kelvin sign, dotted capital I.
                                           WordCase{"end:\u017Fhutdown", false, dmNone, smNone, false},
                                           WordCase{"end:loc\u212Adown", false, dmNone, smNone, false},
                                           WordCase{"suspend:h\u0130bernate", false, dmNone, smNone, false}));

TEST(EndActionWordsMessage, NamesTheValueAndTheAcceptedOnesAndKeepsTheFirstError) {
  TEndActionChoice choice;
  QString error;
  ASSERT_TRUE(ReadEndActionOption(QStringLiteral("end:suspend"), choice, error));
  EXPECT_EQ(error, QStringLiteral("Unknown value \"suspend\" of the option \"/end\". Accepted values: shutdown, "
                                  "lockdown, logoff, restart, poweroff, hybrid. Nothing was run."));
  ASSERT_TRUE(ReadEndActionOption(QStringLiteral("suspend:nap"), choice, error));
  EXPECT_TRUE(error.contains(QStringLiteral("\"suspend\" of the option \"/end\""))) << error.toStdString();
  QString second;
  ASSERT_TRUE(ReadEndActionOption(QStringLiteral("suspend:nap"), choice, second));
  EXPECT_EQ(second, QStringLiteral("Unknown value \"nap\" of the option \"/suspend\". Accepted values: standby, "
                                   "hibernate. Nothing was run."));
  // Other options are not read here.
  EXPECT_FALSE(ReadEndActionOption(QStringLiteral("force"), choice, error));
  EXPECT_FALSE(ReadEndActionOption(QStringLiteral("endless:1"), choice, error));
  // Nor is an option name spelt with a look-alike letter.
  EXPECT_FALSE(ReadEndActionOption(QStringLiteral("\u017Fuspend:standby"), choice, error));
}

}  // namespace
