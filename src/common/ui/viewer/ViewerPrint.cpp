#include "ViewerPrint.h"

#include "BuConsts.h"
#include "Exceptions.h"
#include "GnuGetText.h"
#include "IniFileUtils.h"
#include "PathUtils.h"
#include "ui/forms/ShowMessageDlg.h"

#include <QApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextBoundaryFinder>
#include <QTextCursor>

#include <algorithm>
#include <cmath>

namespace {

QString gIniName;
bool gPrinting = false;
std::function<bool(QPrinter &)> gDialogHook;

// Set for the time of a job; a second job asked for meanwhile is refused.
class TJobGuard {
 public:
  TJobGuard() { gPrinting = true; }
  ~TJobGuard() { gPrinting = false; }
  TJobGuard(const TJobGuard &) = delete;
  TJobGuard &operator=(const TJobGuard &) = delete;
};

class TWaitCursor {
 public:
  TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
  TWaitCursor(const TWaitCursor &) = delete;
  TWaitCursor &operator=(const TWaitCursor &) = delete;
};

QFont StyledFont(const TPrinterSettings &s, int pixelSize, int style) {
  QFont f(s.FontName);
  f.setPixelSize(std::max(1, pixelSize));
  f.setBold(style & fsBold);
  f.setItalic(style & fsItalic);
  f.setUnderline(style & fsUnderline);
  f.setStrikeOut(style & fsStrikeOut);
  return f;
}

// Lays the lines out in tenths of a millimetre, y growing downward.
class TPageWriter {
 public:
  TPageWriter(QPainter &painter, QPrinter &printer, const TPrinterSettings &s, const QString &title,
              const QString &fileName, int pageWidth, int pageHeight)
      : P(painter), Printer(printer), S(s), Title(title), FileName(fileName) {
    RowHeight = std::max(1, static_cast<int>(std::lround(S.FontSize * 3.53)));
    Step = RowHeight + 3;
    BottomLimit = pageHeight - S.Margins.Bottom;
    RightLimit = pageWidth - S.Margins.Right;
    Usable = RightLimit - S.Margins.Left;
    Y = S.Margins.Top;
    // The configured style applies until the first header has been printed.
    Style = S.FontStyle & 0xFF;
    SetFont(Style);
  }

  void PrintLine(const QString &line) {
    QString prefix;
    QString rest = line;
    while (!rest.isEmpty() && !Below(prefix, rest)) {
      const QString chunk = WrappedRow(prefix, rest);
      PrintRow(prefix + chunk);
      prefix = QStringLiteral("* ");
    }
    if (!rest.isEmpty() || prefix.isEmpty()) PrintRow(prefix + rest);
  }

  int Pages() const { return Page; }

 private:
  void SetFont(int style) {
    P.setFont(StyledFont(S, RowHeight, style));
    Metrics = QFontMetricsF(P.font(), &Printer);
  }

  qreal Width(const QString &text) const { return Metrics.horizontalAdvance(text); }

  // Whether prefix + text is narrower than the usable width. A long text is
  // measured by its beginning first: that alone is often too wide already.
  bool Below(const QString &prefix, const QString &text) const {
    constexpr int kProbe = 4096;
    if (text.size() > kProbe && Width(prefix + text.left(kProbe)) >= Usable) return false;
    return Width(prefix + text) < Usable;
  }

  // Length of the first character of text (a whole grapheme, so that a
  // surrogate pair or a combining mark is never split).
  static int FirstCharLength(const QString &text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const int next = finder.toNextBoundary();
    return next > 0 ? next : 1;
  }

  // Takes the text of one wrapped row off the front of rest: whole pieces
  // ending at a blank, a backslash or "}" while they fit; a piece that does
  // not fit into an empty row is split between characters. The row always
  // takes at least one character, so a character wider than the row still
  // moves on (running past the right margin).
  QString WrappedRow(const QString &prefix, QString &rest) const {
    QString chunk;
    for (;;) {
      int brk = -1;
      for (int i = 0; i < rest.size(); ++i) {
        const QChar c = rest.at(i);
        if (c == QLatin1Char(' ') || c == QLatin1Char('\\') || c == QLatin1Char('}')) {
          brk = i;
          break;
        }
      }
      if (brk >= 0) {
        const QString piece = rest.left(brk + 1);
        if (Width(prefix + chunk + piece) < Usable) {
          chunk += piece;
          rest.remove(0, brk + 1);
          if (rest.isEmpty()) break;
          continue;
        }
      }
      if (chunk.isEmpty()) SplitLongWord(prefix, chunk, rest);
      break;
    }
    return chunk;
  }

