#pragma once
// The character table: the 256 characters of codes 0 to FF in a grid of 16 x 16
// cells under hex headers, shown in a caller-given font. The user picks one by
// click, keys or its hex value; "Select" or a double click returns it.
#include "ui/forms/BvDialog.h"

#include <QChar>
#include <QPoint>
#include <QString>

class QLabel;
class QLineEdit;
class QTableWidget;
class TKxButton;
class TSvgIconList;

class TCharTableDialog : public TBvDialog {
  Q_OBJECT
 public:
  explicit TCharTableDialog(QWidget *parent = nullptr);

  // Shows the characters in AFontName (empty: the grid's own font) and runs
  // modally; the selected character on "Select", QChar(0) on Cancel. Without
  // a person (see InputString.h) it answers at once, Cancel by default.
  QChar Execute(const QPoint &APos, const QString &AFontName);

  // The selected cell's character (code row * 16 + column).
  QChar SelectedChar() const;
  // Selects the cell of a code (0 .. 255; other values change nothing).
  void SelectCode(int code);
  // What typing in "Hex value:" does: a hexadecimal number up to FF selects
  // its cell; any other text leaves the selection.
  void ValueChanged(const QString &text);

  TSvgIconList *imlGlyphs = nullptr;
  QTableWidget *CharGrid = nullptr;
  QLabel *laValue = nullptr;
  QLineEdit *leValue = nullptr;
  TKxButton *OKBtn = nullptr;
  TKxButton *CancelBtn = nullptr;
  QString DefFontName;   // the grid's own font (headers)
  QString GridFontName;  // the font the characters are shown in

 private:
  void FillGrid();
  void CellChanged();
  bool FSettingValue = false;
};

// Creates the table, runs it at APos with the font AFontName and frees it: the
// chosen character, QChar(0) on Cancel.
QChar ShowCharTable(const QPoint &APos, const QString &AFontName);
