// Number edits: what the user types and sees, values in every notation with
// all 64 bits, range limits on leaving the box, and the arrow buttons.
#include "FocusChain.h"
#include "TestEnv.h"
#include "ui/controls/NumUpDown.h"
#include "ui/controls/NumberEdit.h"
#include "ui/controls/RangeEdit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <limits>

namespace {

// Counts the error beeps while a test runs.
struct BeepCounter {
  int count = 0;
  // The beeper is static and so shared by all number edits. The callback holds this object's
  // address, so the counter must not be copied or moved, and two must not overlap: the first to go
  // would remove the other's callback.
  BeepCounter() { TNumberEdit::SetBeeper([this] { ++count; }); }
  // An empty function takes the callback out; left in place, it would point to a dead counter in
  // the next test.
  ~BeepCounter() { TNumberEdit::SetBeeper({}); }
};

// A shown, active window holding the edits, so that focus moves as for a user.
// Delivers what a change of focus queued (a refused box takes the focus back
// through a queued call), so that the focus is where it stays.
void DeliverQueued() {
  // Posted calls are delivered first, then processEvents handles whatever they set off in turn.
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

// The window lives on the stack and deletes the edits parented to it. Showing is a separate step,
// so that a test can add and set up its children first; a child created after the window is shown
// would stay hidden until shown itself.
struct Form {
  QWidget w;
  Form() {
    w.resize(300, 200);
  }
  void show() {
    w.show();
    // A widget has the keyboard focus only while its window is active; without this the hasFocus()
    // checks would fail even though setFocus() was called.
    QApplication::setActiveWindow(&w);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&w, bvtest::kWaitGuardMs));
  }
};

// Types each character as a key press with that text (also characters that
// have no key of their own on the test's keyboard).
void typeText(QWidget *w, const QString &text) {
  for (QChar c : text) {
    // A digit gets its real key code, so '7' becomes Key_0 + 7 = Key_7. Other characters get
    // Key_unknown, which leaves the edit nothing but the text to judge them by.
    QKeyEvent press(QEvent::KeyPress, c.isDigit() ? Qt::Key_0 + c.digitValue() : Qt::Key_unknown, Qt::NoModifier,
                    QString(c));
    // sendEvent returns after the edit has handled the key, so callers can check the text at once.
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, press.key(), Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &release);
  }
}

// One row for ShowsAndReadsBack. With digits 0 the width follows from mode and bits: 32 bits give
// 8 hexadecimal, 11 octal or 10 zero-filled decimal digits, while nmDecimal is not padded. The
// flag bytes splits the value into bytes joined by underscores.
struct FormatCase {
  const char *name;
  TNumMode mode;
  int bits, digits, group;
  bool prefix, bytes;
  qint64 value;
  const char *text;
};

// The width is a minimum, so 0x1FFFFFFFF in a 32-bit box shows nine digits and is not cut. In
// bytes mode 511 is 1 * 256 + 255 and shows as "$01_$FF", with the prefix on each byte; decimal
// bytes are padded with blanks to three places, as in "  1_  2_  3".
const FormatCase kFormats[] = {
    {"dec", nmDecimal, 32, 0, 0, true, false, 1234, "1234"},
    {"dec-negative", nmDecimal, 32, 0, 0, true, false, -42, "-42"},
    {"dec-64bit", nmDecimal, 64, 0, 0, true, false, 9000000000LL, "9000000000"},
    {"dec-min", nmDecimal, 64, 0, 0, true, false, std::numeric_limits<qint64>::min(), "-9223372036854775808"},
    {"zerodec-32", nmZeroDec, 32, 0, 0, true, false, 42, "0000000042"},
    {"zerodec-64", nmZeroDec, 64, 0, 0, true, false, 42, "0000000000000000042"},
    {"hex-32", nmHex, 32, 0, 0, true, false, 255, "$000000FF"},
    {"hex-64-above-32", nmHex, 64, 0, 0, true, false, 0x123456789ALL, "$000000123456789A"},
    {"hex-32-value-above-32", nmHex, 32, 0, 0, true, false, 0x1FFFFFFFFLL, "$1FFFFFFFF"},
    {"hex-no-prefix", nmHex, 16, 0, 0, false, false, 0xBEEF, "BEEF"},
    {"hex-negative-16", nmHex, 16, 0, 0, true, false, -1, "$FFFF"},
    {"hex-grouped", nmHex, 32, 0, 4, true, false, 0xDEADBEEFLL, "$DEAD BEEF"},
    {"oct-32", nmOctal, 32, 0, 0, true, false, 8, "%00000000010"},
    {"oct-64", nmOctal, 64, 0, 0, true, false, 8, "%0000000000000000000010"},
    {"bin-8", nmBin, 8, 0, 0, true, false, 5, "!00000101"},
    {"bin-digits", nmBin, 32, 4, 0, true, false, 5, "!0101"},
    {"bytes-hex", nmHex, 16, 0, 0, true, true, 511, "$01_$FF"},
    {"bytes-hex-no-prefix", nmHex, 16, 0, 0, false, true, 511, "01_FF"},
    {"bytes-dec", nmDecimal, 24, 0, 0, true, true, 0x010203, "  1_  2_  3"},
    {"bytes-hex-64", nmHex, 64, 0, 0, false, true, 0x0102030405060708LL, "01_02_03_04_05_06_07_08"},
};

