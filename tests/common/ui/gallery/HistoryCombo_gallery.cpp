// History combo boxes as the mail settings use them (server, user name,
// subject), a read-only one and an empty one without drop-down button, the
// open drop-down list, and a menu mirroring a history list.
#include "ui/forms/BvDialog.h"
#include "Gallery.h"
#include "ui/controls/HListBox.h"

#include <QAbstractItemView>
#include <QFormLayout>
#include <QLabel>
#include <QMenu>

namespace {

// Shows the history controls in two shots: a form of combo boxes, followed by the open list of its
// first one, and a menu filled from a history list. addCombo() builds each labelled row and
// returns the combo, so that snapHistoryCombos() can focus one and make another read-only. Both
// shots fill their controls before showing them and hide them again at the end.
THistoryCombo *addCombo(QFormLayout *form, QWidget *parent, const QString &label, const QStringList &items) {
  auto *combo = new THistoryCombo(parent);
  combo->AssignList(items);
  // An empty list has no entry 0 to select, so the "Empty" row skips this.
  if (!items.isEmpty()) combo->setCurrentIndex(0);
  auto *l = new QLabel(label, parent);
  l->setBuddy(combo);
  form->addRow(l, combo);
  return combo;
}

void snapHistoryCombos(TGallerySnap &snap) {
  TBvDialog dlg(nullptr, DialogsDomain);
  dlg.setWindowTitle(QStringLiteral("History combo boxes"));
  auto *form = new QFormLayout(&dlg);
  THistoryCombo *server = addCombo(form, &dlg, QStringLiteral("&Server:"),
                                   {QStringLiteral("smtp.example.org"), QStringLiteral("mail.example.net"),
                                    QStringLiteral("smtp.gmx.de")});
  addCombo(form, &dlg, QStringLiteral("&User name:"), {QStringLiteral("anna.berger@example.org")});
  addCombo(form, &dlg, QStringLiteral("Su&bject:"),
           {QStringLiteral("Backup of %taskname% on %date% – Grüße"), QStringLiteral("Weekly backup report")});
  THistoryCombo *ro = addCombo(form, &dlg, QStringLiteral("&Read-only:"), {QStringLiteral("/media/anna/BACKUP STICK")});
  ro->SetReadOnly(true);
  addCombo(form, &dlg, QStringLiteral("&Empty:"), {});
  // Read after the last row was added, so the height covers all five rows; only the width is
  // fixed.
  dlg.resize(460, dlg.sizeHint().height());
  dlg.show();
  server->setFocus();
  snap.snap(&dlg, QStringLiteral("history-combo"));

  server->showPopup();
  snap.snap(server->view()->window(), QStringLiteral("history-combo-dropdown"));
  server->hidePopup();
  dlg.hide();
}

void snapHistoryMenu(TGallerySnap &snap) {
  QMenu menu;
  menu.addAction(QStringLiteral("&Open log..."));
  menu.addAction(QStringLiteral("&Print..."));
  // Declared after the menu and so destroyed before it: the list never outlives the menu it is
  // given below.
  THistoryList list;
  list.SetMaxLen(20);
  // Adds task-17 first and task-1 last, 17 entries in all, which stays under the limit of 20.
  for (int i = 17; i >= 1; --i) list.AddString(QStringLiteral("/home/anna/Backups/task-%1.buj").arg(i));
  list.SetRadioMenu(true);
  list.SetMenu(&menu);
  list.SelectMenuItem(QStringLiteral("/home/anna/Backups/task-3.buj"));
  // popup() returns at once, where exec() would block before the picture could be taken.
  menu.popup(QPoint(40, 40));
  snap.snap(&menu, QStringLiteral("history-menu"));
  menu.hide();
}

}  // namespace

BV_GALLERY_SHOTS({"history-combo", snapHistoryCombos}, {"history-menu", snapHistoryMenu});
