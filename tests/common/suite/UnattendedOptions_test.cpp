// What an unattended run refuses on its command line: an option that names
// none of the program's, one that lacks its value, and a shortening that fits
// several options, unless its meaning is fixed. The table below is the
// program of a test, with the forms of the suite's own programs.
#include "suite/UnattendedOptions.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

namespace {

// Bare and valued options that share first letters, an end action, and a
// fixed shortening of its own ("/e:x" is "exclude").
const TProgramOptions kProgram{{{"force", ofBare},
                                {"prompt", ofBare},
                                {"logmode", ofValued},
                                {"logdir", ofValued},
                                {"exclude", ofValued},
                                {"end", ofEndAction},
                                {"suspend", ofEndAction},
                                {"status", ofValued},
                                {"dark", ofBare}},
                               {{"e", ofValued}},
                               false};

struct Case {
  const char *Arg;
  TOptionRefusal Reason;
  const char *Fits;  // the options it fits, joined by ","; named by a refusal
};

void PrintTo(const Case &C, std::ostream *Os) { *Os << C.Arg; }

class UnattendedOptions : public ::testing::TestWithParam<Case> {};

TEST_P(UnattendedOptions, RefusedOrTaken) {
  const Case &c = GetParam();
  const QString arg = QString::fromUtf8(c.Arg);
  const TRefusedOption r = FindRefusedOption(kProgram, {QStringLiteral("Profile"), arg});
  EXPECT_EQ(r.Reason, c.Reason) << r.Message.toStdString();
  if (c.Reason == orNone) {
    EXPECT_EQ(r.Message, QString());
  } else {
    EXPECT_EQ(r.Fits.join(QLatin1Char(',')), QString::fromLatin1(c.Fits));
    EXPECT_EQ(r.Argument, arg);
    EXPECT_TRUE(r.Message.contains(QLatin1Char('"') + arg + QLatin1Char('"'))) << r.Message.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Words, UnattendedOptions,
    ::testing::Values(
        // Whole names, shortenings that fit one option, any case of A-Z.
        Case{"/force", orNone, "force"}, Case{"-f", orNone, "force"}, Case{"--FORCE", orNone, "force"},
        Case{"/en:shutdown", orNone, "end"}, Case{"/logm:0", orNone, "logmode"}, Case{"/d", orNone, "dark"},
        Case{"/st:normal", orNone, "status"}, Case{"/ex:old*", orNone, "exclude"},
        // The start-up options every program takes, and their fixed shortenings:
        // "/l:de" is "lang" (also "logmode", "logdir"), "/p" "portable" (also "prompt").
        Case{"/lang:de", orNone, "lang"}, Case{"/ini:/home/u/x.ini", orNone, "ini"}, Case{"/po", orNone, "portable"},
        Case{"/design:plain", orNone, "design"}, Case{"/L:DE", orNone, "logmode,logdir,lang"},
        Case{"/p", orNone, "prompt,portable"}, Case{"/i:x", orNone, "ini"},
        // A fixed shortening of the program's own, unless its value is an end action's.
        Case{"/e:temp*,old", orNone, "exclude,end"}, Case{"/e:hybrid", orAmbiguous, "exclude,end"},
        Case{"/E:ShutDown", orAmbiguous, "exclude,end"},
        // Names no option: mistyped, another syntax, a bare option with a value,
        // no name at all, letters that only look like ASCII ones.
        Case{"/edn:shutdown", orUnknown, ""}, Case{"/endx:shutdown", orUnknown, ""},
        Case{"--end=shutdown", orUnknown, ""}, Case{"/shutdown", orUnknown, ""}, Case{"/force:x", orUnknown, ""},
        Case{"/", orUnknown, ""}, Case{"-", orUnknown, ""}, Case{"/:x", orUnknown, ""},
        Case{"/\u017Fuspend:standby", orUnknown, ""}, Case{"/\u0130ni:x", orUnknown, ""},
        // A valued option without its value.
        Case{"/end", orNoValue, "end"}, Case{"/su", orNoValue, "suspend"}, Case{"/ini", orNoValue, "ini"},
        Case{"/e", orNoValue, "exclude,end"},
        // Shortenings that fit several options, none of them fixed.
        Case{"/s:standby", orAmbiguous, "suspend,status"}, Case{"/lo:1", orAmbiguous, "logmode,logdir"},
        // A bare option never takes a value: "/d:x" is "design", not "dark".
        Case{"/d:x", orNone, "design"}));

TEST(UnattendedOptionsMessage, TellsWhatIsWrongAndNamesTheArgument) {
  EXPECT_EQ(FindRefusedOption(kProgram, {QStringLiteral("/edn:shutdown")}).Message,
            QStringLiteral("Unknown option \"/edn:shutdown\". Accepted options: /force, /prompt, /logmode, /logdir, "
                           "/exclude, /end, /suspend, /status, /dark, /lang, /ini, /portable, /design. Nothing was "
                           "run."));
  EXPECT_EQ(FindRefusedOption(kProgram, {QStringLiteral("/end")}).Message,
            QStringLiteral("The option \"/end\" needs a value after a colon (/end:...). Nothing was run."));
  EXPECT_EQ(FindRefusedOption(kProgram, {QStringLiteral("/e:hybrid")}).Message,
            QStringLiteral("The option \"/e:hybrid\" is short for more than one option (/exclude, /end): write more "
                           "of its name. Nothing was run."));
}

TEST(UnattendedOptionsScan, TheFirstRefusedArgumentAndNoOtherWord) {
  // Positional arguments and paths are no options; the first refusal is told.
  const TRefusedOption r =
      FindRefusedOption(kProgram, {QStringLiteral(""), QStringLiteral("/home/u/task.buj"), QStringLiteral("a:b"),
                                   QStringLiteral("/force"), QStringLiteral("/end"), QStringLiteral("/shutdown")});
  EXPECT_EQ(r.Reason, orNoValue);
  EXPECT_EQ(r.Argument, QStringLiteral("/end"));
  EXPECT_EQ(FindRefusedOption(kProgram, {QStringLiteral("Profile"), QStringLiteral("/home/u/x")}).Reason, orNone);
}

// A program that hands the options it does not know on to the main backup
// program refuses only the shortenings that fit several of its own.
TEST(UnattendedOptionsScan, HandedOnOptionsAreTheBackupProgramsToJudge) {
  const TProgramOptions planer{
      {{"ini", ofValued}, {"delay", ofValued}, {"interactive", ofBare}, {"dark", ofBare}}, {}, true};
  for (const char *arg : {"/hide", "/logmode:2", "/end:shutdown", "/end", "/delay", "--x=y", "/"})
    EXPECT_EQ(FindRefusedOption(planer, {QStringLiteral("Daily"), QString::fromLatin1(arg)}).Reason, orNone) << arg;
  const TRefusedOption r = FindRefusedOption(planer, {QStringLiteral("Daily"), QStringLiteral("/d:5")});
  EXPECT_EQ(r.Reason, orAmbiguous);
  EXPECT_EQ(r.Fits, (QStringList{QStringLiteral("delay"), QStringLiteral("design")}));
  EXPECT_EQ(FindRefusedOption(planer, {QStringLiteral("/del:5"), QStringLiteral("/i"), QStringLiteral("/i:x")}).Reason,
            orNone);
}

// A group, schedule or profile goes to its program as an argument of its
// own: a name that the command line takes for an option reaches no run, and
// the windows say why.
TEST(OptionLikeNames, NamesTheCommandLineTakesForAnOption) {
  struct NameCase {
    const char *Name;
    const char *Sign;  // the sign the reason names; empty when the name is taken
  } cases[] = {
      {"- Nightly -", "-"}, {"/Weekly", "/"},     {"-x", "-"},          {"--x", "-"},      {"/a:b/c", "/"},
      {"-", "-"},           {"/", "/"},           {"Nightly", ""},      {"a-b", ""},       {"a/b", ""},
      {"/home/u/x", ""},    {"Week End", ""},     {"default-release", ""},
  };
  for (const NameCase &c : cases) {
    const QString name = QString::fromUtf8(c.Name);
    const QString sign = QString::fromUtf8(c.Sign);
    SCOPED_TRACE(c.Name);
    if (sign.isEmpty()) {
      EXPECT_EQ(OptionLikeNameError(name), QString());
      EXPECT_EQ(MarkOptionLikeName(name, QStringLiteral("Shown")), QStringLiteral("Shown"));
      continue;
    }
    EXPECT_EQ(OptionLikeNameError(name),
              QStringLiteral("The name \"%1\" begins with \"%2\": a command line takes it for an option, so no "
                             "shortcut or scheduled task can name it.")
                  .arg(name, sign));
    // The window shows its own text for the name, the note after it.
    EXPECT_EQ(MarkOptionLikeName(name, QStringLiteral("Shown")),
              QStringLiteral("Shown  (no shortcuts or tasks)"));
  }
}

}  // namespace