void PrintTo(const FormatCase &c, std::ostream *os) { *os << c.name; }

class NumberEditFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(NumberEditFormat, ShowsAndReadsBack) {
  const FormatCase &c = GetParam();
  TNumberEdit e;
  e.SetBits(c.bits);
  e.SetDigits(c.digits);
  e.SetGroupDigits(c.group);
  e.SetPrefix(c.prefix);
  e.SetBytes(c.bytes);
  e.SetNumMode(c.mode);
  // Set last, so the value is formatted with all the settings in place.
  // SettingsReformatTheShownValue covers the other order.
  e.SetValue(c.value);
  EXPECT_EQ(e.text(), QString::fromLatin1(c.text));
  // What is shown reads back as the value (the negative 16-bit case as its
  // 16-bit pattern).
  const qint64 expected = (c.value < 0 && c.mode == nmHex && c.bits == 16) ? 0xFFFF : c.value;
  // "$FFFF" carries no sign, so the -1 that was set reads back as 65535.
  EXPECT_EQ(e.GetValue(), expected);
  EXPECT_FALSE(e.CheckError());
}

// Hyphens are not allowed in GoogleTest names, so "hex-64-above-32" runs as hex_64_above_32.
INSTANTIATE_TEST_SUITE_P(Modes, NumberEditFormat, ::testing::ValuesIn(kFormats),
                         [](const auto &info) {
                           QString n = QString::fromLatin1(info.param.name);
                           return n.replace(u'-', u'_').toStdString();
                         });

// The mode goes to SetNumMode and says how a text without a prefix is read. The value is what
// GetValue returns even when error is set, so a failing row has a definite result too.
struct ParseCase {
  const char *text;
  bool prefix;
  TNumMode inputMode;
  qint64 value;
  bool error;
};

// A prefix overrules the decimal mode: "%17" is 1 * 8 + 7 = 15 and "!1010" is 10. An underscore
// moves what was read so far up by one byte, so "1_2" is 1 * 256 + 2 = 258. "5_x" shows the order:
// 5 becomes 1280, then the x adds nothing but sets the error. A lone sign or an empty text counts
// as 0 without an error.
const ParseCase kParses[] = {
    {"1_2", true, nmDecimal, 258, false},
    {"$01_FF", true, nmDecimal, 511, false},
    {"$01_$FF", true, nmDecimal, 511, false},
    {"  77  ", true, nmDecimal, 77, false},
    {"1 000 000", true, nmDecimal, 1000000, false},
    {"+", true, nmDecimal, 0, false},
    {"-", true, nmDecimal, 0, false},
    {"", true, nmDecimal, 0, false},
    {"%17", true, nmDecimal, 15, false},
    {"!1010", true, nmDecimal, 10, false},
    {"-$10", true, nmDecimal, 0, true},
    {"FF", false, nmHex, 255, false},
    {"17", false, nmOctal, 15, false},
    // Beyond 32 bits: the whole 64-bit value, not an error.
    {"2147483648", true, nmDecimal, 2147483648LL, false},
    {"9223372036854775807", true, nmDecimal, std::numeric_limits<qint64>::max(), false},
    {"-9223372036854775808", true, nmDecimal, std::numeric_limits<qint64>::min(), false},
    {"$7FFFFFFFFFFFFFFF", true, nmDecimal, std::numeric_limits<qint64>::max(), false},
    // Beyond 64 bits, and rubbish: 0 with the error flag.
    {"9223372036854775808", true, nmDecimal, 0, true},
    {"12x", true, nmDecimal, 0, true},
    {"$", true, nmDecimal, 0, true},
    {"5_x", true, nmDecimal, 5 * 256, true},
};

