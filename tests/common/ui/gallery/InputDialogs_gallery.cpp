// The input dialogs: text input with history and character table, string
// input, memo, character table, and the placeholder picker on three pages.
#include "ui/input/CharTableDlg.h"
#include "Gallery.h"
#include "ui/input/InpText.h"
#include "ui/input/InputString.h"
#include "ui/input/MemoDlg.h"
#include "ui/input/PhDlg.h"
#include "ui/controls/KxButtons.h"
#include "ui/controls/RangeEdit.h"
#include "ui/look/SvgIconList.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QTableWidget>
#include <QTimer>

#include <functional>

namespace {

// Runs act on the next modal dialog of type T once it is shown, then closes it.
template <class T>
void onNextModal(std::function<void(T &)> act) {
  // Has no parent and must outlive this call, because the dialog opens only after onNextModal()
  // has returned. It deletes itself once it has served one dialog, so each dialog needs its own
  // call, made before the blocking function that opens it.
  auto *timer = new QTimer;
  // With interval 0 it fires whenever the event loop is idle, and that includes the dialog's own
  // modal loop.
  timer->setInterval(0);
  QObject::connect(timer, &QTimer::timeout, [timer, act]() {
    // The cast gives null when no modal dialog is open or when it is of another type; the timer
    // then simply tries again.
    T *d = qobject_cast<T *>(QApplication::activeModalWidget());
    if (!d || !d->isVisible()) return;
    // Stopped before act runs, because snap() waits for the window and so handles events: a timer
    // still running could start act a second time.
    timer->stop();
    // Not a plain delete, since this lambda belongs to the timer's connection and is still
    // running.
    timer->deleteLater();
    act(*d);
    // Ends the modal loop so that the blocking call returns and the shot goes on. The check covers
    // an act that has already closed the dialog.
    if (d->isVisible()) d->reject();
  });
  timer->start();
}

void snapInputText(TGallerySnap &s) {
  // Capturing s by reference is fine here: the dialog is opened and closed before this function
  // returns.
  onNextModal<TInputTextDialog>([&s](TInputTextDialog &d) { s.snap(&d, QStringLiteral("input-text")); });
  QStringList history = {QStringLiteral("Daily backup of the documents"), QStringLiteral("Mail profile"),
                         QStringLiteral("Photos 2026")};
  QString text = QStringLiteral("Weekly backup of the projects folder");
  ShowInputTextDialog(CenterOnScreen, QStringLiteral("New task"), QStringLiteral("Name of new scheduled task:"), true,
                      QString(), &history, false, text);

  onNextModal<TInputStringDialog>([&s](TInputStringDialog &d) { s.snap(&d, QStringLiteral("input-string")); });
  text = QStringLiteral("Thunderbird");
  EditString(CenterOnScreen, QString(), QStringLiteral("Name of the profile:"), text);
}

void snapMemo(TGallerySnap &s) {
  onNextModal<TMemoDialog>([&s](TMemoDialog &d) { s.snap(&d, QStringLiteral("memo")); });
  QString text = QStringLiteral("<QueryList>\n<Query Id=\"0\" Path=\"Application\">\n"
                                "<Select Path=\"Application\">*[System[(Level=1 or Level=2)]]</Select>\n"
                                "</Query>\n</QueryList>");
  TMemoDialog d;
  d.Execute(CenterOnScreen, QStringLiteral("Event"), QStringLiteral("Query string to select the event:"), text, false);
}

void snapCharTable(TGallerySnap &s) {
  onNextModal<TCharTableDialog>([&s](TCharTableDialog &d) {
    d.SelectCode(0xE9);
    s.snap(&d, QStringLiteral("char-table"));
  });
  ShowCharTable(CenterOnScreen, QString());
}

void snapPlaceholders(TGallerySnap &s) {
  onNextModal<TPlaceHolderDialog>([&s](TPlaceHolderDialog &d) { s.snap(&d, QStringLiteral("placeholder-date")); });
  ShowPlaceHolderDialog(CenterOnScreen, ptTime, QString());

  onNextModal<TPlaceHolderDialog>([&s](TPlaceHolderDialog &d) {
    // Page, entry and cycle value are set in this order before the picture, which therefore shows
    // the dialog after all three steps.
    d.ShowPage(ppTime, 4);
    d.ItemClicked(4);
    d.reCycle->SetValue(4);
    s.snap(&d, QStringLiteral("placeholder-time-cycle"));
  });
  ShowPlaceHolderDialog(CenterOnScreen, ptTime, QString());

  onNextModal<TPlaceHolderDialog>([&s](TPlaceHolderDialog &d) { s.snap(&d, QStringLiteral("placeholder-mail")); });
  ShowPlaceHolderDialog(CenterOnScreen, ptMail, QStringLiteral("Subject"));

  onNextModal<TPlaceHolderDialog>([&s](TPlaceHolderDialog &d) { s.snap(&d, QStringLiteral("placeholder-post-exec")); });
  ShowPlaceHolderDialog(CenterOnScreen, ptPostEx, QString());
}

}  // namespace

// Shot names are not picture names: input-text also writes input-string, and placeholders writes
// four pictures.
BV_GALLERY_SHOTS({"input-text", snapInputText}, {"memo", snapMemo}, {"char-table", snapCharTable},
                 {"placeholders", snapPlaceholders});
