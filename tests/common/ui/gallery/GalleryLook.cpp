// The looks the gallery photographs, switched the way the programs switch them.
#include "GalleryLook.h"

#include "ui/look/StyleUtils.h"

void SetGalleryLook(bool dark) {
  InitStyleNames(QString::fromLatin1(DarkStyleNameWin10));
  SetDarkMode(dark);
}
