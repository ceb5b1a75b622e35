// The pop-up list selector below a button: code pages with one chosen, and the
// changed-files list on the information-tip colour.
#include "Gallery.h"
#include "ui/lists/ListSelectDialog.h"

#include <QListWidget>
#include <QPushButton>

namespace {

void snapListSelect(TGallerySnap &s) {
  QWidget owner;
  owner.setWindowTitle(QStringLiteral("Owner"));
  owner.setGeometry(100, 100, 300, 80);
  auto *button = new QPushButton(QStringLiteral("Code page"), &owner);
  button->setGeometry(10, 10, 120, 30);
  owner.show();

  TListSelectDialog d(&owner);
  // As the viewer fills it: in the code-page list's order, "Automatic" first.
  d.SetSorted(false);
  d.Assign({QStringLiteral("Automatic"), QStringLiteral("Central European (Windows) - (1250)"),
            QStringLiteral("Cyrillic (Windows) - (1251)"), QStringLiteral("Greek (Windows) - (1253)"),
            QStringLiteral("Unicode (UTF-8) - (65001)"), QStringLiteral("Western European (Windows) - (1252)")},
           {0, 1250, 1251, 1253, 65001, 1252}, 5);
  d.ShowList(button->mapToGlobal(QPoint(0, button->height())));
  s.snap(&d, QStringLiteral("list-select"));
  d.close();

  d.Clear();
  d.SetSorted(false);
  d.SetTipColors(true);
  for (const QString &f : {QStringLiteral("/home/anna/Documents/report.odt"), QStringLiteral("/home/anna/Photos/2026/beach.jpg"),
                           QStringLiteral("/home/anna/notes.txt")})
    d.Add(f);
  d.ShowList(button->mapToGlobal(QPoint(0, button->height())));
  s.snap(&d, QStringLiteral("list-select-tip"));
  d.close();
}

}  // namespace

BV_GALLERY_SHOTS({"list-select", snapListSelect});
