// BvPlaner's command line and the options it hands on.
#include "planer/PlanerOptions.h"

#include "BuConsts.h"
#include "TestEnv.h"
#include "planer/PlanerProgram.h"
#include "suite/BvUtils.h"
#include "sched/TaskCommandLine.h"
#include "sched/TaskIdentity.h"
#include "sched/ui/DesktopIconOptions.h"
#include "suite/BackupResult.h"
#include "suite/StatusPrompt.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

namespace {

// A run of a schedule refuses a shortening that fits two of BvPlaner's own
// options; what names none of them goes on to the main backup program, which
// judges it, the wizard's "/end:shutdown" and "/prompt:delay" included.
TEST(PlanerCommandLine, AScheduledRunRefusesOnlyShorteningsOfItsOwnThatFitSeveral) {
  for (const char *arg : {"/d:5", "/De:10"}) {
    const QString message = RefusedPlanerOption({QStringLiteral("Daily"), QString::fromLatin1(arg)});
    EXPECT_EQ(message, QStringLiteral("The option \"%1\" is short for more than one option (/delay, /design): write "
                                      "more of its name. Nothing was run.")
                           .arg(QString::fromLatin1(arg)));
  }
  for (const char *arg : {"/del:5", "/des:plain", "/d", "/i", "/i:x", "/l:de", "/p", "/end:shutdown", "/end",
                          "/prompt:delay", "/hide", "/logmode:1", "/edn:shutdown", "--delay=5", "/"})
    EXPECT_EQ(RefusedPlanerOption({QStringLiteral("Daily"), QString::fromLatin1(arg)}), QString()) << arg;
}

// What the window writes for BvPlaner, built by the shortcut dialog's and
// the wizard's own code across their settings, runs the schedule: nothing is
// refused, the schedule is the one named, and every option but the settings
// file goes on to the main backup program.
TEST(PlanerCommandLine, EveryLineTheDialogsWriteRunsTheSchedule) {
  const QString jobDir = QStringLiteral("/home/u/Documents/Borvane/");
  const QString ini = QStringLiteral("/home/u/My Settings/BvPlaner.ini");
  const auto expectRuns = [&](const QStringList &Args, const QString &Schedule, bool AltIni, bool Interactive) {
    SCOPED_TRACE(Args.join(u' ').toStdString());
    EXPECT_EQ(RefusedPlanerOption(Args), QString());
    TPlanerCommandLine cmd;
    ParsePlanerCommandLine(Args, QStringLiteral("/home/u/.config/Borvane6/"), cmd);
    EXPECT_EQ(cmd.SchedName, Schedule);
    EXPECT_EQ(cmd.UseAltIni, AltIni);
    if (AltIni) EXPECT_EQ(cmd.IniName, ini);
    EXPECT_EQ(cmd.IntAct, Interactive);
    QStringList handedOn = Args.mid(1);
    handedOn.removeAll(BuildOptionValue(BvOpt::Ini, ini));
    handedOn.removeAll(QStringLiteral("/interactive"));
    EXPECT_EQ(cmd.OtherOptions, handedOn);
  };
  int row = 0;
  for (const QString &schedule : {QStringLiteral("Daily"), QStringLiteral("Week End")})
    for (const bool altIni : {false, true}) {
      TPlanerProgram program(nullptr);
      program.Runner.DefOptions = BuildDefOptions(ini, altIni);
      const QString defOptions = program.DefOptionsText();
      // The desktop shortcut: the launcher starts the schedule with the
      // dialog's options, then "/interactive".
      for (int action = 0; action < ShortcutActionCount; ++action)
        for (const bool changeable : {true, false}) {
          TDesktopIconOptions o;
          ParseDesktopIconOptions(defOptions, o);
          o.Status = row % ShortcutStatusCount;
          o.NoSplash = row % 2;
          o.ActionChangeable = changeable;
          o.Action = action;
          o.ActErr = (row * 7) % (ErrorActionMask + 1);
          ++row;
          expectRuns(QStringList{schedule} + ShortcutOptionArguments(BuildDesktopIconOptions(o)) +
                         QStringList{QStringLiteral("/interactive")},
                     schedule, altIni, true);
        }
      // The scheduled task: the wizard's program page over its settings, as
      // stored and split by the runner.
      for (int end = 0; end <= 5; ++end)
        for (int prompt = 0; prompt < StatusPromptCount; ++prompt) {
          TTaskProgramOptions o;
          o.Action = paSchedule;
          ParseOptions(NewTaskArguments(paSchedule, jobDir, schedule, defOptions), jobDir, o);
          o.EndAction = end;
          o.Prompt = prompt;
          o.Wait = 7;
          o.Hide = row % 2;
          o.Parallel = row % 3 == 0;
          o.ActErr = row % (ErrorActionMask + 1);
          o.Priority = row % 3;
          o.LogMode = row % 4;
          ++row;
          expectRuns(SplitTaskArguments(StoredTaskArguments(o, jobDir)), schedule, altIni, false);
        }
    }
}

TEST(PlanerCommandLine, Table) {
  const QString app = QStringLiteral("/home/u/.config/Borvane6/");
  struct Case {
    QStringList args;
    QString sched;
    QStringList other;
    QString ini;
    int wait;
    bool intAct, dark;
  };
  const Case cases[] = {
      {{}, {}, {}, {}, 5, false, false},
      {{"Daily"}, "Daily", {}, {}, 5, false, false},
      // The last positional argument counts.
      {{"One", "Two words"}, "Two words", {}, {}, 5, false, false},
      {{"/delay:10", "Daily"}, "Daily", {}, {}, 10, false, false},
      {{"-DELAY:x"}, {}, {}, {}, 5, false, false},
      {{"/del:3", "/int", "-dark"}, {}, {}, {}, 3, true, true},
      // Anything else goes to the main backup program as it stands.
      {{"Daily", "/logmode:2", "-hide", "/noaction"}, "Daily", {"/logmode:2", "-hide", "/noaction"}, {}, 5,
       false, false},
      // A valued option needs its colon: "/delay" alone is passed on.
      {{"/delay"}, {}, {"/delay"}, {}, 5, false, false},
      {{"/ini:other"}, {}, {}, app + "other.ini", 5, false, false},
      {{"/ini:/etc/bv/plan.conf", "S"}, "S", {}, "/etc/bv/plan.conf", 5, false, false},
      // A file path is no option.
      {{"/home/u/name"}, "/home/u/name", {}, {}, 5, false, false},
  };
  for (const Case &c : cases) {
    TPlanerCommandLine cmd;
    ParsePlanerCommandLine(c.args, app, cmd);
    const std::string what = c.args.join(' ').toStdString();
    EXPECT_EQ(cmd.SchedName, c.sched) << what;
    EXPECT_EQ(cmd.OtherOptions, c.other) << what;
    EXPECT_EQ(cmd.IniName, c.ini) << what;
    EXPECT_EQ(cmd.UseAltIni, !c.ini.isEmpty()) << what;
    EXPECT_EQ(cmd.Wait, c.wait) << what;
    EXPECT_EQ(cmd.IntAct, c.intAct) << what;
    EXPECT_EQ(cmd.UseDarkMode, c.dark) << what;
  }
}

TEST(PlanerCommandLine, IniValueWithFolderPlaceholder) {
  TPlanerCommandLine cmd;
  ParsePlanerCommandLine({QStringLiteral("/ini:%userprofile%/plan")}, QStringLiteral("/app/"), cmd);
  EXPECT_TRUE(cmd.UseAltIni);
  EXPECT_EQ(cmd.IniName, QDir::homePath() + QStringLiteral("/plan.ini"));
}

TEST(PlanerCommandLine, DefaultOptions) {
  EXPECT_EQ(BuildDefOptions(QStringLiteral("/x/BvPlaner.ini"), false),
            (QStringList{QStringLiteral("/hide"), QStringLiteral("/logmode:1")}));
  EXPECT_EQ(BuildDefOptions(QStringLiteral("/my files/p.ini"), true),
            (QStringList{QStringLiteral("/hide"), QStringLiteral("/logmode:1"), QStringLiteral("/ini:/my files/p.ini")}));
}

TEST(PlanerCommandLine, SettingsFileInTheSettingsFolder) {
  const QString app = bvtest::newTempDir() + QStringLiteral("/Borvane6/");
  const QString name = GetPlanerIniName(app, QStringLiteral("BvPlaner"));
  EXPECT_EQ(name, app + QStringLiteral("BvPlaner.ini"));
  EXPECT_TRUE(QFileInfo(app).isDir());
  EXPECT_EQ(IniDir, app);
}

}  // namespace