  void SplitLongWord(const QString &prefix, QString &chunk, QString &rest) const {
    while (!rest.isEmpty()) {
      const int n = FirstCharLength(rest);
      if (Width(prefix + chunk + rest.left(n)) >= Usable) break;
      chunk += rest.left(n);
      rest.remove(0, n);
    }
    if (chunk.isEmpty() && !rest.isEmpty()) {
      const int n = FirstCharLength(rest);
      chunk = rest.left(n);
      rest.remove(0, n);
    }
  }

  void PrintRow(const QString &text) {
    PrintHeader();
    DrawText(S.Margins.Left, text);
    Y += Step;
  }

  void DrawText(qreal x, const QString &text) {
    P.drawText(QPointF(x, Y + Metrics.ascent()), text);
    PageUsed = true;
  }

  void PrintHeader() {
    if (Page == 0) {
      Page = 1;
    } else if (Y >= BottomLimit && PageUsed) {
      // A page that holds nothing yet is not left empty, even when the
      // margins leave no room: the row goes on it anyway.
      Printer.newPage();
      ++Page;
      PageUsed = false;
      Y = S.Margins.Top;
    }
    if (Y != S.Margins.Top || PageUsed) return;
    SetFont(Style | fsBold);
    DrawText(S.Margins.Left, Title);
    const QString pageText = BvTr("Page: %u").replace(QLatin1String("%u"), QString::number(Page));
    DrawText(RightLimit - Width(pageText), pageText);
    Y += Step;
    const QString fileLabel = BvTr("File: ");
    DrawText(S.Margins.Left, fileLabel + ShortenPath(FileName, 80 - fileLabel.size()));
    Y += Step;
    QPen pen(Qt::black);
    pen.setWidth(3);
    P.setPen(pen);
    P.drawLine(QPointF(S.Margins.Left, Y), QPointF(RightLimit, Y));
    Style = 0;
    SetFont(Style);
    Y += 20;
  }

  QPainter &P;
  QPrinter &Printer;
  const TPrinterSettings &S;
  QString Title;
  QString FileName;
  QFontMetricsF Metrics{QFont()};
  int RowHeight = 0;
  int Step = 0;
  int BottomLimit = 0;
  int RightLimit = 0;
  int Usable = 0;
  int Y = 0;
  int Style = 0;
  int Page = 0;
  bool PageUsed = false;
};

}  // namespace

void InitPrinterSettings(TPrinterSettings &Settings) {
  Settings = TPrinterSettings();
  Settings.Margins = TMarginRect{200, 150, 100, 150};
  Settings.FontName = QStringLiteral("Courier New");
  Settings.FontSize = 10;
  Settings.FontStyle = 0;
  Settings.Orientation = poPortrait;
}

void ReadPrinterSettings(const QString &IniName, const QString &Section, TPrinterSettings &Settings) {
  gIniName = IniName;
  if (IniName.isEmpty() || Section.isEmpty()) return;
  try {
    const TMemIniFile ini(IniName, TIniEncoding::Utf16LE);
    TPrinterSettings &s = Settings;
    s.PrtName = ini.ReadString(Section, QStringLiteral("Printer"), QString());
    s.Margins.Top = ini.ReadInteger(Section, QStringLiteral("TopMargin"), 150);
    s.Margins.Bottom = ini.ReadInteger(Section, QStringLiteral("BottomMargin"), 150);
    s.Margins.Left = ini.ReadInteger(Section, QStringLiteral("LeftMargin"), 200);
    s.Margins.Right = ini.ReadInteger(Section, QStringLiteral("RightMargin"), 100);
    s.FontName = ini.ReadString(Section, QStringLiteral("FontName"), QStringLiteral("Courier New"));
    s.FontSize = ini.ReadInteger(Section, QStringLiteral("FontSize"), 10);
    s.FontStyle = ini.ReadInteger(Section, QStringLiteral("FontStyle"), 0) & 0xFF;
    s.Orientation = ini.ReadInteger(Section, QStringLiteral("Orientation"), 0) == 1 ? poLandscape : poPortrait;
  } catch (const EBvError &) {
    // An unreadable settings file leaves the layout as it was.
  }
}

