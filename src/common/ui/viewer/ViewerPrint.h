#pragma once
// Printing of the text and log viewer: the print layout the programs keep in
// their settings (TPrinterSettings of BuConsts.h, read from an ini section),
// and the print routine that lays the lines out in tenths of a millimetre with
// a bold page header on every page, continuation rows starting with "* " and
// page breaks.
#include "BuConsts.h"

#include <QString>
#include <QStringList>

#include <functional>

class QPlainTextEdit;
class QPrinter;
class QWidget;

// Bits of TPrinterSettings::FontStyle as the settings file stores them.
enum TPrintFontStyle : int { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

// The defaults: no printer, margins 200/150/100/150, "Courier New" 10 pt,
// regular, portrait.
void InitPrinterSettings(TPrinterSettings &Settings);

// Remembers IniName as the settings file of the viewer (PrinterIniName);
// when IniName and Section are both non-empty, reads the keys Printer,
// TopMargin, BottomMargin, LeftMargin, RightMargin, FontName, FontSize,
// FontStyle and Orientation from that section (UTF-16 ini engine); otherwise
// Settings stay as they are.
void ReadPrinterSettings(const QString &IniName, const QString &Section, TPrinterSettings &Settings);
// The file name last given to ReadPrinterSettings (empty before).
QString PrinterIniName();

// Lines to print: all of Lines, or with SelectedOnly the lines from the one
// holding the character position SelStart to the one holding SelEnd - 1
// (positions count characters of the lines joined with one "\n" each).
QStringList LinesToPrint(const QStringList &Lines, bool SelectedOnly, int SelStart, int SelEnd);

// Lays Lines out on Printer, which the caller has set up (printer name or an
// output file); orientation and the job title (Title) are set here. Title is
// printed in the header with "Page: n"; FileName is shown as "File: ..." below
// it. An empty Lines prints no row and no header. Every row takes at least one
// character, so a character wider than the page still ends the job (it runs
// past the right margin). Returns the number of pages printed, or -1 when the
// printer could not be started.
int PrintLines(QPrinter &Printer, const QStringList &Lines, const QString &Title, const QString &FileName,
               const TPrinterSettings &Settings);

// The viewer's print routine: unless Silent the print dialog is shown first
// (Cancel gives false); then prints on the printer Settings.PrtName with an
// hourglass cursor. False when cancelled, when a job is already running, or
// when the printer could not be started.
bool PrintText(QWidget *Parent, const QStringList &Lines, const QString &Title, const QString &FileName,
               const TPrinterSettings &Settings, bool Silent);

// The viewer's print button: nothing while a job runs; with a selection in
// Memo asks "Print selected lines?" (Yes prints the lines the selection
// touches); prints through PrintText with the dialog; Memo gets the focus back.
void PrintBtnClick(QPlainTextEdit *Memo, const QString &Title, const QString &FileName,
                   const TPrinterSettings &Settings);

// Replaces the print dialog of PrintText (tests point the printer at a PDF
// file); the hook's false is Cancel. An empty hook restores the dialog.
void SetPrintDialogHook(std::function<bool(QPrinter &)> Hook);

// True while a print job of PrintText or PrintLines runs.
bool PrintJobActive();
