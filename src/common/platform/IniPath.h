#pragma once
// The suite's settings folder as the user's registry names it (the value
// "IniPath" of Software\Borvane6), resolved as the base does it
// (ResolveSettingsDir of BuConsts.h).
#include <QString>

// The string value "IniPath" of Software\Borvane6 in the user's registry, as
// stored; Default when the key or value is missing, empty or not a string.
QString GetIniPath(const QString &Default);
// The main windows' settings folder: ResolveSettingsDir of GetIniPath(Default),
// created with all missing levels; Default (resolved) when that fails. Sets
// IniDir and MainIniName and returns IniDir.
QString InitIniDir(const QString &Default);
// The same for a program that may run from a stick: the program's own folder
// when there is no application-data folder (AppPath empty) or the program
// folder lies on a USB drive, so that its settings travel with it; else
// InitIniDir(AppPath).
QString InitIniDirOrProgramFolder(const QString &AppPath);
