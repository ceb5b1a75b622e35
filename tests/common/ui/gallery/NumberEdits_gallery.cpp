// The number edits in every notation, range edits with their arrow buttons
// (one showing a refused value), read-only and disabled boxes.
#include "Gallery.h"
#include "ui/controls/NumUpDown.h"
#include "ui/controls/NumberEdit.h"
#include "ui/controls/RangeEdit.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTest>

namespace {

// Fills one dialog with labelled rows and photographs it once, in a single picture. The local
// `row` places a label and its edit at the running `y`; `ranged` builds a bounded edit, passes it
// through `row` and attaches arrow buttons. The refused value comes last because it needs a shown,
// active window to gain and lose focus in.
void snapNumberEdits(TGallerySnap &s) {
  QDialog form;
  form.setWindowTitle(QStringLiteral("Number edits"));
  form.resize(520, 330);
  int y = 10;
  // Captures `y` by reference, so call order is screen order. Nine rows start at 10 and step by
  // 32: the last one sits at 266 and ends at 290, inside the form's height of 330.
  const auto row = [&](const QString &text, QWidget *edit, int width) {
    auto *l = new QLabel(text, &form);
    l->setGeometry(10, y, 200, 24);
    l->setBuddy(edit);
    edit->setGeometry(220, y, width, 24);
    y += 32;
  };
  // `Value` is 64 bits wide because 9000000000 does not fit in 32. 0755 is a C++ octal literal,
  // decimal 493.
  struct Edit {
    const char *Text;
    TNumMode Mode;
    int Bits, Group;
    bool Bytes;
    qint64 Value;
  } edits[] = {
      {"&Decimal, 64 bits", nmDecimal, 64, 3, false, 9000000000LL},
      {"&Hexadecimal, 32 bits", nmHex, 32, 4, false, 0xDEADBEEFLL},
      {"&Octal, 16 bits", nmOctal, 16, 0, false, 0755},
      {"&Binary, 8 bits", nmBin, 8, 4, false, 0xA5},
      {"B&ytes, hexadecimal", nmHex, 32, 0, true, 0xC0A80001LL},
      {"&Zero-filled decimal", nmZeroDec, 32, 0, false, 42},
  };
  for (const Edit &e : edits) {
    auto *ed = new TNumberEdit(&form);
    ed->SetBits(e.Bits);
    ed->SetGroupDigits(e.Group);
    ed->SetBytes(e.Bytes);
    ed->SetNumMode(e.Mode);
    ed->SetValue(e.Value);
    row(QString::fromLatin1(e.Text), ed, 280);
  }
  const auto ranged = [&](const QString &text, qint64 lo, qint64 hi, qint64 v) {
    auto *ed = new TRangeEdit(&form);
    ed->SetMinValue(lo);
    ed->SetMaxValue(hi);
    ed->SetValue(v);
    ed->SetAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row(text, ed, 70);
    auto *ud = new TNumUpDown(&form);
    ud->SetAssociate(ed);
    return ed;
  };
  ranged(QStringLiteral("&Wait time (1 to 99)"), 1, 99, 5);
  TRangeEdit *port = ranged(QStringLiteral("Mail server &port"), 0, 65535, 587);
  port->setEnabled(false);
  // A refused value: leave the box with 0 typed in a box for 1 to 99.
  TRangeEdit *refused = ranged(QStringLiteral("&Cycle length (2 to 99)"), 2, 99, 7);
  form.show();
  (void)QTest::qWaitForWindowExposed(&form);  // snap() reports a window that never shows
  // Keyboard focus belongs to the active window; without this the edit would get no real focus,
  // and clearing it would send no focus-out event.
  QApplication::setActiveWindow(&form);
  refused->setFocus();
  // 0 lies below this box's minimum of 2. It goes in as text, as if typed, and not through
  // SetValue.
  refused->setText(QStringLiteral("0"));
  refused->clearFocus();
  QTest::qWait(50);
  s.snap(&form, QStringLiteral("number-edits"));
}

}  // namespace

BV_GALLERY_SHOTS({"number-edits", snapNumberEdits});
