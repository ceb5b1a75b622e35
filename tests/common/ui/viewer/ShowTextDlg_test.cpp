// The text and log viewer as a user meets it: files in the encodings the suite
// and other programs write, where the view opens, section and error jumps,
// search, code pages, deleting text or the file (and what then is on disk),
// the caption, and the keyboard.
#include "FocusChain.h"
#include "IniFileUtils.h"
#include "TestEnv.h"
#include "ui/lists/ListSelectDialog.h"
#include "QtPrinters.h"
#include "ui/forms/ShowMessageDlg.h"
#include "ui/forms/WinUtils.h"
#include "ui/viewer/ShowTextDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

#include <functional>

namespace {

// Splits each QChar into its low byte and then its high byte and adds no byte-order mark, so a
// test that wants one puts FF FE in front. U+0100 becomes 00 01, which puts a zero byte first in
// the pair.
QByteArray utf16le(const QString &s) {
  QByteArray b;
  for (QChar c : s) {
    b.append(char(c.unicode() & 0xFF));
    b.append(char(c.unicode() >> 8));
  }
  return b;
}
// The same split with the high byte first: U+0100 becomes 01 00, and an ASCII letter such as "a"
// becomes 00 61. A caller that wants a mark puts FE FF in front.
QByteArray utf16be(const QString &s) {
  QByteArray b;
  for (QChar c : s) {
    b.append(char(c.unicode() >> 8));
    b.append(char(c.unicode() & 0xFF));
  }
  return b;
}

// Replaces what the file held before. A failed open, an error (-1) and a short write all give
// false, and the file is closed when f goes out of scope, so a viewer opened afterwards reads the
// whole content.
bool writeFile(const QString &name, const QByteArray &data) {
  QFile f(name);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}
// A file that cannot be opened reads as empty, just like an empty one. The tests compare the
// result with content that is not empty, so a file that has vanished shows up as a mismatch.
QByteArray readFile(const QString &name) {
  QFile f(name);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Gives each test its own temporary folder and a message queue of its own. Message boxes are
// answered from a queue and logged instead of waiting for a user. An answer therefore has to be
// queued before the call that asks, and messages() tells afterwards what was shown.
class ShowTextTest : public ::testing::Test {
 protected:
  // Answers and log entries live outside the fixture, so what an earlier test left behind is
  // dropped here. Without that, a stale answer could reply to this test's first question, and old
  // messages would spoil the exact comparisons.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ClearMessageAnswers();
    TakeMessageLog();
    SetHeadlessMessages(hmOn);
  }
  // Runs before the members are destroyed, so the temporary folder still exists here and goes away
  // right after.
  void TearDown() override {
    ClearMessageAnswers();
    SetHeadlessMessages(hmAuto);
  }
  QString path(const QString &name) const { return dir.filePath(name); }
  // A modeless viewer with every function, opened at line.
  void open(TShowTextDialog &v, const QString &file, int line = 1, int codePage = 0) {
    // The section marker is "Borvane -" and the error marker is "  *** " with its two leading and
    // one trailing blanks, matching the lines of kLog. stShow returns at once with the window
    // open, so a test can go on working with v. Code page 0 leaves the choice to the viewer.
    v.Execute(QStringLiteral("Log"), file, QStringLiteral("Previous section"), QStringLiteral("Next section"),
              QStringLiteral("Borvane -"), QStringLiteral("Previous error"), QStringLiteral("Next error"),
              QStringLiteral("  *** "), QStringLiteral("Log files|*.log|all|*.*"), QPoint(-1, 0), line, stShow,
              AllShowDlgButtons, codePage);
  }
  // A settings file whose view section holds a size (no place), remembered as
  // the viewer's as a program's start does; its printer settings.
  static TPrinterSettings viewSettings(const QString &ini, int width, int height = 0) {
    // Written without a height unless one is given, so a test can offer a width alone. UpdateFile
    // has to come before ReadPrinterSettings, which takes the settings from the file on disk.
    TUnicodeIniFile w = TUnicodeIniFile::CreateForWrite(ini, false);
    w.WriteInteger(QStringLiteral("View"), QStringLiteral("Width"), width);
    if (height > 0) w.WriteInteger(QStringLiteral("View"), QStringLiteral("Height"), height);
    w.UpdateFile();
    TPrinterSettings prt;
    InitPrinterSettings(prt);
    ReadPrinterSettings(ini, QString(), prt);
    return prt;
  }
  // Taking the log also empties it, so each call returns just the messages since the last one. A
  // bare call therefore serves to discard what came before.
  static QStringList messages() {
    QStringList r;
    for (const TMessageRequest &m : TakeMessageLog()) r << m.Message;
    return r;
  }
  QTemporaryDir dir;
};

// ---- decoding ------------------------------------------------------------------

struct DecodeCase {
  // Name shown by SCOPED_TRACE, so that a failure inside the loop tells which case it belongs to.
  const char *name;
  QByteArray bytes;
  int codePage;  // asked for; 0 automatic
  // Text as decoded, with "\r\n" still in place: decoding does not change line breaks.
  QString text;
  // Code page the decoder must report. It differs from codePage when that is 0, and it is what the
  // text is written back with.
  int usedCodePage;
  // Whether a mark of the encoding in use was found. The mark is not part of text, but it has to
  // come back when the text is encoded again.
  bool bom;
};

// Mixes characters that fail in different ways: U+00FC is one byte in Windows-1252 and two in
// UTF-8, the euro sign is 80 in Windows-1252 and three bytes in UTF-8, U+0100 has a zero low byte,
// and U+0410 does not exist in Windows-1252 at all.
const QString kUmlauts = QStringLiteral("Gr\u00FC\u00DFe \u20AC \u0100\u0101 \u0410\u0411");

// Input that holds zero bytes is given with its length (7 for the "abc" case), because a
// QByteArray made from a plain literal stops at the first zero. "\xDF" and "e" are separate
// literals, since a hex escape would otherwise swallow the "e" as another digit. FC followed by DF
// is not valid UTF-8, which is why that case must end up as Windows-1252.
std::vector<DecodeCase> decodeCases() {
  const QString t = kUmlauts + QStringLiteral("\r\nline 2\r\n");
  return {
      // The suite's own settings and logs: every other byte is zero, and
      // U+0100 even starts with one.
      {"utf16le-bom", QByteArray("\xFF\xFE") + utf16le(t), 0, t, CpUtf16LE, true},
      {"utf16be-bom", QByteArray("\xFE\xFF") + utf16be(t), 0, t, CpUtf16BE, true},
      {"utf8-bom", QByteArray("\xEF\xBB\xBF") + t.toUtf8(), 0, t, CpUtf8, true},
      {"utf8-plain", t.toUtf8(), 0, t, CpUtf8, false},
      {"windows-1252", QByteArray("Gr\xFC\xDF" "e \x80\r\n"), 0, QStringLiteral("Gr\u00FC\u00DFe \u20AC\r\n"),
       CpWindows1252, false},
      // Zero bytes in a byte-oriented text are dropped.
      {"zeros-dropped", QByteArray("a\0b\0\0c\n", 7), 0, QStringLiteral("abc\n"), CpUtf8, false},
      // A chosen code page wins over the guess.
      {"chosen-1251", QByteArray("\xC0\xC1\xC2"), 1251, QStringLiteral("\u0410\u0411\u0412"), 1251, false},
      {"chosen-utf16le-skips-bom", QByteArray("\xFF\xFE") + utf16le(QStringLiteral("x\u0100")), CpUtf16LE,
       QStringLiteral("x\u0100"), CpUtf16LE, true},
      // A BOM of another encoding is text of the chosen one.
      {"chosen-1252-keeps-foreign-bom", QByteArray("\xEF\xBB\xBFx"), 1252, QStringLiteral("\u00EF\u00BB\u00BFx"),
       1252, false},
      {"empty", QByteArray(), 0, QString(), CpUtf8, false},
      // Bytes Windows-1252 has no character for still read and write back.
      {"windows-1252-unassigned", QByteArray("\x81\x8D\x8F\x90\x9D\xFF"), 0,
       QStringLiteral("\u0081\u008D\u008F\u0090\u009D\u00FF"), CpWindows1252, false},
  };
}

// Each case goes both ways: bytes to text, then text back to bytes with the encoding that decoding
// reported. The second half guards the viewer's delete function, which rewrites a file from the
// shown text.
TEST(ShowTextDecode, DecodesAndWritesBackByteForByte) {
  for (const DecodeCase &c : decodeCases()) {
    SCOPED_TRACE(c.name);
    const TDecodedText d = DecodeTextBytes(c.bytes, c.codePage);
    ASSERT_TRUE(d.Ok);
    EXPECT_EQ(d.Text, c.text);
    EXPECT_EQ(d.Encoding.CodePage, c.usedCodePage);
    EXPECT_EQ(d.Encoding.Bom, c.bom);
    // Applies to the "zeros-dropped" case alone. The UTF-16 cases are full of zero bytes too, but
    // they report another code page and do go through the way back.
    if (QByteArray(c.bytes).contains('\0') && c.usedCodePage == CpUtf8) continue;  // the zeros are gone
    // What is written back is what was read (the memo holds "\n" breaks).
    QString memo = d.Text;
    // After this the text no longer shows which line break the file used, so d.Encoding has to
    // carry that along with the code page and the mark. If it did not, "\r\n" files would come
    // back with "\n".
    memo.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QByteArray out;
    ASSERT_TRUE(EncodeTextBytes(memo, d.Encoding, out));
    // Compared as spaced hex, so that a failure prints the differing bytes rather than unreadable
    // characters.
    EXPECT_EQ(out.toHex(' '), c.bytes.toHex(' '));
  }
}

TEST(ShowTextDecode, BytesInvalidInTheChosenCodePageFail) {
  // FF and FE cannot occur anywhere in UTF-8. As the code page was asked for, decoding has to fail
  // instead of trying another one.
  EXPECT_FALSE(DecodeTextBytes(QByteArray("ok \xFF\xFE bad"), CpUtf8).Ok);
  EXPECT_FALSE(DecodeTextBytes(QByteArray("abc"), CpUtf16LE).Ok);  // odd length
  EXPECT_FALSE(DecodeTextBytes(QByteArray("abc"), 4242).Ok);       // unknown code page
}

TEST(ShowTextDecode, ADamagedFileWithAMarkIsShownWithReplacementCharacters) {
  // A log cut in the middle of a character, or with a stray byte, is still
  // shown when its mark chose the encoding; only a chosen code page is strict.
  struct Case {
    QByteArray bytes;
    // The code page the mark must lead to. It is also asked for explicitly at the end of the loop,
    // to show the strict side with the same bytes.
    int codePage;
    QString text;
  };
  const QChar bad(QChar::ReplacementCharacter);
  // The first case ends in a single byte, half of a UTF-16 unit, and gives "ab" plus one
  // replacement character. In the second, D8 00 is a high surrogate with no partner: it is
  // replaced, and decoding picks up again at the "b" that follows. In the third, the lone FF is
  // replaced between intact text.
  const Case cases[] = {
      {QByteArray("\xFF\xFE" "a\0b\0c", 7), CpUtf16LE, QStringLiteral("ab") + bad},
      {QByteArray("\xFE\xFF\0a\xD8\0\0b", 8), CpUtf16BE, QStringLiteral("a") + bad + QStringLiteral("b")},
      {QByteArray("\xEF\xBB\xBFok \xFF end"), CpUtf8, QStringLiteral("ok ") + bad + QStringLiteral(" end")},
  };
  for (const Case &c : cases) {
    const TDecodedText d = DecodeTextBytes(c.bytes, 0);
    EXPECT_TRUE(d.Ok) << c.bytes.toHex(' ').constData();
    EXPECT_EQ(d.Encoding.CodePage, c.codePage);
    EXPECT_EQ(d.Text, c.text) << c.bytes.toHex(' ').constData();
    // The same bytes must fail once their code page is asked for by number, even though the mark
    // agrees with it.
    EXPECT_FALSE(DecodeTextBytes(c.bytes, c.codePage).Ok);
  }
}

TEST(ShowTextDecode, CharactersMissingFromTheCodePageAreNotWrittenSilently) {
  TTextEncoding e;
  e.CodePage = CpWindows1252;
  QByteArray out;
  // The Cyrillic letter has no byte in Windows-1252, so encoding reports failure. Writing a
  // substitute such as "?" would damage the file without anyone noticing.
  EXPECT_FALSE(EncodeTextBytes(QStringLiteral("\u0410"), e, out));
  // Both characters do exist there: U+00FC is FC, and the euro sign is 80. No mark is expected in
  // front, as none was set in the encoding.
  ASSERT_TRUE(EncodeTextBytes(QStringLiteral("\u00FC\u20AC"), e, out));
  EXPECT_EQ(out, QByteArray("\xFC\x80"));
}

// ---- opening -----------------------------------------------------------------------

TEST_F(ShowTextTest, OpensLogsOfEveryEncodingTheSuiteMeets) {
  const QString body = kUmlauts + QStringLiteral("\r\nsecond line\r\n");
  struct Case {
    const char *name;
    QByteArray bytes;
    // The memo holds "\n" where the file has "\r\n", hence the different line ends in bytes and
    // shown.
    QString shown;
  } cases[] = {
      {"utf16le-bom", QByteArray("\xFF\xFE") + utf16le(body), kUmlauts + QStringLiteral("\nsecond line\n")},
      {"utf8", body.toUtf8(), kUmlauts + QStringLiteral("\nsecond line\n")},
      {"windows-1252", QByteArray("M\xFCller \x80\r\nzwei\r\n"), QStringLiteral("M\u00FCller \u20AC\nzwei\n")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = path(QString::fromLatin1(c.name) + QStringLiteral(".log"));
    ASSERT_TRUE(writeFile(file, c.bytes));
    TShowTextDialog v;
    open(v, file);
    ASSERT_TRUE(v.isVisible());
    EXPECT_EQ(v.Memo()->toPlainText(), c.shown);
    EXPECT_EQ(v.windowTitle(), QStringLiteral("Log [") + file + QLatin1Char(']'));
    // Falling back to Windows-1252 on automatic choice is not worth a message; a message is
    // expected when a chosen code page does not fit.
    EXPECT_TRUE(messages().isEmpty());
  }
}

TEST_F(ShowTextTest, OpensAtTheLineAskedForOrAtTheEnd) {
  QString text;
  // Ten lines that each end in a line break make eleven in the memo, the last one empty. That is
  // where the 11 in the cases and in the status text comes from.
  for (int i = 1; i <= 10; ++i) text += QStringLiteral("line %1\n").arg(i);
  const QString file = path(QStringLiteral("ten.log"));
  ASSERT_TRUE(writeFile(file, text.toUtf8()));
  struct Case {
    int line;
    int caretLine;
  } cases[] = {{1, 1}, {5, 5}, {9, 9}, {10, 11}, {0, 11}, {-1, 11}, {99, 11}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    TShowTextDialog v;
    open(v, file, c.line);
    EXPECT_EQ(v.CaretLine(), c.caretLine);
    EXPECT_EQ(v.Memo()->textCursor().positionInBlock(), 0);
    EXPECT_EQ(v.StatusText(0), QStringLiteral(" Line: %1 of 11").arg(c.caretLine));
  }
}

TEST_F(ShowTextTest, MissingFileIsReportedAndNoWindowShown) {
  TShowTextDialog v;
  const QString file = path(QStringLiteral("none.log"));
  // The file is looked for before the window comes up, so the one trace of the call is the
  // message.
  open(v, file);
  EXPECT_FALSE(v.isVisible());
  EXPECT_EQ(messages(), QStringList{QStringLiteral("File: \"%1\" not found!").arg(file)});
}

TEST_F(ShowTextTest, FileGoneAtReloadShowsTheErrorLine) {
  const QString file = path(QStringLiteral("gone.log"));
  ASSERT_TRUE(writeFile(file, "text\n"));
  TShowTextDialog v;
  open(v, file);
  ASSERT_TRUE(QFile::remove(file));
  // Unlike a file missing at the start, one that fails on reload is reported in the text area
  // itself. The old text must not stay, or it would pass for the file's present content.
  v.ReloadText();
  EXPECT_EQ(v.Memo()->toPlainText(), QStringLiteral("*** Error loading file: \"%1\"").arg(file));
}

// ---- navigation and search -----------------------------------------------------

const char kLog[] =
    "Borvane - backup of task A\n"     // 1
    "copied a.txt\n"                   // 2
    "  *** error reading b.txt\n"      // 3
    "copied c.txt\n"                   // 4
    "Borvane - backup of task B\n"     // 5
    "  *** error writing d.txt\n"      // 6
    "copied e.txt\n";                  // 7

TEST_F(ShowTextTest, SectionAndErrorButtonsWalkTheLog) {
  const QString file = path(QStringLiteral("run.log"));
  ASSERT_TRUE(writeFile(file, kLog));
  TShowTextDialog v;
  open(v, file, 1);
  // Finds a button by its object name, so these names are part of what the tests rely on. The
  // click goes through the real button rather than calling the slot.
  auto click = [&](const char *name) { QTest::mouseClick(v.findChild<QPushButton *>(name), Qt::LeftButton); };

  click("NextErrBtn");
  EXPECT_EQ(v.CaretLine(), 3);
  EXPECT_EQ(v.Memo()->textCursor().selectedText(), QStringLiteral("  *** "));
  click("NextErrBtn");
  EXPECT_EQ(v.CaretLine(), 6);
  EXPECT_TRUE(v.StatusText(1).isEmpty());
  click("NextErrBtn");
  EXPECT_EQ(v.StatusText(1), QStringLiteral("No further errors!"));
  EXPECT_EQ(v.CaretLine(), 8);  // the empty line after the last line break
  EXPECT_EQ(v.StatusText(0), QStringLiteral(" Line: 8 of 8"));

  click("PrevSectBtn");
  EXPECT_EQ(v.CaretLine(), 5);
  EXPECT_TRUE(v.StatusText(1).isEmpty());
  // F3 goes on with the section marker, in the direction of the last jump.
  QTest::keyClick(v.Memo(), Qt::Key_F3);
  EXPECT_EQ(v.CaretLine(), 1);
  EXPECT_EQ(v.FindText(), QStringLiteral("Borvane -"));
  click("PrevSectBtn");
  EXPECT_EQ(v.StatusText(1), QStringLiteral("No further sections!"));
  EXPECT_EQ(v.Memo()->textCursor().position(), 0);
  click("NextSectBtn");
  EXPECT_EQ(v.CaretLine(), 1);
  click("NextSectBtn");
  EXPECT_EQ(v.CaretLine(), 5);
  EXPECT_TRUE(messages().isEmpty());
}

TEST_F(ShowTextTest, SearchNextPreviousAndNotFound) {
  const QString file = path(QStringLiteral("run.log"));
  ASSERT_TRUE(writeFile(file, kLog));
  TShowTextDialog v;
  open(v, file, 1);
  v.SetFindText(QStringLiteral("copied"));
  // The second option turns on case matching and the third whole words, as the two failing
  // searches below show.
  v.SetFindOptions(true, false, false);
  EXPECT_TRUE(v.FindNext(false));
  EXPECT_EQ(v.CaretLine(), 2);
  QTest::keyClick(v.Memo(), Qt::Key_F3);
  EXPECT_EQ(v.CaretLine(), 4);
  QTest::keyClick(v.Memo(), Qt::Key_F3, Qt::ShiftModifier);
  EXPECT_EQ(v.CaretLine(), 2);
  EXPECT_EQ(v.StatusText(0), QStringLiteral(" Line: 2 of 8"));
  // Case and whole words.
  v.SetFindText(QStringLiteral("COPIED"));
  v.SetFindOptions(true, true, false);
  EXPECT_FALSE(v.FindNext(false));
  EXPECT_EQ(messages(), QStringList{QStringLiteral("\"COPIED\" not found!")});
  v.SetFindText(QStringLiteral("cop"));
  v.SetFindOptions(true, false, true);
  EXPECT_FALSE(v.FindNext(false));
  v.SetFindOptions(true, false, false);
  EXPECT_TRUE(v.FindNext(false));
  EXPECT_EQ(v.CaretLine(), 4);
  // Discards what the whole-word search logged.
  messages();
  v.SetFindText(QString());
  EXPECT_FALSE(v.FindNext(false));
}

// ---- code pages --------------------------------------------------------------------

TEST_F(ShowTextTest, ChoosingACodePageDecodesAgain) {
  // These six bytes are letters in both Windows-1252 and Windows-1251, but not valid UTF-8, since
  // CF needs a continuation byte and F0 is none. Automatic choice thus shows accented Latin
  // letters, and the right reading needs the user.
  const QString file = path(QStringLiteral("cyr.log"));
  ASSERT_TRUE(writeFile(file, QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2\n")));
  TShowTextDialog v;
  open(v, file);
  EXPECT_EQ(v.Memo()->toPlainText(), QStringLiteral("\u00CF\u00F0\u00E8\u00E2\u00E5\u00F2\n"));
  // Gives the position in CodePages(), or -1 when the code page is not on offer. The chooser's
  // rows and CodePageSelected() use the same positions.
  auto indexOf = [&](int cp) {
    for (int i = 0; i < v.CodePages().size(); ++i)
      if (int(v.CodePages()[i].CodePage) == cp) return i;
    return -1;
  };
  ASSERT_GE(indexOf(1251), 0);
  ASSERT_EQ(indexOf(0), 0);  // "Automatic" comes first
  // The user drops the chooser down and picks the entry with Enter.
  QTest::mouseClick(v.findChild<QPushButton *>("EncBtn"), Qt::LeftButton);
  // The click returns while the list is open, so the test can work on it directly without a timer.
  auto *chooser = v.findChild<TListSelectDialog *>("ListSelectDialog");
  ASSERT_TRUE(chooser && chooser->isVisible());
  EXPECT_EQ(chooser->lbSelect->currentRow(), 0);  // "Automatic" is the current choice
  EXPECT_EQ(chooser->lbSelect->item(0)->text(), QStringLiteral("Automatic"));
  chooser->lbSelect->setCurrentRow(indexOf(1251));
  QTest::keyClick(chooser->lbSelect, Qt::Key_Return);
  EXPECT_FALSE(chooser->isVisible());
  EXPECT_EQ(v.Memo()->toPlainText(), QStringLiteral("\u041F\u0440\u0438\u0432\u0435\u0442\n"));
  // CodePage() tells the choice, not the guess: 1251 after picking it, and 0 after going back to
  // "Automatic" at the end of this test.
  EXPECT_EQ(v.CodePage(), 1251);
  // UTF-8 does not fit these bytes: told so, and read the default way.
  v.CodePageSelected(indexOf(CpUtf8));
  EXPECT_EQ(messages(), QStringList{QStringLiteral("Invalid code page - Windows default is used!")});
  // After the failed choice the viewer stands at Windows-1252 and no longer at 1251 or UTF-8, so
  // the reported code page agrees with the text shown.
  EXPECT_EQ(v.CodePage(), CpWindows1252);
  EXPECT_EQ(v.Memo()->toPlainText(), QStringLiteral("\u00CF\u00F0\u00E8\u00E2\u00E5\u00F2\n"));
  v.CodePageSelected(0);
  EXPECT_EQ(v.CodePage(), 0);
}

// ---- delete --------------------------------------------------------------------------

void selectRange(QPlainTextEdit *memo, int start, int end) {
  // textCursor() hands out a copy, so the change takes effect with setTextCursor. The first
  // setPosition drops any old selection and sets the anchor at start; KeepAnchor then stretches it
  // to end.
  QTextCursor c = memo->textCursor();
  c.setPosition(start);
  c.setPosition(end, QTextCursor::KeepAnchor);
  memo->setTextCursor(c);
}

TEST_F(ShowTextTest, DeletingTextKeepsTheFilesEncoding) {
  // The characters left over include some that the wrong encoding would lose or change, so a file
  // rewritten in another one cannot match the expected bytes.
  const QString before = QStringLiteral("keep \u0100\u20AC\r\ndrop this\r\nlast \u0410\r\n");
  const QString after = QStringLiteral("keep \u0100\u20AC\r\nlast \u0410\r\n");
  struct Case {
    const char *name;
    QByteArray bytes, expected;
    // Chooses between the Del key and the Delete button, so that both ways are covered across the
    // encodings.
    bool useKey;
  } cases[] = {
      {"utf16le-bom", QByteArray("\xFF\xFE") + utf16le(before), QByteArray("\xFF\xFE") + utf16le(after), false},
      {"utf16be-bom", QByteArray("\xFE\xFF") + utf16be(before), QByteArray("\xFE\xFF") + utf16be(after), true},
      {"utf8-bom", QByteArray("\xEF\xBB\xBF") + before.toUtf8(), QByteArray("\xEF\xBB\xBF") + after.toUtf8(), false},
      {"utf8-lf", QString(before).remove(QLatin1Char('\r')).toUtf8(), QString(after).remove(QLatin1Char('\r')).toUtf8(),
       true},
      {"windows-1252", QByteArray("keep \xFC\x80\r\ndrop this\r\nlast \xE9\r\n"),
       QByteArray("keep \xFC\x80\r\nlast \xE9\r\n"), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = path(QString::fromLatin1(c.name) + QStringLiteral(".log"));
    ASSERT_TRUE(writeFile(file, c.bytes));
    TShowTextDialog v;
    open(v, file, 1);
    const QTextBlock second = v.Memo()->document()->findBlockByNumber(1);
    selectRange(v.Memo(), second.position(), second.next().position());
    // Has to be queued before the key or click, because the question is asked and answered inside
    // that call.
    QueueMessageAnswer(mrYes);
    if (c.useKey) {
      v.activateWindow();
      // Keyboard focus takes hold once the window is active, so the test waits for that before it
      // focuses the memo and sends the key.
      ASSERT_TRUE(QTest::qWaitForWindowActive(&v, bvtest::kWaitGuardMs));
      v.Memo()->setFocus();
      QTest::keyClick(v.Memo(), Qt::Key_Delete);
    } else {
      QTest::mouseClick(v.findChild<QPushButton *>("DeleteBtn"), Qt::LeftButton);
    }
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Delete selected text?")});
    EXPECT_EQ(readFile(file).toHex(' '), c.expected.toHex(' '));
    // Four blocks before, counting the empty one after the last line break, and three after the
    // deletion.
    EXPECT_EQ(v.Memo()->document()->blockCount(), 3);
    // Hidden files are listed as well, so a temporary file left over from saving would be found
    // under either kind of name.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".tmp")), QStringList());
  }
}

TEST_F(ShowTextTest, DeleteAnsweredNoChangesNothing) {
  const QString file = path(QStringLiteral("keep.log"));
  ASSERT_TRUE(writeFile(file, kLog));
  TShowTextDialog v;
  open(v, file, 1);
  selectRange(v.Memo(), 0, 10);
  QueueMessageAnswer(mrNo);
  EXPECT_FALSE(v.DeleteSelection());
  // Checks both sides, disk and memo, as a deletion that changed just one of them would leave the
  // view and the file apart.
  EXPECT_EQ(readFile(file), QByteArray(kLog));
  EXPECT_EQ(v.Memo()->toPlainText(), QString::fromLatin1(kLog));
}

TEST_F(ShowTextTest, FailedDeleteIsReportedAndTheTextStays) {
  // The file's folder goes away under the viewer: nobody, root included, can
  // write or delete the file by its name any more.
  QDir(dir.path()).mkdir(QStringLiteral("sub"));
  const QString file = path(QStringLiteral("sub/run.log"));
  ASSERT_TRUE(writeFile(file, kLog));
  TShowTextDialog v;
  open(v, file, 1);
  // The viewer still holds the old path, whose folder no longer exists, while the content lives on
  // under "moved".
  ASSERT_TRUE(QDir(dir.path()).rename(QStringLiteral("sub"), QStringLiteral("moved")));

  selectRange(v.Memo(), 0, 10);
  QueueMessageAnswer(mrYes);
  EXPECT_FALSE(v.DeleteSelection());
  QStringList m = messages();
  // The question comes first and the error second. Only the beginning of the error is compared,
  // because the reason after the colon depends on the system.
  ASSERT_EQ(m.size(), 2);
  EXPECT_TRUE(m[1].startsWith(QStringLiteral("Could not save \"%1\": ").arg(file))) << m[1].toStdString();
  // Saving failed, so the memo must still hold the selected text; otherwise it would show a state
  // that exists nowhere on disk.
  EXPECT_EQ(v.Memo()->toPlainText(), QString::fromLatin1(kLog));

  // Clears the selection. With none, DeleteClicked asks about the whole file instead of the
  // selected text, as the next question shows.
  v.Memo()->moveCursor(QTextCursor::Start);
  QueueMessageAnswer(mrYes);
  v.DeleteClicked();
  m = messages();
  ASSERT_EQ(m.size(), 2);
  EXPECT_EQ(m[0], QStringLiteral("Delete file \"%1\"?").arg(file));
  EXPECT_TRUE(m[1].startsWith(QStringLiteral("Could not delete file \"%1\": ").arg(file))) << m[1].toStdString();
  EXPECT_EQ(readFile(path(QStringLiteral("moved/run.log"))), QByteArray(kLog));
}

TEST_F(ShowTextTest, DeletingTheFileClearsTheView) {
  const QString file = path(QStringLiteral("del.log"));
  ASSERT_TRUE(writeFile(file, kLog));
  TShowTextDialog v;
  open(v, file, 1);
  QueueMessageAnswer(mrYes);
  v.DeleteClicked();
  EXPECT_FALSE(QFile::exists(file));
  EXPECT_TRUE(v.Memo()->toPlainText().isEmpty());
}

// ---- caption ---------------------------------------------------------------------------

TEST_F(ShowTextTest, CaptionNamesTheFileShown) {
  const QString a = path(QStringLiteral("a.log")), b = path(QStringLiteral("b.log")), c = path(QStringLiteral("c.log"));
  ASSERT_TRUE(writeFile(a, "A\n") && writeFile(b, "B\n") && writeFile(c, "C\n"));
  TShowTextDialog v;
  open(v, a);
  EXPECT_EQ(v.windowTitle(), QStringLiteral("Log [%1]").arg(a));
  // OpenFile changes the file name in brackets and keeps the title given to Execute.
  v.OpenFile(b);
  EXPECT_EQ(v.windowTitle(), QStringLiteral("Log [%1]").arg(b));
  EXPECT_EQ(v.Memo()->toPlainText(), QStringLiteral("B\n"));
  // Called again while shown: the new file under the old title.
  v.Execute(QStringLiteral("Other"), c, {}, {}, {}, {}, {}, {}, {}, QPoint(-1, 0), 1, stShow, 0, 0);
  EXPECT_EQ(v.windowTitle(), QStringLiteral("Log [%1]").arg(c));
  EXPECT_EQ(v.Memo()->toPlainText(), QStringLiteral("C\n"));
  // The second Execute passes 0 for the buttons, yet the error button stays: a viewer already on
  // screen takes over the file and keeps its title and buttons.
  EXPECT_TRUE(v.findChild<QPushButton *>("NextErrBtn")->isVisible());
}

// ---- buttons and keyboard ----------------------------------------------------------

TEST_F(ShowTextTest, ButtonsFollowTheCallersChoiceFromTheLeft) {
  const QString file = path(QStringLiteral("b.log"));
  ASSERT_TRUE(writeFile(file, kLog));
  TShowTextDialog v;
  v.Execute(QStringLiteral("Log"), file, {}, {}, {}, {}, {}, {}, {}, QPoint(-1, 0), 1, stShow,
            ShowBtn(sbSearch) | ShowBtn(sbError) | ShowBtn(sbOpen), 0);
  struct Case {
    const char *name;
    bool visible;
    // Left edge, compared for visible buttons only. The visible ones close up without gaps for
    // hidden ones: a captioned button takes 100 pixels (2 to 102, 147 to 247) and an icon-only one
    // 45 (102 to 147, 247 to 292).
    int x;
  } cases[] = {{"OpenBtn", true, 2},      {"ExportBtn", false, 0},    {"UpdateBtn", true, 102},
               {"FontBtn", false, 0},     {"EncBtn", false, 0},       {"PrintBtn", false, 0},
               {"DeleteBtn", false, 0},   {"SearchBtn", true, 147},   {"PrevSectBtn", false, 0},
               {"NextSectBtn", false, 0}, {"PrevErrBtn", true, 247},  {"NextErrBtn", true, 292}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto *b = v.findChild<QPushButton *>(c.name);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->isVisible(), c.visible);
    if (c.visible) {
      EXPECT_EQ(b->x(), c.x);
    }
  }
  auto *close = v.findChild<QPushButton *>("EndeBtn");
  // right() is the last column inside the button, so width() - 3 leaves two free columns, the same
  // margin as the 2 on the left.
  EXPECT_EQ(close->geometry().right(), v.width() - 3);
  // Icon-only buttons are named for screen readers.
  EXPECT_EQ(v.findChild<QPushButton *>("NextErrBtn")->accessibleName(), QStringLiteral("Next error"));
  EXPECT_EQ(v.findChild<QPushButton *>("UpdateBtn")->accessibleName(), QStringLiteral("Update"));
}

TEST_F(ShowTextTest, TabReachesEveryControlInReadingOrderWithNames) {
  const QString file = path(QStringLiteral("f.log"));
  ASSERT_TRUE(writeFile(file, kLog));
  TShowTextDialog v;
  open(v, file);
  // Collects the controls in the order Tab reaches them. The ampersands in the expected names mark
  // the Alt keys.
  const TFocusChain chain = FocusChain(&v);
  // Print stays out while no printer is installed.
  EXPECT_EQ(chain.Names(), (QStringList{"&Open", "Save as zip", "Update", "Select font", "Select codepage",
                                        "&Delete", "&Search", "Previous section", "Next section",
                                        "Previous error", "Next error", "Close", "Text"}))
      << chain.Describe().toStdString();
  EXPECT_TRUE(chain.Unnamed().isEmpty()) << chain.Describe().toStdString();

  // Alt+S opens the find dialog, whose controls are named as well.
  v.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&v, bvtest::kWaitGuardMs));
  // A mnemonic clicks its button after the short press animation.
  QTest::keyClick(&v, Qt::Key_S, Qt::AltModifier);
  auto *find = v.findChild<QDialog *>("FindDialog");
  ASSERT_TRUE(find);
  // The button's click comes with a delay after Alt+S, so visibility is waited for instead of
  // checked at once.
  EXPECT_TRUE(QTest::qWaitFor([&] { return find->isVisible(); }, bvtest::kWaitGuardMs));
  const TFocusChain fc = FocusChain(find);
  EXPECT_EQ(fc.Names(), (QStringList{"Fi&nd what:", "Match &whole word only", "Match &case", "&Up", "&Down",
                                     "&Find next", "Cancel"}))
      << fc.Describe().toStdString();
  EXPECT_TRUE(fc.Unnamed().isEmpty());
  // The find dialog has to go before the viewer can be made the active window again for the next
  // key.
  find->hide();

  // Ctrl+F from the text opens it as well; F11 tells the hint of an icon-only button.
  v.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&v, bvtest::kWaitGuardMs));
  v.Memo()->setFocus();
  QTest::keyClick(v.Memo(), Qt::Key_F, Qt::ControlModifier);
  EXPECT_TRUE(find->isVisible());
  find->hide();
  v.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&v, bvtest::kWaitGuardMs));
  auto *next = v.findChild<QPushButton *>("NextErrBtn");
  next->setFocus();
  // Empties the log, so that the comparison below sees nothing but the hint told by F11.
  messages();
  QTest::keyClick(next, Qt::Key_F11);
  EXPECT_EQ(messages(), QStringList{QStringLiteral("Next error")});
}

