// BvStarter's command line and the command lines it hands the backup program.
#include "starter/StarterRun.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

TEST(StarterCommandLine, Options) {
  struct Case {
    QStringList args;
    const char *expect;  // force term log prompt lock dark end suspend | ini | last | list
  };
  const Case cases[] = {
      {{"-lo:0", "Nightly"}, "------ 0 0 |  | Nightly | Nightly"},
      {{"/logmode:1", "/force"}, "F-L--- 0 0 |  |  | "},
      {{"/logmode:x"}, "--L--- 0 0 |  |  | "},  // not a number counts as 1
      {{"/logmode"}, "------ 0 0 |  |  | "},    // a valued option needs its colon
      {{"/end:lockdown"}, "----K- 2 0 |  |  | "},
      {{"/end:POWEROFF", "/suspend:hibernate"}, "------ 1 2 |  |  | "},
      {{"/end:logoff", "/e:restart"}, "------ 4 0 |  |  | "},
      {{"/end:sleep", "/suspend:standby"}, "------ 0 1 |  |  | "},
      {{"/t", "/p", "/l", "/d"}, "-T-PKD 0 0 |  |  | "},
      {{"A", "B", "/force:x", "/i:/home/u/My Files/"}, "------ 0 0 | /home/u/My Files/ | A | A,B"},
      {{"/home/u/task.buj", "-FORCE"}, "F----- 0 0 |  | /home/u/task.buj | /home/u/task.buj"},
      {{"A,B", "", "/lang:de", "/unknown"}, "------ 0 0 |  | A,B | A,B"},
  };
  for (const Case &c : cases) {
    TStarterRun r;
    r.ReadCommandLine(c.args);
    const QString flags = QString(r.Force ? "F" : "-") + (r.TermProgs ? "T" : "-") + (r.WriteLog ? "L" : "-") +
                          (r.ActPrompt ? "P" : "-") + (r.FLockScreen ? "K" : "-") + (r.UseDarkMode ? "D" : "-");
    const QString got = QStringLiteral("%1 %2 %3 | %4 | %5 | %6")
                            .arg(flags)
                            .arg(int(r.LogOffMode))
                            .arg(int(r.SuspendMode))
                            .arg(r.IniOption, r.LastTask, r.ConfigList);
    EXPECT_EQ(got, QString::fromUtf8(c.expect)) << c.args.join(' ').toStdString();
  }
}

TEST(StarterCommandLine, BackupProgramOptions) {
  TStarterRun r;
  r.BvPath = QStringLiteral("/opt/Bor vane/Borvane");
  struct Case {
    int status;
    bool splash, sound, runAs;
    QString logDir;
    QString iniPath;
    QStringList expect;  // after the program and "/startapp:bvstarter"
  };
  const Case cases[] = {
      {1, false, false, false, "", "", {"/prompt:delay", "/nosound", "/wait:7", "/force", "/noaction"}},
      // Values with blanks stay one argument each.
      {0,
       true,
       true,
       true,
       "/var/log/bv x",
       "/cfg dir/",
       {"/prompt:quiet", "/ini:/cfg dir/", "/logdir:/var/log/bv x", "/hide", "/elevate", "/force", "/noaction"}},
      {2, false, true, false, "", "", {"/prompt:wait", "/force", "/noaction"}},
      {3, false, true, false, "", "", {"/prompt:error", "/wait:7", "/force", "/noaction"}},
      {4, false, true, false, "", "", {"/prompt:silent", "/force", "/noaction"}},
      {9, false, true, false, "", "", {"/prompt:delay", "/force", "/noaction"}},
  };
  for (const Case &c : cases) {
    r.Settings.Groups.Clear();
    TTaskProperties *g = r.Settings.Groups.Add(QStringLiteral("G"));
    g->Status = c.status;
    g->NoSplash = c.splash;
    g->PlaySound = c.sound;
    g->RunAs = c.runAs;
    g->Delay = 7;
    g->AltLogDir = c.logDir;
    r.AIniPath = c.iniPath;
    const QStringList cmd = r.BuildCommandLine(0);
    ASSERT_GE(cmd.size(), 2);
    EXPECT_EQ(cmd[0], r.BvPath);
    EXPECT_EQ(cmd[1], QStringLiteral("/startapp:bvstarter"));
    EXPECT_EQ(cmd.mid(2), c.expect) << c.status;
  }
  EXPECT_TRUE(r.BuildCommandLine(5).isEmpty());
}

// With "force" nobody watches the run: an option it would pass over, or take
// for another, is refused before anything runs, and the message names it.
// The shortenings whose meaning is fixed keep it: "/l:de" is "lang" (and
// "logmode"), "/p" "portable" (and "prompt"), "-lo:0" "logmode".
TEST(StarterCommandLine, AnUnattendedRunRefusesWhatItWouldPassOver) {
  struct Case {
    const char *arg;
    bool refused;
  } cases[] = {
      {"/edn:shutdown", true},
      {"/endx:shutdown", true},
      {"--end=shutdown", true},
      {"/end", true},
      {"/shutdown", true},
      {"/force:x", true},
      {"/e:shutdown", true},  // "end" or "erractions"
      {"/logmode", true},
      {"/s", true},
      {"/\u017Fuspend:standby", true},
      {"/", true},
      {"/en:shutdown", false},
      {"/su:standby", false},
      {"/er:2", false},
      {"/erractions:1", false},
      {"-lo:0", false},
      {"/l:de", false},
      {"/p", false},
      {"/i:/home/u/cfg/", false},
      {"/d:plain", false},
      {"/portable", false},
      {"/t", false},
      {"/l", false},
      {"--FORCE", false},
      {"/home/u/group", false},
  };
  for (const Case &c : cases) {
    const QString arg = QString::fromUtf8(c.arg);
    TStarterRun r;
    r.ReadCommandLine({QStringLiteral("Nightly"), QStringLiteral("/force"), arg});
    EXPECT_EQ(!r.CommandLineError.isEmpty(), c.refused) << c.arg << ": " << r.CommandLineError.toStdString();
    if (c.refused) EXPECT_TRUE(r.CommandLineError.contains(QLatin1Char('"') + arg + QLatin1Char('"')));
    // A start with the window passes it over as before.
    TStarterRun window;
    window.ReadCommandLine({QStringLiteral("Nightly"), arg});
    EXPECT_EQ(window.CommandLineError, QString()) << c.arg;
  }
}
