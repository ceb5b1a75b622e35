// The command line of BvStarter's desktop shortcuts and scheduled tasks: built
// from the dialog's choices, read back from stored ones, and stored the way
// a launcher's Exec line and a task's arguments keep it.
#include "starter/StarterShortcut.h"
#include "starter/StarterRun.h"

#include "platform/WinShell.h"
#include "sched/TaskCommandLine.h"

#include <gtest/gtest.h>

namespace {

// The groups the parser may return. Matches take their spelling and order from this list: "week
// end", "Daily" is read back as "Daily", "Week End", and a name that is not here, such as
// "Nowhere", is dropped.
const QStringList kGroups{QStringLiteral("Daily"), QStringLiteral("Week End"), QStringLiteral("Photos")};

}  // namespace

TEST(StarterShortcut, BuildsTheCommandLine) {
  struct Case {
    const char *name;
    // Filled by position: groups, action, terminate, write log, lock screen, error actions,
    // settings folder. A field added to or moved within TStarterShortcut shifts the values in each
    // row below.
    TStarterShortcut s;
    QStringList args;
  };
  // The lists are compared in order, so the place of each switch counts, not just its presence.
  // Values at their default leave no switch: an ActErr of 0 writes no /erractions and an empty
  // IniPath no /ini.
  const Case cases[] = {
      {"two groups, log, shut down, terminate",
       {{"Daily", "Week End"}, saShutdown, true, true, false, 0, ""},
       {"Daily", "Week End", "/force", "/logmode:1", "/end:shutdown", "/term"}},
      {"the settings folder carried through",
       {{"Daily"}, saNone, false, true, false, 0, "/home/anna/My Cfg/"},
       {"Daily", "/force", "/ini:/home/anna/My Cfg/", "/logmode:1"}},
      {"hibernate with terminate", {{"Daily"}, saHibernate, true, false, false, 0, ""},
       {"Daily", "/force", "/suspend:hibernate", "/term"}},
      {"terminate only goes with an end action", {{"Daily"}, saPrompt, true, false, true, 3, ""},
       {"Daily", "/force", "/lockscreen", "/prompt", "/erractions:3"}},
      {"standby, log off, restart", {{"Photos"}, saStandby, false, false, false, 0, ""},
       {"Photos", "/force", "/suspend:standby"}},
      {"log off", {{"Photos"}, saLogoff, false, false, false, 0, ""}, {"Photos", "/force", "/end:logoff"}},
      {"restart", {{"Photos"}, saRestart, false, false, false, 0, ""}, {"Photos", "/force", "/end:restart"}},
  };
  for (const Case &c : cases) EXPECT_EQ(BuildStarterShortcut(c.s), c.args) << c.name;
  // As the desktop launcher and the scheduled task store it.
  EXPECT_EQ(BuildExecLine(BuildStarterShortcut(cases[0].s)),
            QStringLiteral("Daily \"Week End\" /force /logmode:1 /end:shutdown /term"));
  // The second case is used for the space in its folder: the quotes go around the whole argument,
  // switch name included, so that it stays one argument when split again.
  EXPECT_EQ(JoinTaskArguments(BuildStarterShortcut(cases[1].s)),
            QStringLiteral("Daily /force \"/ini:/home/anna/My Cfg/\" /logmode:1"));
}

TEST(StarterShortcut, ReadsAStoredCommandLineBack) {
  struct Case {
    const char *name;
    QStringList args;
    // False is the reading for scheduled tasks: /lockscreen is then skipped without disturbing the
    // switches after it.
    bool allowLock;
    QStringList groups;
    TStarterAction action;
    bool term, log, lock;
    // Stays 0 both when the switch is absent and when its value is no number, as in
    // "/erractions:x".
    int actErr;
    const char *ini;
  };
  // Some rows rest on finer rules: one argument may hold several groups separated by commas,
  // "/logmode:" without a number turns the log on while "/logmode:0" leaves it off, and /term is
  // dropped when the action that finally counts is the prompt.
  const Case cases[] = {
      {"everything", {"week end", "Daily", "/force", "/ini:/cfg/x", "/logmode:1", "/lockscreen", "/end:shutdown", "/term",
                      "/erractions:5"},
       true, {"Daily", "Week End"}, saShutdown, true, true, true, 5, "/cfg/x"},
      {"poweroff is shut down", {"Daily", "/end:poweroff"}, true, {"Daily"}, saShutdown, false, false, false, 0, ""},
      // "lo" without a value is the lock screen: "logmode" needs its colon.
      {"abbreviated, other switch", {"-p", "-lo", "-t", "Daily,Photos,Nowhere"}, true, {"Daily", "Photos"}, saPrompt,
       false, false, true, 0, ""},
      {"a later action wins, terminate needs one", {"Daily", "/end:restart", "/prompt", "/t"}, true, {"Daily"},
       saPrompt, false, false, false, 0, ""},
      {"logmode without number, erractions without", {"/logmode:", "/erractions:x", "/suspend:standby"}, true, {},
       saStandby, false, true, false, 0, ""},
      {"logmode 0", {"/logmode:0", "/suspend:hibernate", "/term"}, true, {}, saHibernate, true, false, false, 0, ""},
      {"no lock screen for tasks", {"/lockscreen", "/end:logoff"}, false, {}, saLogoff, false, false, false, 0, ""},
      {"unknown words change nothing", {"/end:later", "/suspend:nap", "/dark"}, true, {}, saNone, false, false, false,
       0, ""},
  };
  for (const Case &c : cases) {
    const TStarterShortcut s = ParseStarterShortcut(c.args, kGroups, c.allowLock);
    EXPECT_EQ(s.Groups, c.groups) << c.name;
    EXPECT_EQ(s.Action, c.action) << c.name;
    EXPECT_EQ(s.Terminate, c.term) << c.name;
    EXPECT_EQ(s.WriteLog, c.log) << c.name;
    EXPECT_EQ(s.LockScreen, c.lock) << c.name;
    EXPECT_EQ(s.ActErr, c.actErr) << c.name;
    EXPECT_EQ(s.IniPath, QString::fromUtf8(c.ini)) << c.name;
  }
}