TEST(NumberEdit, ReadsTexts) {
  BeepCounter beeps;
  for (const ParseCase &c : kParses) {
    SCOPED_TRACE(c.text);
    // A new edit for each row, so no error flag or mode is left over from the row before.
    TNumberEdit e;
    e.SetPrefix(c.prefix);
    e.SetNumMode(c.inputMode);
    // The text goes in after the settings, because changing the mode reformats what the box shows.
    e.setText(QString::fromLatin1(c.text));
    const int before = beeps.count;
    EXPECT_EQ(e.GetValue(), c.value);
    EXPECT_EQ(e.CheckError(), c.error);
    // The counter runs on through the table, hence the difference. Reading the value and asking
    // for the error together may beep just once.
    EXPECT_EQ(beeps.count - before, c.error ? 1 : 0);
  }
}

TEST(NumberEdit, StartsAtZeroAndMarksChangesModified) {
  TNumberEdit e;
  EXPECT_EQ(e.text(), QStringLiteral("0"));
  EXPECT_EQ(e.GetValue(), 0);
  e.SetValue(0);
  // Setting the value that is already there does not count as a change; the 5 that follows does.
  EXPECT_FALSE(e.isModified());
  e.SetValue(5);
  EXPECT_TRUE(e.isModified());
  EXPECT_EQ(e.cursorPosition(), 1);
  EXPECT_FALSE(e.hasSelectedText());
}

TEST(NumberEdit, SettingsReformatTheShownValue) {
  TNumberEdit e;
  e.SetValue(255);
  e.SetNumMode(nmHex);
  EXPECT_EQ(e.text(), QStringLiteral("$000000FF"));
  EXPECT_EQ(e.InputMode(), nmHex);
  // Eight bits need two hexadecimal digits, so the zeros go while the value stays 255.
  e.SetBits(8);
  EXPECT_EQ(e.text(), QStringLiteral("$FF"));
  e.SetBits(0);  // 0 means 32
  EXPECT_EQ(e.Bits(), 32);
  e.SetPrefix(false);
  EXPECT_EQ(e.text(), QStringLiteral("000000FF"));
  e.SetNumMode(nmDecimal);
  e.SetDigits(6);
  // In plain decimal the digit count pads with blanks: 255 in six places has three in front.
  EXPECT_EQ(e.text(), QStringLiteral("   255"));
}

// One row for FiltersTypedCharacters. A refused character leaves the text as it was and beeps
// once, so beeps is the number of refused keys.
struct TypingCase {
  const char *start;  // text in the box, caret at its end
  bool selectAll;
  const char *keys;
  const char *result;
  int beeps;
};

// What is allowed depends on the prefix already in the box: in "%78" the 7 is an octal digit and
// the 8 is refused, in "!102" the 2 is refused, and after "$1" the g is.
const TypingCase kTyping[] = {
    {"", false, "$1f", "$1f", 0},           // "$" into an empty box switches to hexadecimal
    {"12", false, "$", "12", 1},            // "$" after a number is refused
    {"12", true, "$ff", "$ff", 0},          // replacing the whole text may change the mode
    {"", false, "-12a", "-12", 1},
    {"", false, "%78", "%7", 1},
    {"", false, "!102", "!10", 1},
    {"", false, "1\xe9", "1", 1},           // not a digit, above ASCII
    {"$1", false, "g", "$1", 1},
};

