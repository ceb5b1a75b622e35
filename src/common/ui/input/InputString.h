#pragma once
// A plain one-line text input: a description above an edit, OK and Cancel.
// Created for one call, placed at the caller's point.
//
// One-line texts end up in settings files, file names and command lines, where
// a line break, a tab or another control character would split or corrupt the
// value: whatever is typed or pasted is cleaned by OneLineText before it is
// handed back.
#include "ui/forms/BvDialog.h"

#include <QPoint>
#include <QString>

class QLabel;
class QLineEdit;
class TKxButton;
class TSvgIconList;

// S without control characters: C0 (CR, LF, TAB, ...), DEL, C1 and the Unicode
// line and paragraph separators are dropped, everything else is kept as typed.
QString OneLineText(const QString &S);
// Keeps an edit's text free of control characters: what is typed or pasted
// is cleaned at once, the caret staying where it was in the text.
void KeepOneLine(QLineEdit *Edit);

// The width of an input form whose field is to show a text of textWidth pixels
// (with the field's 20 pixels of room): at least minWidth, at most the width of
// the work area of the monitor the form goes to at pos.
int InputFormWidth(const QWidget *form, const QWidget *field, const QPoint &pos, int textWidth, int minWidth);

// What an input dialog asks the answer seam of the message dialog (queued
// answers in tests, no display) before it shows itself: its caption and
// description; without a person it is cancelled.
struct TMessageRequest;
TMessageRequest InputRequest(const QString &Title, const QString &Desc);

class TInputStringDialog : public TBvDialog {
  Q_OBJECT
 public:
  explicit TInputStringDialog(QWidget *parent = nullptr);

  // Shows the dialog at APos with the caption Titel (empty: "Edit text"), the
  // description Desc above the edit and AText in it. OK (or Enter) gives true
  // and the cleaned one-line text in AText; Cancel (or Esc) false, AText as it
  // was. A queued answer (or a run without a display: Cancel) answers at once,
  // mrOk keeping AText as one line.
  bool Execute(const QPoint &APos, const QString &Titel, const QString &Desc, QString &AText);

  TSvgIconList *imlGlyphs = nullptr;
  QLabel *Descriptor = nullptr;
  QLineEdit *TextFeld = nullptr;
  TKxButton *OKBtn = nullptr;
  TKxButton *CancelBtn = nullptr;
  int defWidth = 0;  // client width at creation
};

// Creates the dialog, runs Execute and frees it.
bool EditString(const QPoint &APos, const QString &Titel, const QString &Desc, QString &AText);
