/*
 * Helpers for help pages, tool tips and file dialog filters. ShowHelp has HelpPageUrl look for the
 * page on disk, passes the result to the opener set by SetHelpOpener or else to the desktop, and
 * reports a failure in a message. SetShowHints and FileDialogFilters stand apart from this.
 */
#include "BvUtilsUi.h"

#include "BuConsts.h"
#include "GnuGetText.h"
#include "ShowMessageDlg.h"

#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QWidget>

namespace {

const char *const kHelpFolder = "bve-help";
const char *const kShowHintProperty = "bvShowHint";

THelpOpener &helpOpener() {
  static THelpOpener opener;
  return opener;
}

// Swallows the tooltip events of the controls whose hints are switched off.
class THintBlocker : public QObject {
 public:
  bool eventFilter(QObject *watched, QEvent *event) override {
    return event->type() == QEvent::ToolTip || QObject::eventFilter(watched, event);
  }
};

// One blocker serves all controls and is never deleted, so an installed filter stays valid until
// the program ends.
THintBlocker *hintBlocker() {
  static THintBlocker *blocker = new THintBlocker;
  return blocker;
}

}  // namespace

// "setup.html#paths" is split into page and fragment; "#paths" alone means index.html. The
// program's own folder is searched before the installed one, the translated help before the plain
// one in each. An empty URL means no page was found.
QUrl HelpPageUrl(const QString &Topic) {
  QString page = Topic;
  QString fragment;
  const int hash = page.indexOf(QLatin1Char('#'));
  if (hash >= 0) {
    fragment = page.mid(hash + 1);
    page.truncate(hash);
  }
  if (page.isEmpty()) page = QStringLiteral("index.html");

  QStringList folders;
  const QString translated = BvTrRes(kHelpFolder);
  const QString plain = QString::fromLatin1(kHelpFolder);
  const QString installed = QDir::cleanPath(PrgPath + QStringLiteral("../share/borvane")) + QLatin1Char('/');
  for (const QString &base : {PrgPath, installed}) {
    if (translated != plain) folders << base + translated;
    folders << base + plain;
  }
  for (const QString &folder : folders) {
    const QFileInfo fi(QDir(folder), page);
    if (!fi.isFile()) continue;
    QUrl url = QUrl::fromLocalFile(fi.absoluteFilePath());
    // Set separately because fromLocalFile would take a "#" as part of the file name.
    if (!fragment.isEmpty()) url.setFragment(fragment);
    return url;
  }
  return QUrl();
}

void SetHelpOpener(THelpOpener Opener) { helpOpener() = std::move(Opener); }

void ShowHelp(const QString &Topic) {
  QUrl url;
  bool shown = false;
  try {
    url = HelpPageUrl(Topic);
    if (url.isValid() && !url.isEmpty())
      shown = helpOpener() ? helpOpener()(url) : QDesktopServices::openUrl(url);
  } catch (...) {
    shown = false;
  }
  if (shown) return;
  // The URL is also empty when the search itself threw, so both cases give this message.
  if (url.isEmpty()) {
    ErrorDialog(BvTrRes("Help is not available on this system!"));
    return;
  }
  // The page is there, only no browser opened it: the user can open it by hand.
  InfoDialog(BvTrRes("No browser could open the help page. You find it here:") + QStringLiteral("\r\n") +
             url.toLocalFile());
}

void SetShowHints(QWidget *Control, bool Value) {
  if (!Control) return;
  const QList<QWidget *> controls = Control->findChildren<QWidget *>();
  // Covers children at every depth, but neither Control itself nor controls added later.
  for (QWidget *w : controls) {
    w->setProperty(kShowHintProperty, Value);
    w->removeEventFilter(hintBlocker());
    if (!Value) w->installEventFilter(hintBlocker());
  }
}

QStringList FileDialogFilters(const QString &Filter) {
  const QStringList parts = Filter.split(QLatin1Char('|'));
  QStringList out;
  // Texts and masks come in pairs, and a last text without masks is dropped.
  // "Text|*.txt;*.log|All|*.*" gives "Text (*.txt *.log)" and "All (*)".
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QStringList masks = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString &m : masks) {
      m = m.trimmed();
      // As a Qt wildcard "*.*" would miss names without a dot.
      if (m == QLatin1String("*.*")) m = QStringLiteral("*");
    }
    out << QStringLiteral("%1 (%2)").arg(parts[i], masks.join(QLatin1Char(' ')));
  }
  return out;
}
