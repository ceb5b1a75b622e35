#pragma once
// The visual helpers that work beside the suite's texts (see BvUtils.h): the
// help pages and the hint switch of a window's controls.
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class QWidget;

// Opens a page of the suite's help in the desktop's browser. The help is a
// folder of HTML pages: the program folder + the translated folder name
// "bve-help" (a translation may name a folder of its own), else the program
// folder + "bve-help"; then the same below <program folder>/../share/borvane/
// (an installed suite). Topic is the page ("bv-planer.html", an anchor may
// follow after "#"); without one the folder's "index.html" is shown. When the
// page is missing, the error message "Help is not available on this system!"
// is shown; when no browser opens it, an information message says where the
// page is. Never raises.
void ShowHelp(const QString &Topic = QString());

// The page ShowHelp opens for Topic, as a file URL; empty when there is none.
QUrl HelpPageUrl(const QString &Topic);

// How help pages are opened (QDesktopServices::openUrl unless set); false means
// the page could not be shown. Tests set their own, so that no browser starts.
// An empty function restores the default.
using THelpOpener = std::function<bool(const QUrl &)>;
void SetHelpOpener(THelpOpener Opener);

// Switches the hints (tooltips) of every control below Control on or off,
// through nested containers. A control keeps its hint text; while switched off
// the hint is just not shown. The value is also kept in the property
// "bvShowHint" of each control.
void SetShowHints(QWidget *Control, bool Value);

// A file dialog's filter in the suite's form, "Text files|*.txt;*.log|all|*.*",
// as Qt's name filters: "Text files (*.txt *.log)", "all (*)". "*.*" becomes
// "*", so that names without a dot are not hidden.
QStringList FileDialogFilters(const QString &Filter);