QString PrinterIniName() { return gIniName; }

QStringList LinesToPrint(const QStringList &Lines, bool SelectedOnly, int SelStart, int SelEnd) {
  if (!SelectedOnly || SelEnd <= SelStart) return Lines;
  int first = -1;
  int last = -1;
  int pos = 0;
  for (int i = 0; i < Lines.size(); ++i) {
    const int end = pos + Lines.at(i).size();  // the position of its line break
    if (first < 0 && SelStart <= end) first = i;
    if (SelEnd - 1 <= end) {
      last = i;
      break;
    }
    pos = end + 1;
  }
  if (first < 0) return {};
  if (last < 0) last = Lines.size() - 1;
  return Lines.mid(first, last - first + 1);
}

bool PrintJobActive() { return gPrinting; }

void SetPrintDialogHook(std::function<bool(QPrinter &)> Hook) { gDialogHook = std::move(Hook); }

int PrintLines(QPrinter &Printer, const QStringList &Lines, const QString &Title, const QString &FileName,
               const TPrinterSettings &Settings) {
  TJobGuard guard;
  Printer.setPageOrientation(Settings.Orientation == poLandscape ? QPageLayout::Landscape
                                                                 : QPageLayout::Portrait);
  // The margins are the layout's own: the device covers the whole sheet.
  Printer.setFullPage(true);
  Printer.setDocName(Title);
  QPainter painter;
  if (!painter.begin(&Printer)) return -1;
  const int hmm = Printer.heightMM();
  const int wmm = Printer.widthMM();
  const int pageHeight = hmm > 0 ? hmm * 10 : 2900;
  const int pageWidth = wmm > 0 ? wmm * 10 : 2000;
  painter.setWindow(0, 0, pageWidth, pageHeight);
  painter.setViewport(0, 0, Printer.width(), Printer.height());
  painter.setBrush(Qt::white);
  painter.setPen(Qt::black);
  TPageWriter writer(painter, Printer, Settings, Title, FileName, pageWidth, pageHeight);
  for (const QString &line : Lines) writer.PrintLine(line);
  if (!painter.end()) return -1;
  return std::max(1, writer.Pages());
}

bool PrintText(QWidget *Parent, const QStringList &Lines, const QString &Title, const QString &FileName,
               const TPrinterSettings &Settings, bool Silent) {
  if (gPrinting) return false;
  QPrinter printer(QPrinter::HighResolution);
  if (!Settings.PrtName.isEmpty()) printer.setPrinterName(Settings.PrtName);
  printer.setPageOrientation(Settings.Orientation == poLandscape ? QPageLayout::Landscape
                                                                 : QPageLayout::Portrait);
  if (!Silent && gDialogHook) {
    if (!gDialogHook(printer)) return false;
  } else if (!Silent) {
    QPrintDialog dialog(&printer, Parent);
    if (dialog.exec() != QDialog::Accepted) return false;
  }
  int pages;
  {
    TWaitCursor wait;
    pages = PrintLines(printer, Lines, Title, FileName, Settings);
  }
  if (pages < 0) {
    const QString target = printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName();
    ErrorDialog(BvTr("Printing failed: %s").replace(QLatin1String("%s"), target));
    return false;
  }
  return true;
}

void PrintBtnClick(QPlainTextEdit *Memo, const QString &Title, const QString &FileName,
                   const TPrinterSettings &Settings) {
  if (gPrinting || !Memo) return;
  const QTextCursor cursor = Memo->textCursor();
  const bool selectedOnly = cursor.hasSelection() && ConfirmDialog(BvTr("Print selected lines?"));
  // The memo's lines: a text ending with a line break has no empty last line.
  QStringList lines = Memo->toPlainText().split(QLatin1Char('\n'));
  if (!lines.isEmpty() && lines.constLast().isEmpty()) lines.removeLast();
  PrintText(Memo->window(), LinesToPrint(lines, selectedOnly, cursor.selectionStart(), cursor.selectionEnd()), Title,
            FileName, Settings, false);
  Memo->setFocus();
}