TEST(NumberEdit, FiltersTypedCharacters) {
  BeepCounter beeps;
  Form f;
  auto *e = new TNumberEdit(&f.w);
  f.show();
  e->setFocus();
  for (const TypingCase &c : kTyping) {
    SCOPED_TRACE(c.keys);
    // The same edit serves all rows, so the digits it accepts must follow from the new text: after
    // the row that ends in "$1f", the "12" has to be treated as decimal again.
    e->setText(QString::fromLatin1(c.start));
    if (c.selectAll) e->selectAll();
    else e->end(false);
    const int before = beeps.count;
    typeText(e, QString::fromLatin1(c.keys));
    EXPECT_EQ(e->text(), QString::fromLatin1(c.result));
    EXPECT_EQ(beeps.count - before, c.beeps);
  }
}

TEST(NumberEdit, UnderscoreIsTypedOnlyInBytesMode) {
  BeepCounter beeps;
  Form f;
  auto *e = new TNumberEdit(&f.w);
  f.show();
  e->setFocus();
  // A new edit shows "0", which would otherwise stand in front of the typed digits.
  e->setText(QString());
  QTest::keyClicks(e, QStringLiteral("1_2"));
  // The refused underscore does not stop the typing; the digits on both sides close up to "12".
  EXPECT_EQ(e->text(), QStringLiteral("12"));
  e->SetBytes(true);
  e->setText(QString());
  QTest::keyClicks(e, QStringLiteral("1_2"));
  EXPECT_EQ(e->text(), QStringLiteral("1_2"));
  EXPECT_EQ(e->GetValue(), 258);
}

TEST(NumberEdit, LeavingTheBoxReformats) {
  Form f;
  auto *e = new TNumberEdit(&f.w);
  auto *other = new QLineEdit(&f.w);
  other->move(0, 40);
  e->SetNumMode(nmHex);
  e->SetBits(16);
  f.show();
  e->setFocus();
  e->selectAll();
  QTest::keyClicks(e, QStringLiteral("$a"));
  EXPECT_EQ(e->text(), QStringLiteral("$a"));
  // The focus-out event is handled inside setFocus(), so the new text can be checked straight
  // away. 16 bits make four digits: "$a" becomes "$000A".
  other->setFocus();
  EXPECT_EQ(e->text(), QStringLiteral("$000A"));
  EXPECT_EQ(e->GetValue(), 10);
}

TEST(NumberEdit, EnteringWithTabSelectsAll) {
  Form f;
  // Created before the number edit, because Qt's default tab order is the order of creation.
  auto *first = new QLineEdit(&f.w);
  auto *e = new TNumberEdit(&f.w);
  e->move(0, 40);
  e->SetValue(123);
  f.show();
  first->setFocus();
  // A real Tab key, since the focus event then carries the Tab reason; a plain setFocus() would
  // not tell the edit that it was entered by Tab.
  QTest::keyClick(first, Qt::Key_Tab);
  ASSERT_TRUE(e->hasFocus());
  EXPECT_EQ(e->selectedText(), QStringLiteral("123"));
}

TEST(NumberEdit, IncrementStartsFromTheTextNowShown) {
  TNumberEdit e;
  e.SetValue(10);
  // A text put in without a key (pasted, set by the program) counts.
  e.setText(QStringLiteral("40"));
  // Stepping from the value last set by SetValue would give 11 here, not 41.
  e.IncrementValue(1);
  EXPECT_EQ(e.text(), QStringLiteral("41"));
  e.SetValue(std::numeric_limits<qint64>::max() - 1);
  // max - 1 + 5 does not fit into 64 bits, so the step has to stop at the limit and not wrap to a
  // negative number. The step below checks the same at the lower end.
  e.IncrementValue(5);
  EXPECT_EQ(e.GetValue(), std::numeric_limits<qint64>::max());
  e.SetValue(std::numeric_limits<qint64>::min() + 1);
  e.IncrementValue(-5);
  EXPECT_EQ(e.GetValue(), std::numeric_limits<qint64>::min());
}

// ---- TRangeEdit --------------------------------------------------------------

