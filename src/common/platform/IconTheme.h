#pragma once
// Finding an icon by name as a desktop does (the freedesktop icon theme:
// the theme "hicolor" below the icon folders of the XDG data folders, then
// /usr/share/pixmaps), and the Icon= value of a launcher for a program of
// the suite.
#include <QString>
#include <QStringList>

// The folders an icon is looked for in, in this order: $XDG_DATA_HOME/icons
// (default ~/.local/share/icons), ~/.icons, every $XDG_DATA_DIRS entry + /icons
// (default /usr/local/share:/usr/share), /usr/share/pixmaps.
QStringList IconSearchFolders();
// The file of the themed icon Name (.png, .svg or .xpm) in the hicolor theme
// of those folders (where one of them holds the theme's index.theme) or
// directly in one of them; empty when there is none.
QString FindThemeIcon(const QString &Name);

// Where the build and an installation put a program's own icon: beside its
// folder, <program folder>/../share/icons/hicolor/scalable/apps/<name>.svg.
QString ProgramIconFile(const QString &ProgramFolder, const QString &Name);
// The Icon= value for the icon Name of a program in ProgramFolder: the name
// where the icon theme finds it (an installed suite), else the program's own
// icon file as an absolute path (a suite run from where it was built or
// unpacked), else the name as it is.
QString DesktopIconValue(const QString &Name, const QString &ProgramFolder);
