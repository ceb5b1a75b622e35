#pragma once
// Base of every form of the suite. A form derived from it
// - builds its controls in its constructor, each with the name the suite gives
//   it as objectName, and its texts through Tr() (the form's text domain);
// - takes its icons by name from the icon set "dialogs" (LoadIcons);
// - is placed at a screen point by ShowModalAt / SetPosition: (-1,-1) centres it
//   on the main window, (-1,0) on the screen; it always stays inside the work area;
// - ends with a modal result: a TKxButton with a ModalResult closes it, Esc
//   clicks the cancel button, Enter the default button, the close box gives mrCancel;
// - answers F11 by showing the focused control's hint in the message dialog;
// - makes labels and read-only edits Tab stops while a screen reader is active.
//
// Pattern of a form:
//   class TFooDialog : public TBvDialog {
//    public:
//     TFooDialog(QWidget *parent = nullptr) : TBvDialog(parent, DialogsDomain) {
//       setObjectName("FooDialog");
//       setWindowTitle(Tr("Foo"));
//       imlGlyphs = new TSvgIconList(this, 24);
//       imlGlyphs->setObjectName("imlGlyphs");
//       imlGlyphs->AddNames({"ok", "cancel"});
//       OKBtn = new TKxButton(Tr("OK"), this);  OKBtn->setObjectName("OKBtn");
//       OKBtn->SetModalResult(mrOk);  OKBtn->setDefault(true);
//       ...
//       LoadIcons({imlGlyphs});
//     }
//   };
//   int ShowFooDialog(const QPoint &pos) { TFooDialog d; return d.ShowModalAt(pos); }
#include "GnuGetText.h"
#include "WinUtils.h"

#include <QDialog>
#include <QList>
#include <QPoint>
#include <QString>

class QHBoxLayout;
class QKeyEvent;
class TKxButton;
class TSvgIconList;

// Modal results, numbered as the suite's callers compare them.
enum TModalResult : int {
  mrNone = 0,
  mrOk = 1,
  mrCancel = 2,
  mrAbort = 3,
  mrRetry = 4,
  mrIgnore = 5,
  mrYes = 6,
  mrNo = 7,
  mrClose = 8,
};

// Shows the hint of a form's focused control (F11). The suite's message dialog,
// itself a form of this kind, puts itself here when its unit is loaded
// (ShowMessageDlg.cpp); without it F11 shows nothing.
using TShowHint = void (*)(const QString &Hint);
extern TShowHint ShowFormHint;

class TBvDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TBvDialog(QWidget *parent = nullptr, const char *textDomain = DefaultDomain);
  ~TBvDialog() override;

  const char *TextDomain() const { return FTextDomain; }
  // A literal text of the form, translated in its text domain.
  QString Tr(const char *msgid) const;

  // Where the form goes when it is shown next (see SetFormPosition).
  void SetPosition(const QPoint &pos, bool above = false, TDefaultMonitor monitor = dmActiveForm);
  // Places the form at pos, runs it modally and returns its modal result.
  int ShowModalAt(const QPoint &pos = CenterOnMainForm, bool above = false,
                  TDefaultMonitor monitor = dmActiveForm);

  // The visible, enabled button that Esc clicks (none: Esc closes with mrCancel).
  TKxButton *CancelButton() const;
  // The hint F11 shows: an edit's placeholder text first, else the tool tip.
  virtual QString FocusedHint() const;

 protected:
  // Loads the artwork of the lists from the icon set "dialogs".
  void LoadIcons(const QList<TSvgIconList *> &lists);
  // Every key pressed anywhere in the form comes here first; true eats it.
  virtual bool FormKeyDown(QKeyEvent *event);

  // Forms whose labels must stay reachable whatever the screen reader says
  // (the message dialog's text) switch the automatic tab stops off.
  bool FAutoReadOnlyTabStops = true;

  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 public Q_SLOTS:
  void reject() override;

 private:
  const char *FTextDomain;
  bool FPositionPending = false;
  QPoint FPos;
  bool FAbove = false;
  TDefaultMonitor FMonitor = dmActiveForm;
  bool FPreviewInstalled = false;
};

// The OK and Cancel buttons of a dialog, every dialog's through this one
// routine: "OKBtn" with glyph OkImage of Images left of its caption and modal
// result mrOk, the default button unless OkDefault is false; "CancelBtn" with
// glyph CancelImage, modal result mrCancel, the cancel button (Esc). Where
// they go is the caller's. A dialog whose OK first checks what was entered
// takes OK's modal result away and closes itself.
void NewOkCancelButtons(QWidget *Parent, TSvgIconList *Images, int OkImage, int CancelImage, TKxButton *&Ok,
                        TKxButton *&Cancel, const QString &OkCaption, const QString &CancelCaption,
                        bool OkDefault = true);
// Those buttons right-aligned in a new row (returned, without parent), Cancel's
// glyph OkImage + 1, both at least 101 x 34. Whatever goes left of them is
// inserted at the row's start.
QHBoxLayout *NewOkCancelRow(QWidget *Parent, TSvgIconList *Images, int OkImage, TKxButton *&Ok,
                            TKxButton *&Cancel, const QString &OkCaption, const QString &CancelCaption,
                            bool OkDefault = true);