// Whatever the dialog writes, it reads back as it was, through the stored
// forms of a launcher and of a task.
TEST(StarterShortcut, RoundTripThroughTheStoredForms) {
  // The cast from the counter needs the actions to be numbered from 0 without gaps, with
  // StarterActionCount after the last one.
  for (int a = 0; a < StarterActionCount; ++a) {
    TStarterShortcut s;
    s.Groups = {QStringLiteral("Daily"), QStringLiteral("Week End")};
    s.Action = TStarterAction(a);
    // The builder writes /term only for actions that allow it, so a plain true here would come
    // back as false and fail the comparison.
    s.Terminate = CanTerminate(s.Action);
    // The two remainders give all four pairs of log and lock screen within the first four actions:
    // both at 0, neither at 1, log alone at 2, lock screen alone at 3.
    s.WriteLog = a % 2 == 0;
    s.LockScreen = a % 3 == 0;
    s.ActErr = a;
    // Space, percent sign and double quotes all have a special meaning in an Exec line, so this
    // path only survives if writer and reader agree on the escaping.
    s.IniPath = QStringLiteral("/home/anna/100% \"cfg\"/");
    QStringList fromExec;
    ASSERT_TRUE(ParseExecLine(BuildExecLine(BuildStarterShortcut(s)), fromExec));
    for (const QStringList &args : {fromExec, SplitTaskArguments(JoinTaskArguments(BuildStarterShortcut(s)))}) {
      const TStarterShortcut r = ParseStarterShortcut(args, kGroups, true);
      EXPECT_EQ(r.Groups, s.Groups);
      EXPECT_EQ(r.Action, s.Action);
      EXPECT_EQ(r.Terminate, s.Terminate);
      EXPECT_EQ(r.WriteLog, s.WriteLog);
      EXPECT_EQ(r.LockScreen, s.LockScreen);
      EXPECT_EQ(r.ActErr, s.ActErr);
      EXPECT_EQ(r.IniPath, s.IniPath);
    }
  }
}

// Whatever the dialog writes, BvStarter itself takes: an unattended run
// refuses what it does not know, and a shortcut or task it refused would
// never run its groups. Every action, with and without each box and the
// error handling carried through, as the launcher and the task keep it.
TEST(StarterShortcut, EveryLineTheDialogWritesIsTakenByTheProgram) {
  struct TExpected {
    TDownMode Down;
    TSuspendMode Suspend;
    bool Prompt;
  };
  // Indexed by the action's number, so the rows must stay in the order of TStarterAction. Each row
  // sets at most one of the three: action 3, for example, expects smHibernate with no down mode
  // and no prompt.
  const TExpected expected[StarterActionCount] = {
      {dmNone, smNone, false},    {dmNone, smNone, true},     {dmNone, smStandby, false}, {dmNone, smHibernate, false},
      {dmLogOff, smNone, false},  {dmShutdown, smNone, false}, {dmRestart, smNone, false},
  };
  for (int a = 0; a < StarterActionCount; ++a)
    for (int boxes = 0; boxes < 8; ++boxes)
      for (const int actErr : {0, 17}) {
        TStarterShortcut s;
        s.Groups = {QStringLiteral("Daily"), QStringLiteral("Week End")};
        s.Action = TStarterAction(a);
        // The three low bits of boxes stand for terminate, log and lock screen. With boxes at 5,
        // terminate and lock screen are set and the log is not, and terminate still falls away
        // where the action does not allow it.
        s.Terminate = (boxes & 1) && CanTerminate(s.Action);
        s.WriteLog = boxes & 2;
        s.LockScreen = boxes & 4;
        // 0 leaves /erractions out and 17 writes it, so the program has to accept the line in both
        // forms.
        s.ActErr = actErr;
        s.IniPath = a % 2 ? QStringLiteral("/home/anna/My Cfg/") : QString();
        const QStringList written = BuildStarterShortcut(s);
        // Adds the written line to a failure message, which would otherwise not tell which of the
        // many combinations failed.
        SCOPED_TRACE(written.join(u' ').toStdString());
        QStringList fromExec;
        ASSERT_TRUE(ParseExecLine(BuildExecLine(written), fromExec));
        for (const QStringList &args : {fromExec, SplitTaskArguments(JoinTaskArguments(written))}) {
          // A fresh run for each stored form, so nothing read from the launcher's line can hide a
          // switch lost in the task's.
          TStarterRun run;
          run.ReadCommandLine(args);
          EXPECT_EQ(run.CommandLineError, QString());
          EXPECT_TRUE(run.Force);
          // The groups were written as separate arguments and arrive joined by a comma, with the
          // space inside a name kept.
          EXPECT_EQ(run.ConfigList, QStringLiteral("Daily,Week End"));
          EXPECT_EQ(run.LogOffMode, expected[a].Down);
          EXPECT_EQ(run.SuspendMode, expected[a].Suspend);
          EXPECT_EQ(run.ActPrompt, expected[a].Prompt);
          EXPECT_EQ(run.TermProgs, s.Terminate);
          EXPECT_EQ(run.WriteLog, s.WriteLog);
          EXPECT_EQ(run.FLockScreen, s.LockScreen);
          EXPECT_EQ(run.IniOption, s.IniPath);
        }
      }
}
