#include "ZipImages.h"

#include "SvgIconList.h"

namespace {
// One icon is a small drawing; an entry claiming more is not read.
constexpr qint64 kMaxIconSize = 4 * 1024 * 1024;
}  // namespace

void LoadZipIcons(const QString &AImgGroup, const QList<TSvgIconList *> &ItemLists) {
  if (CurrentIconStyle() == icNone) return;
  TZipReader *zip =
      ZipImageCollection().GetZipFile(AImgGroup.isEmpty() ? QStringLiteral("default") : AImgGroup);
  if (!zip) return;
  for (TSvgIconList *list : ItemLists) {
    if (!list) continue;
    for (int i = 0; i < list->Count(); ++i) {
      const int entry = zip->IndexOf(list->Name(i) + QStringLiteral(".svg"), Qt::CaseInsensitive);
      if (entry < 0) continue;
      try {
        // SetSvg refuses a picture that is no valid SVG; the icon then stays.
        list->SetSvg(i, zip->Read(entry, kMaxIconSize));
      } catch (const EZipReadError &) {
        // A damaged entry: the built-in picture stays.
      }
    }
  }
}

void LoadDefaultZipIcons(const QList<TSvgIconList *> &ItemLists) {
  LoadZipIcons(QStringLiteral("default"), ItemLists);
}

void LoadIconSet(const QString &group, const QList<TSvgIconList *> &lists) {
  // Icons of the loaded set replace the built-in artwork of the same name;
  // with the style "none" (no set loaded) every list keeps its own.
  LoadZipIcons(group, lists);
}