TEST_F(ShowTextTest, EscAndCloseHideAModelessViewer) {
  const QString file = path(QStringLiteral("e.log"));
  ASSERT_TRUE(writeFile(file, kLog));
  TShowTextDialog v;
  open(v, file);
  QTest::keyClick(v.Memo(), Qt::Key_Escape);
  EXPECT_FALSE(v.isVisible());
  // Esc merely hid the window: the same object can be opened again.
  open(v, file);
  ASSERT_TRUE(v.isVisible());
  v.resize(800, v.height());
  QTest::mouseClick(v.findChild<QPushButton *>("EndeBtn"), Qt::LeftButton);
  EXPECT_FALSE(v.isVisible());
  // Shown again, it keeps the width the user gave it.
  open(v, file);
  // A second Execute on the same object must not put the starting size back over the 800 set
  // above.
  EXPECT_EQ(v.width(), 800);
}

TEST_F(ShowTextTest, ModalRunOfTheSharedViewerEndsAndFreesIt) {
  const QString file = path(QStringLiteral("m.log"));
  ASSERT_TRUE(writeFile(file, kLog));
  TPrinterSettings prt;
  InitPrinterSettings(prt);
  bool sawIt = false;
  // ShowTextFile blocks until the viewer closes, so the checks are queued beforehand and run
  // inside its event loop. The references to local variables stay valid for the same reason.
  QTimer::singleShot(0, [&] {
    TShowTextDialog *v = SharedTextDialog();
    ASSERT_TRUE(v);
    sawIt = v->isVisible() && v->Memo()->toPlainText() == QString::fromLatin1(kLog);
    // Deleting the file answered No still closes a modal viewer.
    v->Memo()->moveCursor(QTextCursor::Start);
    // No selection is left at this point, so the question is about the file. Answering No keeps
    // the file, and closing the viewer is what lets ShowTextFile return.
    QueueMessageAnswer(mrNo);
    v->DeleteClicked();
  });
  EXPECT_EQ(ShowTextFile(QStringLiteral("Log"), file, QPoint(0, -1), stModal, AllShowDlgButtons, prt, true),
            int(mrCancel));
  EXPECT_TRUE(sawIt);
  // The shared viewer exists for the length of the modal run, so a pointer taken from
  // SharedTextDialog() must not be kept beyond it.
  EXPECT_EQ(SharedTextDialog(), nullptr);
  EXPECT_TRUE(QFile::exists(file));
}