TEST(RangeEdit, ClampsValuesSetByTheProgram) {
  TRangeEdit e;
  EXPECT_EQ(e.MinValue(), 0);
  EXPECT_EQ(e.MaxValue(), 100);
  e.SetMinValue(1);
  EXPECT_EQ(e.text(), QStringLiteral("1"));  // 0 clamped at once
  e.SetMaxValue(99);
  e.SetValue(150);
  EXPECT_EQ(e.text(), QStringLiteral("99"));
  e.SetValue(-5);
  EXPECT_EQ(e.text(), QStringLiteral("1"));
  e.SetMaxValue(10);
  e.SetValue(10);
  // Lowering the limit below the current 10 pulls the value down with it, without another
  // SetValue.
  e.SetMaxValue(5);
  EXPECT_EQ(e.text(), QStringLiteral("5"));
  // 64-bit limits compare as 64-bit numbers.
  e.SetMinValue(0);
  e.SetMaxValue(5000000000LL);
  // This is 2^32 + 1. Cut to 32 bits it would be 1, which also lies within the limits, so only the
  // exact value shows that nothing was lost.
  e.SetValue(4294967297LL);
  EXPECT_EQ(e.GetValue(), 4294967297LL);
  e.SetValue(6000000000LL);
  EXPECT_EQ(e.GetValue(), 5000000000LL);
}

TEST(RangeEdit, EqualLimitsMeanNoRange) {
  BeepCounter beeps;
  Form f;
  auto *e = new TRangeEdit(&f.w);
  auto *other = new QLineEdit(&f.w);
  other->move(0, 40);
  e->SetMinValue(7);
  // Until this call the limits are 7 and 100 and still apply; with both at 7 the range is off, and
  // 1000 is taken as it is.
  e->SetMaxValue(7);
  e->SetValue(1000);
  EXPECT_EQ(e->GetValue(), 1000);
  f.show();
  e->setFocus();
  e->selectAll();
  QTest::keyClicks(e, QStringLiteral("-3"));
  other->setFocus();
  // Needed before the focus is checked: a refusal takes the focus back through a queued call, so
  // without this step the check would pass even for a box that had refused.
  DeliverQueued();
  EXPECT_TRUE(other->hasFocus());
  EXPECT_FALSE(e->RangeError());
  EXPECT_EQ(e->text(), QStringLiteral("-3"));
  EXPECT_EQ(beeps.count, 0);
}

TEST(RangeEdit, LeavingWithAValueOutsideKeepsTheFocusAndShowsTheError) {
  QString raised;  // outlives the window
  BeepCounter beeps;
  Form f;
  auto *e = new TRangeEdit(&f.w);
  auto *other = new QLineEdit(&f.w);
  other->move(0, 40);
  e->SetMinValue(1);
  e->SetMaxValue(99);
  e->SetValue(5);
  QObject::connect(e, &TRangeEdit::RangeErrorRaised, [&](const QString &m) { raised = m; });
  f.show();
  e->setFocus();
  e->selectAll();
  QTest::keyClicks(e, QStringLiteral("0"));
  // Tab does move the focus to the other box for a moment; the queued call delivered next brings
  // it back.
  QTest::keyClick(e, Qt::Key_Tab);
  DeliverQueued();
  EXPECT_TRUE(e->hasFocus());
  EXPECT_TRUE(e->RangeError());
  EXPECT_EQ(raised, QStringLiteral("Range check error (1 .. 99)"));
  // The same message has to arrive by signal, as error text, as tool tip and as the description
  // for screen readers, so the error does not depend on the beep being heard.
  EXPECT_EQ(e->ErrorText(), raised);
  EXPECT_EQ(e->toolTip(), raised);
  EXPECT_EQ(e->accessibleDescription(), raised);
  EXPECT_EQ(beeps.count, 1);
  EXPECT_EQ(e->text(), QStringLiteral("0"));  // what the user typed stays to be corrected

  // Correcting the value ends the error state and lets the focus go.
  e->selectAll();
  QTest::keyClicks(e, QStringLiteral("42"));
  // Typing already clears the message, before the value is checked again on leaving.
  EXPECT_TRUE(e->ErrorText().isEmpty());
  QTest::keyClick(e, Qt::Key_Tab);
  DeliverQueued();
  EXPECT_TRUE(other->hasFocus());
  EXPECT_FALSE(e->RangeError());
  EXPECT_EQ(e->GetValue(), 42);
  EXPECT_TRUE(e->toolTip().isEmpty());
}

