#pragma once
// The forms' side of the icon sets: each form hands its SVG icon lists to
// LoadZipIcons once it has built them, and every icon whose name the loaded
// archive of the group holds (as "<name>.svg", ASCII case ignored) takes the
// archive's picture. With the style "none", without an archive, for a missing
// or damaged entry the icon keeps its built-in picture.
#include "IconSets.h"

#include <QList>
#include <QString>

class TSvgIconList;

// AImgGroup empty means "default".
void LoadZipIcons(const QString &AImgGroup, const QList<TSvgIconList *> &ItemLists);
void LoadDefaultZipIcons(const QList<TSvgIconList *> &ItemLists);

// Gives every list the artwork of the icon set of the group ("dialogs",
// "default", ...) for the style the user chose; items the set lacks keep their
// picture. Every form calls it once when it is created.
void LoadIconSet(const QString &group, const QList<TSvgIconList *> &lists);
