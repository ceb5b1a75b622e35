#pragma once
// The file-system side of the folder chooser: comparing folders, the free
// space of a volume and the folder of the network mounts.
#include <QString>

// Whether Path is the folder Root itself, compared on the canonical paths of
// both (so a link to the root, or the root reached through a link, counts as
// it); paths that do not exist are compared as cleaned absolute texts.
bool IsSameFolder(const QString &Path, const QString &Root);
// Whether Path lies below Root (not Root itself), comparing canonical paths.
bool IsBelowFolder(const QString &Path, const QString &Root);

// "<free> free of <total>" for the volume that holds Path, sizes in units of
// 1024; empty when the volume cannot be asked.
QString FreeSpaceText(const QString &Path);

// The folder shown for the network root: the deepest folder that holds every
// network mount of the mount table (so each mount is a folder below it);
// empty when nothing of that kind is mounted.
QString NetworkRootFolder();