TEST(RangeEdit, TwoRefusedBoxesDoNotBounceTheFocus) {
  BeepCounter beeps;
  Form f;
  auto *a = new TRangeEdit(&f.w);
  auto *b = new TRangeEdit(&f.w);
  b->move(0, 40);
  for (TRangeEdit *e : {a, b}) {
    e->SetMinValue(1);
    e->SetMaxValue(9);
  }
  f.show();
  // Texts out of range put in by the program, then the focus moves between them.
  a->setText(QStringLiteral("50"));
  // setText is not clamped, unlike SetValue, which is how a box can hold 60 with an upper limit of
  // 9.
  b->setText(QStringLiteral("60"));
  a->setFocus();
  b->setFocus();
  // Leaving a with 50 queues the return of its focus. That return makes b lose the focus with 60
  // in it, so b is marked as wrong too, but it must not claim the focus in turn, or the two would
  // pass it back and forth. The single beep confirms that one refusal was reported.
  DeliverQueued();
  EXPECT_TRUE(a->hasFocus());
  EXPECT_TRUE(a->RangeError());
  EXPECT_TRUE(b->RangeError());
  EXPECT_FALSE(b->ErrorText().isEmpty());
  EXPECT_EQ(beeps.count, 1);
}

TEST(RangeEdit, WithoutRangeCheckTheValueIsClampedOnLeaving) {
  Form f;
  auto *e = new TRangeEdit(&f.w);
  auto *other = new QLineEdit(&f.w);
  other->move(0, 40);
  e->SetMinValue(1);
  e->SetMaxValue(99);
  // Turns the refusal off but not the limits: the typed 500 becomes 99 and the focus moves on.
  e->SetRangeCheck(false);
  f.show();
  e->setFocus();
  e->selectAll();
  QTest::keyClicks(e, QStringLiteral("500"));
  other->setFocus();
  DeliverQueued();
  EXPECT_TRUE(other->hasFocus());
  EXPECT_EQ(e->text(), QStringLiteral("99"));
}

// Limits are written with the prefix of the mode but without padding, even for nmZeroDec. A
// negative limit is shown as sign, prefix and magnitude, so -16 is "-$10" and not a bit pattern as
// in the edit.
TEST(RangeEdit, ErrorTextInEveryNotation) {
  EXPECT_EQ(UserRangeErrorText(1, 99, nmDecimal), QStringLiteral("Range check error (1 .. 99)"));
  EXPECT_EQ(UserRangeErrorText(1, 255, nmHex), QStringLiteral("Range check error ($1 .. $FF)"));
  EXPECT_EQ(UserRangeErrorText(0, 63, nmOctal), QStringLiteral("Range check error (%0 .. %77)"));
  EXPECT_EQ(UserRangeErrorText(2, 5, nmBin), QStringLiteral("Range check error (!10 .. !101)"));
  EXPECT_EQ(UserRangeErrorText(-16, 5000000000LL, nmHex),
            QStringLiteral("Range check error (-$10 .. $12A05F200)"));
  EXPECT_EQ(UserRangeErrorText(0, 5000000000LL, nmZeroDec), QStringLiteral("Range check error (0 .. 5000000000)"));
  EXPECT_EQ(QString::fromUtf8(MakeUserRangeError(1, 99, nmDecimal).what()),
            QStringLiteral("Range check error (1 .. 99)"));
}

// ---- TNumUpDown --------------------------------------------------------------

