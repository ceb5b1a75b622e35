#pragma once
// BvPlaner's command line, its settings file name and the options it hands to
// the main backup program.
//
// Command line: every argument that is an option (see ClassifyArgument) is
// tested in this order: "ini" with a file as value, "delay" with a number of
// seconds, "interactive", "dark"; any other option is kept as it stands and
// passed on to the main backup program. The last positional argument is the
// schedule name.
#include <QString>
#include <QStringList>

struct TPlanerCommandLine {
  QString SchedName;          // schedule to run; empty: show the window
  QStringList OtherOptions;   // options for the main backup program, as given
  QString IniName;            // settings file given with "ini" (else unchanged)
  bool UseAltIni = false;     // "ini" was given
  int Wait = 5;               // seconds a timed message stays ("delay")
  bool IntAct = false;        // "interactive": ask before running a step again the same day
  bool UseDarkMode = false;   // "dark"
};

// Why a run of a schedule named in Args cannot follow them: an option
// shortened so that it fits several of BvPlaner's own ("/d:5": "delay" or the
// start-up option "design"). Options that name none of its own go on to the
// main backup program and are its to judge. Empty when nothing is refused.
QString RefusedPlanerOption(const QStringList &Args);

// Seconds a timed message stays when "delay" holds no number.
inline constexpr int DefaultMessageDelay = 5;

// Scans Args (the arguments after the program) into Cmd, which holds the
// defaults on entry. A relative "ini" value (folder placeholders expanded)
// names a file in AppPath; a value without extension gets ".ini".
void ParsePlanerCommandLine(const QStringList &Args, const QString &AppPath, TPlanerCommandLine &Cmd);

// The settings file when none is given on the command line: the settings
// folder (registry value IniPath, else AppPath; created) + PrgName + ".ini",
// carried over from the application-data folder or the previous suite version
// when it does not exist yet. Sets the suite's IniDir and MainIniName.
QString GetPlanerIniName(const QString &AppPath, const QString &PrgName);

// The options that scheduled tasks and shortcuts give BvPlaner, and that the
// main backup program gets when no other options were given: "/hide",
// "/logmode:1", and "/ini:" + IniName when the settings file came from the
// command line.
QStringList BuildDefOptions(const QString &IniName, bool UseAltIni);