TEST_F(ShowTextTest, ViewSettingsAreReadAndWrittenBack) {
  const QString ini = path(QStringLiteral("Borvane.ini"));
  {
    TUnicodeIniFile w = TUnicodeIniFile::CreateForWrite(ini, false);
    w.WriteInteger(QStringLiteral("View"), QStringLiteral("Width"), 700);
    w.WriteInteger(QStringLiteral("View"), QStringLiteral("Height"), 400);
    w.WriteString(QStringLiteral("View"), QStringLiteral("FontName"), QStringLiteral("DejaVu Sans Mono"));
    w.WriteInteger(QStringLiteral("View"), QStringLiteral("FontSize"), 11);
    // The style is a sum of bits: 1 bold, 2 italic, 4 underline. 3 therefore loads as bold and
    // italic, and turning bold off and underline on later gives 2 | 4.
    w.WriteInteger(QStringLiteral("View"), QStringLiteral("FontStyle"), 3);
    w.WriteString(QStringLiteral("View"), QStringLiteral("ExportPath"), QStringLiteral("/srv/exports"));
    w.UpdateFile();
  }
  const QString file = path(QStringLiteral("v.log"));
  ASSERT_TRUE(writeFile(file, kLog));
  {
    // The block matters: nothing in it asks for saving, so the settings are written when v is
    // destroyed, and reading them back has to wait until after that.
    TShowTextDialog v;
    v.LoadViewSettings(ini);
    open(v, file);
    EXPECT_EQ(v.width(), 700);
    EXPECT_EQ(v.Memo()->font().family(), QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(v.Memo()->font().pointSize(), 11);
    EXPECT_TRUE(v.Memo()->font().bold());
    EXPECT_TRUE(v.Memo()->font().italic());
    QFont f = v.Memo()->font();
    f.setPointSize(14);
    f.setBold(false);
    f.setUnderline(true);
    v.Memo()->setFont(f);
    v.resize(820, 450);
  }
  TUnicodeIniFile r = TUnicodeIniFile::CreateForRead(ini);
  EXPECT_EQ(r.ReadInteger(QStringLiteral("View"), QStringLiteral("Width"), 0), 820);
  EXPECT_EQ(r.ReadInteger(QStringLiteral("View"), QStringLiteral("Height"), 0), 450);
  EXPECT_EQ(r.ReadInteger(QStringLiteral("View"), QStringLiteral("FontSize"), 0), 14);
  EXPECT_EQ(r.ReadInteger(QStringLiteral("View"), QStringLiteral("FontStyle"), 0), 2 | 4);
  // The viewer did not change this value, so it must survive the rewriting of the section.
  EXPECT_EQ(r.ReadString(QStringLiteral("View"), QStringLiteral("ExportPath"), {}), QStringLiteral("/srv/exports"));
  // The suite's settings file stays UTF-16 with its byte-order mark.
  EXPECT_TRUE(readFile(ini).startsWith("\xFF\xFE"));
}

// A log opened from a dialog (the mail test's SMTP log): with a settings file
// that holds the viewer's size but no place yet, it opens centred on its owner,
// not in the corner of the screen; the next time where the user left it.
TEST_F(ShowTextTest, SharedViewerOpensCentredOnItsOwnerThenWhereItWas) {
  TPrinterSettings prt = viewSettings(path(QStringLiteral("Borvane.ini")), 400, 300);
  const QString file = path(QStringLiteral("smtp.log"));
  ASSERT_TRUE(writeFile(file, kLog));
  QWidget owner;
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  owner.resize(500, 400);
  // Half of 500 by 400 is subtracted, which puts the owner in the middle of the screen with room
  // around it for a viewer centred on it.
  owner.move(screen.center() - QPoint(250, 200));
  owner.show();
  SetMainForm(&owner);
  const QPoint moved(60, 70);
  // Opens the modal viewer, runs look on it from inside its event loop and then closes it with
  // reject(). The wait for exposure comes first because the frame's geometry is not reliable
  // before the window is on screen.
  auto showLog = [&](const std::function<void(TShowTextDialog &)> &look) {
    QTimer::singleShot(0, [&] {
      TShowTextDialog *v = SharedTextDialog();
      ASSERT_TRUE(v);
      EXPECT_TRUE(QTest::qWaitForWindowExposed(v, bvtest::kWaitGuardMs));
      look(*v);
      v->reject();
    });
    ShowTextFile(QStringLiteral("SMTP log"), file, CenterOnMainForm, stModal, TShowDlgButtons(), prt, true);
  };
  showLog([&](TShowTextDialog &v) {
    const QPoint off = v.frameGeometry().center() - owner.frameGeometry().center();
    // Allows two pixels in all for halves lost in rounding when two frames are centred on each
    // other.
    EXPECT_LE(off.manhattanLength(), 2) << v.x() << "," << v.y();
    v.move(moved);  // the user puts it elsewhere
  });
  showLog([&](TShowTextDialog &v) {
    // A window manager may place the window a little after it is shown, so the position is polled
    // rather than read once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return v.pos() == moved; }, bvtest::kWaitGuardMs))
        << v.x() << "," << v.y();
  });
  // owner is a local variable, so the main form has to be unset before it is destroyed.
  SetMainForm(nullptr);
  // The settings file read above lies in the temporary folder and disappears with it, so the
  // settings are read again without a file name.
  ReadPrinterSettings(QString(), QString(), prt);
}

TEST_F(ShowTextTest, SharedViewerTakesStoredViewSettingsUnlessAskedNotTo) {
  TPrinterSettings prt = viewSettings(path(QStringLiteral("Settings.ini")), 640);
  const QString file = path(QStringLiteral("s.log"));
  ASSERT_TRUE(writeFile(file, kLog));
  struct Case {
    const char *name;
    QPoint pos;
    // Whether the stored width of 640 is expected. The position passed to ShowTextFile decides it;
    // everything else is the same in both cases.
    bool stored;
  } cases[] = {{"(0,-1) ignores them", QPoint(0, -1), false}, {"centred", CenterOnScreen, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ShowTextFile(QStringLiteral("Log"), file, c.pos, stShow, AllShowDlgButtons, prt, true);
    TShowTextDialog *v = SharedTextDialog();
    ASSERT_TRUE(v);
    EXPECT_TRUE(v->isVisible());
    EXPECT_EQ(v->width() == 640, c.stored) << v->width();
    // A modeless shared viewer outlives the call, so it is deleted here. That also resets
    // SharedTextDialog(), and the next case starts with a new window instead of the one already
    // sized.
    delete v;
    EXPECT_EQ(SharedTextDialog(), nullptr);
  }
  ReadPrinterSettings(QString(), QString(), prt);
}

TEST_F(ShowTextTest, FileOfTwoGibibytesShowsTheErrorLine) {
  const QString small = path(QStringLiteral("small.log")), big = path(QStringLiteral("big.log"));
  ASSERT_TRUE(writeFile(small, kLog));
  {
    QFile f(big);  // sparse: nothing is written
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 2,147,483,648 bytes, one more than an int can hold. The cast has to come before the shift,
    // as 1 << 31 does not fit an int either.
    ASSERT_TRUE(f.resize(qint64(1) << 31));
  }
  TShowTextDialog v;
  open(v, small);
  v.LoadText(big);
  EXPECT_EQ(v.Memo()->toPlainText(), QStringLiteral("*** Error loading file: \"%1\"").arg(big));
  // The caption already names the big file although it failed to load, so it agrees with the error
  // line and not with the small file shown before.
  EXPECT_EQ(v.windowTitle(), QStringLiteral("Log [%1]").arg(big));
}

TEST_F(ShowTextTest, PrintButtonPrintsTheLogWithItsTitle) {
  const QString file = path(QStringLiteral("p.log"));
  ASSERT_TRUE(writeFile(file, kLog));
  const QString pdf = path(QStringLiteral("out.pdf"));
  // Stands in for the print dialog: it sends the output to a PDF file, and true counts as
  // confirmed by the user.
  SetPrintDialogHook([&](QPrinter &printer) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    return true;
  });
  TShowTextDialog v;
  open(v, file, 1);
  v.PrintClicked();
  // Taken out again before the test ends, because the hook refers to the local variable pdf.
  SetPrintDialogHook({});
  QProcess p;
  // The final "-" makes pdftotext write to standard output, where the test picks the text up. If
  // the program cannot be started, the wait below fails and stops the test.
  p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
  ASSERT_TRUE(p.waitForFinished(bvtest::kWaitGuardMs));
  const QString text = QString::fromUtf8(p.readAllStandardOutput());
  EXPECT_TRUE(text.contains(QStringLiteral("Log"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("*** error writing d.txt"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("p.log"))) << text.toStdString();
}

TEST_F(ShowTextTest, LargeLogStaysResponsive) {
  // 200,000 lines with an error every 1,000: loading and walking all errors
  // must not go quadratic (this finishes in well under a second when linear).
  QByteArray big;
  // Enough for all lines: the longest, with a six-digit number, has 37 characters including its
  // line break.
  big.reserve(200000 * 40);
  for (int i = 0; i < 200000; ++i) {
    // True for 999, 1999 and so on up to 199999, which makes 200 error lines. The last one is also
    // the last line of the log, so the walk has to reach its very end.
    if (i % 1000 == 999) big += "  *** error in file " + QByteArray::number(i) + "\n";
    else big += "copied file number " + QByteArray::number(i) + " of the run\n";
  }
  const QString file = path(QStringLiteral("big.log"));
  ASSERT_TRUE(writeFile(file, big));
  TShowTextDialog v;
  open(v, file, 1);
  // 200,000 lines plus the empty one after the last line break.
  EXPECT_EQ(v.Memo()->document()->blockCount(), 200001);
  int hits = 0;
  while (true) {
    v.NextError();
    // The second status field stays empty on a hit and is filled when no error is left, so the
    // first note ends the loop before that call is counted.
    if (!v.StatusText(1).isEmpty()) break;
    ++hits;
  }
  EXPECT_EQ(hits, 200);
}

}  // namespace
