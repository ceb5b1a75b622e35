#pragma once
// A multi-line text input: a description above a memo, OK and Cancel. The text
// is either taken as it is or, as comma text, one item per line.
#include "ui/forms/BvDialog.h"

#include <QPoint>
#include <QString>

class QLabel;
class QPlainTextEdit;
class QWidget;
class TKxButton;
class TSvgIconList;

class TMemoDialog : public TBvDialog {
  Q_OBJECT
 public:
  explicit TMemoDialog(QWidget *parent = nullptr);

  // Shows the dialog at APos with the caption Titel and the description Desc.
  // With UseCommaText, AText is read as comma text, one item per line, and
  // written back so on OK; else it is the memo's text as it stands (lines
  // separated by "\n"). OK gives true and the new text; Cancel (or Esc) false.
  // Answerable without a person as the string input is (InputString.h).
  bool Execute(const QPoint &APos, const QString &Titel, const QString &Desc, QString &AText,
               bool UseCommaText);

  TSvgIconList *imlGlyphs = nullptr;
  QWidget *TopPanel = nullptr;
  QLabel *Descriptor = nullptr;
  QPlainTextEdit *Memo = nullptr;
  QWidget *BottomPanel = nullptr;
  TKxButton *OKBtn = nullptr;
  TKxButton *CancelBtn = nullptr;
};

// Creates the dialog, runs Execute with the text as it stands and frees it.
bool ShowMemoDialog(const QPoint &APos, const QString &Titel, const QString &Desc, QString &AText);
