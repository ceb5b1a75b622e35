// The status window: a cancellable copy with a position and a long path, and
// the mail test's running bar without a cancel button.
#include "Gallery.h"
#include "ui/forms/StatusWindow.h"

namespace {

void snapStatus(TGallerySnap &s) {
  TStatusWindow w;
  w.ShowStatus(CenterOnScreen, QStringLiteral("Backup of the mail profile"), QString(), true, -1);
  QString path = QStringLiteral("/home/anna/.thunderbird");
  for (int i = 0; i < 12; ++i) path += QStringLiteral("/folder-%1").arg(i);
  w.SetStatus(QStringLiteral("Copying files"));
  w.SetInfo(path + QStringLiteral("/Inbox.msf"));
  w.SetProgress(60);
  s.snap(&w, QStringLiteral("status-window"));
  w.hide();
  w.ShowStatus(CenterOnScreen, QStringLiteral("Checking mail settings"), QStringLiteral("Sending mail"), false, 5);
  s.snap(&w, QStringLiteral("status-window-running"));
  w.hide();
}

}  // namespace

BV_GALLERY_SHOTS({"status-window", snapStatus});
