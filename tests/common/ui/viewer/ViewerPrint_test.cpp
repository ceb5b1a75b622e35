// Printing of the text viewer, onto PDF files read back with poppler's
// pdftotext and pdfinfo: page header on every page, page breaks, wrapped rows,
// rows that cannot fit at all; and the print layout read from the settings.
#include "ui/viewer/ViewerPrint.h"

#include "IniFileUtils.h"
#include "ui/forms/ShowMessageDlg.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPageSize>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QRegularExpression>

using namespace bvtest;

namespace {

TPrinterSettings Defaults() {
  TPrinterSettings s;
  InitPrinterSettings(s);
  return s;
}

bool SameMargins(const TMarginRect &a, const TMarginRect &b) {
  return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}

struct TPdf {
  int Returned = 0;  // pages PrintLines reported
  int Pages = 0;     // pages pdfinfo counts
  QString Size;      // pdfinfo's "Page size"
  QString Path;
};

TPdf PrintToPdf(const QStringList &lines, const TPrinterSettings &s, const QString &title = QStringLiteral("Log"),
                const QString &file = QStringLiteral("/var/log/borvane/task.log")) {
  TPdf pdf;
  pdf.Path = newTempDir(QStringLiteral("print")) + QStringLiteral("/out.pdf");
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(pdf.Path);
  printer.setPageSize(QPageSize(QPageSize::A4));
  pdf.Returned = PrintLines(printer, lines, title, file, s);
  const RunResult info = run(QStringLiteral("pdfinfo"), {pdf.Path});
  EXPECT_EQ(info.exitCode, 0) << info.err.constData();
  const QString out = QString::fromUtf8(info.out);
  const QRegularExpressionMatch pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(out);
  pdf.Pages = pages.hasMatch() ? pages.captured(1).toInt() : -1;
  const QRegularExpressionMatch size = QRegularExpression(QStringLiteral("Page size:\\s+([^\\n]*)")).match(out);
  pdf.Size = size.captured(1).trimmed();
  return pdf;
}

// The text of one page (0 = all), one entry per printed row.
QStringList PageRows(const TPdf &pdf, int page = 0) {
  QStringList args{QStringLiteral("-layout")};
  if (page > 0) args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
  args << pdf.Path << QStringLiteral("-");
  const RunResult r = run(QStringLiteral("pdftotext"), args);
  EXPECT_EQ(r.exitCode, 0) << r.err.constData();
  QStringList rows;
  for (const QString &row : QString::fromUtf8(r.out).split(QLatin1Char('\n'))) {
    const QString t = row.trimmed().remove(QLatin1Char('\f'));
    if (!t.isEmpty()) rows << t;
  }
  return rows;
}

QStringList NumberedLines(int n) {
  QStringList lines;
  for (int i = 1; i <= n; ++i) lines << QStringLiteral("Line %1").arg(i, 3, 10, QLatin1Char('0'));
  return lines;
}

// The mark of a continuation row.
const QRegularExpression kContinuation(QStringLiteral("^\\* "));

// Body rows of a page: what follows the two header rows.
QStringList Body(const QStringList &rows) { return rows.mid(2); }

TEST(ViewerPrint, HeaderOnEveryPageAndPageBreaksAfterSixtyEightRows) {
  // A4: 2970 high, bottom limit 2820; header 150..246; rows every 38 units
  // (10 pt = 35 + 3), so rows start at 246 + 38k below 2820: 68 per page.
  TPrinterSettings s = Defaults();
  const TPdf pdf = PrintToPdf(NumberedLines(200), s, QStringLiteral("Backup log"));
  ASSERT_EQ(pdf.Pages, 3);
  EXPECT_EQ(pdf.Returned, 3);
  EXPECT_TRUE(pdf.Size.startsWith(QStringLiteral("595"))) << pdf.Size.toStdString();
  const int firstOnPage[] = {1, 69, 137};
  const int lastOnPage[] = {68, 136, 200};
  for (int page = 1; page <= 3; ++page) {
    const QStringList rows = PageRows(pdf, page);
    ASSERT_GE(rows.size(), 3) << page;
    EXPECT_TRUE(rows[0].startsWith(QStringLiteral("Backup log"))) << rows[0].toStdString();
    EXPECT_TRUE(rows[0].endsWith(QStringLiteral("Page: %1").arg(page))) << rows[0].toStdString();
    EXPECT_EQ(rows[1], QStringLiteral("File: /var/log/borvane/task.log"));
    QStringList expected;
    for (int i = firstOnPage[page - 1]; i <= lastOnPage[page - 1]; ++i)
      expected << QStringLiteral("Line %1").arg(i, 3, 10, QLatin1Char('0'));
    EXPECT_EQ(Body(rows), expected) << "page " << page;
  }
}

TEST(ViewerPrint, LongFileNameIsShortenedInTheHeader) {
  const QString file = QStringLiteral("/home/user/") + QString(60, QLatin1Char('d')) + QStringLiteral("/") +
                       QString(30, QLatin1Char('e')) + QStringLiteral("/task.log");
  const TPdf pdf = PrintToPdf({QStringLiteral("one")}, Defaults(), QStringLiteral("T"), file);
  const QStringList rows = PageRows(pdf);
  ASSERT_GE(rows.size(), 3);
  EXPECT_TRUE(rows[1].startsWith(QStringLiteral("File: "))) << rows[1].toStdString();
  EXPECT_LE(rows[1].size(), 80) << rows[1].toStdString();
  EXPECT_TRUE(rows[1].endsWith(QStringLiteral("/task.log"))) << rows[1].toStdString();
  EXPECT_TRUE(rows[1].contains(QStringLiteral("..."))) << rows[1].toStdString();
}

TEST(ViewerPrint, EmptyTextPrintsNoHeaderAndNoRow) {
  const TPdf pdf = PrintToPdf({}, Defaults());
  EXPECT_EQ(pdf.Pages, 1);
  EXPECT_TRUE(PageRows(pdf).isEmpty()) << PageRows(pdf).join(QLatin1Char('|')).toStdString();
}

TEST(ViewerPrint, LandscapeTurnsThePage) {
  TPrinterSettings s = Defaults();
  s.Orientation = poLandscape;
  const TPdf pdf = PrintToPdf(NumberedLines(60), s);
  EXPECT_TRUE(pdf.Size.startsWith(QStringLiteral("841")) || pdf.Size.startsWith(QStringLiteral("842")))
      << pdf.Size.toStdString();
  // 2100 high: rows at 246 + 38k below 1950 -> 45 per page.
  ASSERT_EQ(pdf.Pages, 2);
  EXPECT_EQ(Body(PageRows(pdf, 1)).constLast(), QStringLiteral("Line 045"));
  EXPECT_EQ(Body(PageRows(pdf, 2)).constFirst(), QStringLiteral("Line 046"));
}

// A narrow column: left 200 and right margin so that the usable width holds
// about 30 characters of the 10 pt font.
TPrinterSettings Narrow() {
  TPrinterSettings s = Defaults();
  s.Margins.Right = 2100 - 200 - 650;
  return s;
}

struct WrapCase {
  const char *name;
  QString line;
  QChar rowEnd;  // every row but the last ends with it (a null QChar: no rule)
};

TEST(ViewerPrint, WideLinesContinueOnRowsStartingWithAsterisk) {
  const WrapCase cases[] = {
      {"path", QStringLiteral("\\\\server\\share\\Backups\\Documents\\Projects\\2026\\December\\report-final.txt"),
       QLatin1Char('\\')},
      {"sentence", QStringLiteral("the quick brown fox jumps over the lazy dog and runs far away into the woods"),
       QChar()},
      {"no break", QString(100, QLatin1Char('x')), QChar()},
      {"braces", QStringLiteral("{a}{bb}{ccc}{dddd}{eeeee}{ffffff}{ggggggg}{hhhhhhhh}{iiiiiiiii}"), QLatin1Char('}')},
  };
  for (const WrapCase &c : cases) {
    SCOPED_TRACE(c.name);
    const TPdf pdf = PrintToPdf({c.line, QStringLiteral("after")}, Narrow());
    const QStringList body = Body(PageRows(pdf));
    ASSERT_GE(body.size(), 4) << body.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(body.constLast(), QStringLiteral("after"));
    const QStringList rows = body.mid(0, body.size() - 1);
    QString joined = rows[0];
    EXPECT_FALSE(rows[0].startsWith(QLatin1Char('*')));
    for (int i = 1; i < rows.size(); ++i) {
      EXPECT_TRUE(rows[i].startsWith(QStringLiteral("* "))) << rows[i].toStdString();
      joined += QStringLiteral(" ") + rows[i].mid(2);
    }
    for (int i = 0; i + 1 < rows.size(); ++i) {
      EXPECT_LE(rows[i].size(), 32) << rows[i].toStdString();
      if (!c.rowEnd.isNull()) {
        EXPECT_TRUE(rows[i].endsWith(c.rowEnd)) << rows[i].toStdString();
      }
    }
    // Nothing lost or repeated: the rows give the line back.
    EXPECT_EQ(joined.remove(QLatin1Char(' ')), QString(c.line).remove(QLatin1Char(' ')));
  }
}

// One line longer than a page: its rows go on over the page break, under the
// header of the new page, and still give the whole line back.
TEST(ViewerPrint, WrappedLineContinuesOnTheNextPage) {
  QString line;
  for (int i = 0; i < 100; ++i) line += QStringLiteral("w%1 ").arg(i, 3, 10, QLatin1Char('0'));
  TPrinterSettings s = Defaults();
  s.Margins.Right = 2100 - 200 - 250;  // room for about ten characters
  s.Margins.Bottom = 2970 - 700;       // rows at 246 + 38k below 700: 12 per page
  const TPdf pdf = PrintToPdf({line}, s);
  ASSERT_GE(pdf.Pages, 3);
  EXPECT_EQ(pdf.Returned, pdf.Pages);
  QStringList words;
  for (int page = 1; page <= pdf.Pages; ++page) {
    const QStringList rows = PageRows(pdf, page);
    ASSERT_GE(rows.size(), 3) << page;
    EXPECT_TRUE(rows[0].endsWith(QStringLiteral("Page: %1").arg(page))) << rows[0].toStdString();
    EXPECT_LE(Body(rows).size(), 12);
    const QStringList body = Body(rows);
    for (const QString &row : body)
      words += QString(row).remove(kContinuation).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (page > 1) {
      EXPECT_TRUE(body.constFirst().startsWith(QStringLiteral("* "))) << page;
    }
  }
  EXPECT_EQ(words, line.split(QLatin1Char(' '), Qt::SkipEmptyParts));
}

TEST(ViewerPrint, SentenceBreaksAfterBlanksOnly) {
  const QString line = QStringLiteral("alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu");
  const QStringList body = Body(PageRows(PrintToPdf({line}, Narrow())));
  ASSERT_GE(body.size(), 2);
  QStringList words;
  for (const QString &row : body)
    words += QString(row).remove(kContinuation).split(QLatin1Char(' '), Qt::SkipEmptyParts);
  EXPECT_EQ(words, line.split(QLatin1Char(' ')));
}

// Pages so narrow or letters so big that not even one character fits: each
// row takes one character anyway, so the job ends with every character printed.
TEST(ViewerPrint, CharacterWiderThanThePageStillEnds) {
  struct Case {
    const char *name;
    TMarginRect margins;
    int fontSize;
  } cases[] = {
      {"usable width 5", TMarginRect{200, 150, 2100 - 205, 150}, 10},
      {"no usable width", TMarginRect{1200, 150, 1200, 150}, 10},
      {"huge letters", TMarginRect{200, 150, 100, 150}, 400},
      {"top below bottom", TMarginRect{200, 2900, 100, 150}, 10},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TPrinterSettings s = Defaults();
    s.Margins = c.margins;
    s.FontSize = c.fontSize;
    const TPdf pdf = PrintToPdf({QStringLiteral("WMW"), QStringLiteral("Q")}, s);
    EXPECT_GE(pdf.Returned, 1);
    EXPECT_EQ(pdf.Returned, pdf.Pages);
    EXPECT_LE(pdf.Pages, 4);
  }
  // On a sheet that keeps the text readable, the characters come one per row.
  TPrinterSettings s = Defaults();
  s.Margins = TMarginRect{200, 150, 2100 - 205, 150};
  const QStringList body = Body(PageRows(PrintToPdf({QStringLiteral("WMW")}, s)));
  EXPECT_EQ(body, (QStringList{QStringLiteral("W"), QStringLiteral("* M"), QStringLiteral("* W")}));
}

TEST(ViewerPrint, SelectedLinesAreTheLinesTheSelectionTouches) {
  const QStringList lines{QStringLiteral("aaa"), QStringLiteral("bbb"), QStringLiteral("ccc"), QStringLiteral("ddd")};
  struct Case {
    bool selectedOnly;
    int start, end;
    QStringList expected;
  } cases[] = {
      {false, 1, 6, lines},
      {true, 0, 0, lines},
      {true, 1, 2, {QStringLiteral("aaa")}},
      {true, 2, 5, {QStringLiteral("aaa"), QStringLiteral("bbb")}},
      // a selection ending just after a line break does not take the next line
      {true, 4, 8, {QStringLiteral("bbb")}},
      {true, 3, 4, {QStringLiteral("aaa")}},
      {true, 9, 15, {QStringLiteral("ccc"), QStringLiteral("ddd")}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(LinesToPrint(lines, c.selectedOnly, c.start, c.end), c.expected) << c.start << "-" << c.end;
}

// The print button with a memo: a selection asks whether to print only the
// lines it touches; the print dialog is replaced by a PDF file.
TEST(ViewerPrint, PrintButtonPrintsAllOrTheSelectedLines) {
  const QString dir = newTempDir(QStringLiteral("button"));
  int jobs = 0;
  bool accept = true;
  SetPrintDialogHook([&](QPrinter &printer) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir + QStringLiteral("/%1.pdf").arg(++jobs));
    return accept;
  });
  QPlainTextEdit memo;
  memo.setPlainText(QStringLiteral("one\ntwo\nthree\nfour\n"));
  const auto printed = [&](int job) {
    TPdf pdf;
    pdf.Path = dir + QStringLiteral("/%1.pdf").arg(job);
    return QFile::exists(pdf.Path) ? Body(PageRows(pdf)) : QStringList{QStringLiteral("<no file>")};
  };
  const QStringList all{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three"), QStringLiteral("four")};
  ClearMessageAnswers();
  TakeMessageLog();

  // No selection: no question, every line (the final line break adds none).
  PrintBtnClick(&memo, QStringLiteral("Log"), QStringLiteral("/tmp/a.log"), Defaults());
  EXPECT_TRUE(TakeMessageLog().isEmpty());
  EXPECT_EQ(printed(1), all);

  // From inside "two" to inside "three".
  QTextCursor cursor = memo.textCursor();
  cursor.setPosition(5);
  cursor.setPosition(10, QTextCursor::KeepAnchor);
  memo.setTextCursor(cursor);
  QueueMessageAnswer(mrYes);
  PrintBtnClick(&memo, QStringLiteral("Log"), QStringLiteral("/tmp/a.log"), Defaults());
  const QList<TMessageRequest> asked = TakeMessageLog();
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(asked[0].Message, QStringLiteral("Print selected lines?"));
  EXPECT_EQ(printed(2), (QStringList{QStringLiteral("two"), QStringLiteral("three")}));

  QueueMessageAnswer(mrNo);
  PrintBtnClick(&memo, QStringLiteral("Log"), QStringLiteral("/tmp/a.log"), Defaults());
  EXPECT_EQ(printed(3), all);

  // Cancel in the print dialog prints nothing.
  accept = false;
  QueueMessageAnswer(mrNo);
  PrintBtnClick(&memo, QStringLiteral("Log"), QStringLiteral("/tmp/a.log"), Defaults());
  EXPECT_EQ(jobs, 4);
  EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/4.pdf")));
  EXPECT_FALSE(PrintJobActive());
  SetPrintDialogHook({});
  ClearMessageAnswers();
}

// A printer that cannot start (here: a PDF file in a missing folder) is an
// error the user sees, not a job reported as printed.
TEST(ViewerPrint, PrinterThatCannotStartIsReported) {
  const QString bad = newTempDir(QStringLiteral("bad")) + QStringLiteral("/missing/out.pdf");
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(bad);
  EXPECT_EQ(PrintLines(printer, {QStringLiteral("x")}, QStringLiteral("T"), QString(), Defaults()), -1);
  EXPECT_FALSE(PrintJobActive());

  SetPrintDialogHook([&](QPrinter &p) {
    p.setOutputFormat(QPrinter::PdfFormat);
    p.setOutputFileName(bad);
    return true;
  });
  ClearMessageAnswers();
  TakeMessageLog();
  QueueMessageAnswer(mrOk);
  EXPECT_FALSE(PrintText(nullptr, {QStringLiteral("x")}, QStringLiteral("T"), QString(), Defaults(), false));
  SetPrintDialogHook({});
  const QList<TMessageRequest> shown = TakeMessageLog();
  ASSERT_EQ(shown.size(), 1);
  EXPECT_EQ(shown[0].Type, mdtError);
  EXPECT_TRUE(shown[0].Message.contains(bad)) << shown[0].Message.toStdString();
  EXPECT_FALSE(QFile::exists(bad));
}

TEST(ViewerPrint, SettingsReadFromTheIniSection) {
  const QString ini = newTempDir(QStringLiteral("ini")) + QStringLiteral("/Borvane.ini");
  {
    TUnicodeIniFile f = TUnicodeIniFile::CreateForWrite(ini, false);
    f.WriteString(QStringLiteral("Printer"), QStringLiteral("Printer"), QStringLiteral("Office Laser"));
    f.WriteInteger(QStringLiteral("Printer"), QStringLiteral("TopMargin"), 111);
    f.WriteInteger(QStringLiteral("Printer"), QStringLiteral("LeftMargin"), 222);
    f.WriteString(QStringLiteral("Printer"), QStringLiteral("FontName"), QStringLiteral("DejaVu Sans Mono"));
    f.WriteInteger(QStringLiteral("Printer"), QStringLiteral("FontSize"), 12);
    f.WriteInteger(QStringLiteral("Printer"), QStringLiteral("FontStyle"), 0x103);
    f.WriteInteger(QStringLiteral("Printer"), QStringLiteral("Orientation"), 5);
    f.UpdateFile();
  }
  TPrinterSettings s = Defaults();
  s.Orientation = poLandscape;
  ReadPrinterSettings(ini, QStringLiteral("Printer"), s);
  EXPECT_EQ(PrinterIniName(), ini);
  EXPECT_EQ(s.PrtName, QStringLiteral("Office Laser"));
  EXPECT_TRUE(SameMargins(s.Margins, TMarginRect{222, 111, 100, 150}));
  EXPECT_EQ(s.FontName, QStringLiteral("DejaVu Sans Mono"));
  EXPECT_EQ(s.FontSize, 12);
  EXPECT_EQ(s.FontStyle, fsBold | fsItalic);
  EXPECT_EQ(s.Orientation, poPortrait);

  // Orientation 1 is landscape; an empty section name leaves the settings alone.
  {
    TUnicodeIniFile f = TUnicodeIniFile::CreateForWrite(ini, false);
    f.WriteInteger(QStringLiteral("Printer"), QStringLiteral("Orientation"), 1);
    f.UpdateFile();
  }
  ReadPrinterSettings(ini, QStringLiteral("Printer"), s);
  EXPECT_EQ(s.Orientation, poLandscape);
  const TPrinterSettings before = s;
  ReadPrinterSettings(QString(), QStringLiteral("Printer"), s);
  EXPECT_EQ(PrinterIniName(), QString());
  ReadPrinterSettings(ini, QString(), s);
  EXPECT_EQ(s.PrtName, before.PrtName);
  EXPECT_TRUE(SameMargins(s.Margins, before.Margins));

  TPrinterSettings d;
  d.FontSize = 99;
  d.PrtName = QStringLiteral("x");
  InitPrinterSettings(d);
  EXPECT_EQ(d.PrtName, QString());
  EXPECT_TRUE(SameMargins(d.Margins, TMarginRect{200, 150, 100, 150}));
  EXPECT_EQ(d.FontName, QStringLiteral("Courier New"));
  EXPECT_EQ(d.FontSize, 10);
  EXPECT_EQ(d.FontStyle, 0);
  EXPECT_EQ(d.Orientation, poPortrait);
}

}  // namespace