TEST(NumUpDown, SitsBesideItsEditAndStepsIt) {
  // Declared before parent, so the counters that the connected lambdas refer to outlive the
  // buttons.
  int ups = 0, downs = 0;
  QWidget parent;
  auto *e = new TRangeEdit(&parent);
  e->setObjectName(QStringLiteral("WaitEdit"));
  e->setGeometry(10, 20, 60, 24);
  e->SetMinValue(1);
  e->SetMaxValue(99);
  e->SetValue(98);
  auto *ud = new TNumUpDown(&parent);
  EXPECT_EQ(ud->size(), QSize(16, 21));
  EXPECT_EQ(ud->Increment(), 1);
  EXPECT_FALSE(ud->TabStop());
  ud->SetAssociate(e);
  EXPECT_EQ(ud->Associate(), e);
  // The buttons touch the right edge of the edit, 10 + 60 = 70, and take its top and height while
  // keeping their own width of 16. On the left side they start at 10 - 16 = -6.
  EXPECT_EQ(ud->geometry(), QRect(70, 20, 16, 24));
  ud->SetAlignButton(udLeft);
  EXPECT_EQ(ud->geometry(), QRect(-6, 20, 16, 24));
  ud->SetAlignButton(udRight);
  // Qt holds back move events while a widget is hidden, so the window is shown before the edit is
  // moved.
  parent.show();
  e->move(100, 50);  // follows its edit
  EXPECT_EQ(ud->geometry(), QRect(160, 50, 16, 24));

  QObject::connect(ud, &TNumUpDown::OnUpClick, [&] { ++ups; });
  QObject::connect(ud, &TNumUpDown::OnDownClick, [&] { ++downs; });
  // The buttons are 24 high: y = 4 hits the upper half and y = 20 the lower one.
  QTest::mouseClick(ud, Qt::LeftButton, {}, QPoint(8, 4));
  EXPECT_EQ(e->text(), QStringLiteral("99"));
  QTest::mouseClick(ud, Qt::LeftButton, {}, QPoint(8, 4));
  EXPECT_EQ(e->text(), QStringLiteral("99"));  // clamped at the upper limit
  QTest::mouseClick(ud, Qt::LeftButton, {}, QPoint(8, 20));
  EXPECT_EQ(e->text(), QStringLiteral("98"));
  // The click at the upper limit is counted although the text stayed at 99: the signal tells of
  // the click, not of a change.
  EXPECT_EQ(ups, 2);
  EXPECT_EQ(downs, 1);
  // Pressed on one half and released elsewhere: no step.
  QTest::mousePress(ud, Qt::LeftButton, {}, QPoint(8, 4));
  EXPECT_TRUE(ud->UpPressed());
  // y = 40 is below the buttons. The release clears the pressed state even there, but takes no
  // step.
  QTest::mouseRelease(ud, Qt::LeftButton, {}, QPoint(8, 40));
  EXPECT_FALSE(ud->UpPressed());
  EXPECT_EQ(e->text(), QStringLiteral("98"));
  // Disabled: nothing happens.
  ud->setEnabled(false);
  QTest::mouseClick(ud, Qt::LeftButton, {}, QPoint(8, 4));
  EXPECT_EQ(e->text(), QStringLiteral("98"));
}

TEST(NumUpDown, KeysStepTheEdit) {
  Form f;
  auto *e = new TRangeEdit(&f.w);
  e->setGeometry(10, 10, 60, 24);
  e->SetMaxValue(65535);
  e->SetValue(25);
  auto *ud = new TNumUpDown(&f.w);
  ud->SetAssociate(e);
  // The arrow keys step by this 5 and the page keys by ten times as much, 25 to 75. The last page
  // down would reach 25 - 50 = -25 and stops at the lower limit, which is still 0.
  ud->SetIncrement(5);
  f.show();
  e->setFocus();
  struct {
    Qt::Key key;
    const char *text;
  } steps[] = {{Qt::Key_Up, "30"}, {Qt::Key_Down, "25"}, {Qt::Key_PageUp, "75"}, {Qt::Key_PageDown, "25"},
               {Qt::Key_PageDown, "0"}};
  for (const auto &s : steps) {
    // The keys go to the edit, not to the buttons: it is the association that makes them step the
    // value.
    QTest::keyClick(e, s.key);
    EXPECT_EQ(e->text(), QString::fromLatin1(s.text));
  }
  // The buttons themselves take plus and minus when they have the focus.
  ud->SetTabStop(true);
  ud->setFocus();
  QTest::keyClick(ud, Qt::Key_Plus);
  EXPECT_EQ(e->text(), QStringLiteral("5"));
  QTest::keyClick(ud, Qt::Key_Minus);
  EXPECT_EQ(e->text(), QStringLiteral("0"));
  // A read-only edit is not stepped by its keys.
  e->setReadOnly(true);
  e->setFocus();
  QTest::keyClick(e, Qt::Key_Up);
  EXPECT_EQ(e->text(), QStringLiteral("0"));
}

TEST(NumUpDown, AssociationRules) {
  QWidget parent, elsewhere;
  auto *e = new TNumberEdit(&parent);
  e->setObjectName(QStringLiteral("PortEdit"));
  auto *first = new TNumUpDown(&parent);
  first->setObjectName(QStringLiteral("PortUpDown"));
  auto *second = new TNumUpDown(&parent);
  first->SetAssociate(e);
  // The second claim must throw and name both controls, which is why they were given object names
  // above.
  try {
    second->SetAssociate(e);
    ADD_FAILURE() << "no error";
  } catch (const EBvError &err) {
    EXPECT_EQ(err.Message(), QStringLiteral("PortEdit is already associated with PortUpDown"));
  }
  EXPECT_EQ(second->Associate(), nullptr);
  // Only a number edit of the same parent is taken.
  auto *plain = new QLineEdit(&parent);
  // An unsuitable control is turned down without an exception, in contrast to an edit that is
  // already taken.
  second->SetAssociate(plain);
  EXPECT_EQ(second->Associate(), nullptr);
  auto *far = new TNumberEdit(&elsewhere);
  second->SetAssociate(far);
  EXPECT_EQ(second->Associate(), nullptr);
  // A deleted edit leaves no dangling associate.
  delete e;
  EXPECT_EQ(first->Associate(), nullptr);
  // There is nothing left to step; the test passes here if the call simply returns.
  first->UpClick();
}

TEST(NumUpDown, PaintsItsWholeAreaAtTwiceTheResolution) {
  QWidget parent;
  auto *e = new TNumberEdit(&parent);
  e->setGeometry(0, 0, 60, 24);
  auto *ud = new TNumUpDown(&parent);
  ud->SetAssociate(e);
  // The buttons are 16 x 24 after the association, so the image has 32 x 48 pixels. With its ratio
  // set to 2, render() still draws in widget coordinates, and a gap of a single device pixel would
  // show.
  QImage img(ud->size() * 2, QImage::Format_ARGB32);
  img.setDevicePixelRatio(2);
  img.fill(Qt::magenta);
  ud->render(&img);
  // The whole area is drawn: no pixel keeps the fill colour.
  int left = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) left += img.pixel(x, y) == QColor(Qt::magenta).rgb() ? 1 : 0;
  EXPECT_EQ(left, 0);
}

TEST(NumberEdits, FocusChainInReadingOrderWithNames) {
  QWidget w;
  auto *waitLabel = new QLabel(QStringLiteral("&Wait time:"), &w);
  auto *wait = new TRangeEdit(&w);
  // The buddy link is what gives the edit its name in the chain, with the label's mnemonic marker
  // still in it.
  waitLabel->setBuddy(wait);
  wait->setGeometry(100, 0, 50, 24);
  auto *waitUd = new TNumUpDown(&w);
  waitUd->SetAssociate(wait);
  // A box without a label of its own is named for screen readers.
  auto *mask = new TNumberEdit(&w);
  mask->setAccessibleName(QStringLiteral("Mask"));
  mask->setGeometry(100, 30, 80, 24);
  auto *ok = new QPushButton(QStringLiteral("OK"), &w);
  ok->move(0, 60);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, bvtest::kWaitGuardMs));
  const TFocusChain chain = FocusChain(&w);
  // The arrow buttons are no tab stop: the arrow keys of the edit step it.
  EXPECT_EQ(chain.Widgets(), (QList<QWidget *>{wait, mask, ok})) << chain.Describe().toStdString();
  EXPECT_EQ(chain.Names(), (QStringList{QStringLiteral("&Wait time:"), QStringLiteral("Mask"), QStringLiteral("OK")}));
  EXPECT_TRUE(chain.Unnamed().isEmpty());
  // The buttons need a name of their own even while Tab skips them, since Unnamed() above covers
  // just the chain they are not part of.
  EXPECT_FALSE(waitUd->accessibleName().isEmpty());
  // Made a tab stop, the buttons follow their edit.
  waitUd->SetTabStop(true);
  w.setTabOrder(wait, waitUd);
  // The chain is taken anew, because the one above dates from before the buttons became a tab
  // stop.
  EXPECT_EQ(FocusChain(&w).Widgets(), (QList<QWidget *>{wait, waitUd, mask, ok}));
}

}  // namespace
