// The progress bar in each style and state, and the countdown clock face at
// several points of its turn, flat and raised, small and large.
#include "ui/controls/ClkProgress.h"
#include "Gallery.h"
#include "ui/controls/NewProgressBar.h"

#include <QDialog>
#include <QLabel>

namespace {

void snapProgress(TGallerySnap &s) {
  QDialog form;
  form.setWindowTitle(QStringLiteral("Progress controls"));
  form.resize(520, 300);
  int y = 10;
  const auto label = [&](const QString &text, int x, int yy) {
    auto *l = new QLabel(text, &form);
    l->setGeometry(x, yy, 200, 20);
  };
  struct Bar {
    const char *Text;
    TNewProgressBarStyle Style;
    int Pos, Min, Max;
    bool Flat, Trans;
  } bars[] = {
      {"Position 0", npsNormal, 0, 0, 100, true, true},
      {"Position 40", npsNormal, 40, 0, 100, true, true},
      {"Position 100, raised", npsNormal, 100, 0, 100, false, false},
      {"Min = Max", npsNormal, 5, 5, 5, true, false},
      {"Back and forth", npsReverse, 0, 0, 100, true, false},
      {"Running through", npsContinuous, 0, 0, 100, true, false},
  };
  for (const Bar &b : bars) {
    label(QString::fromLatin1(b.Text), 10, y);
    auto *bar = new TNewProgressBar(&form);
    bar->setGeometry(180, y + 4, 300, 11);
    bar->SetStyle(b.Style);
    bar->SetMin(b.Min);
    bar->SetMax(b.Max);
    bar->SetPosition(b.Pos);
    bar->SetFlat(b.Flat);
    bar->SetTransparent(b.Trans);
    // Still pictures: the moving styles stop where they are.
    bar->SetStatus(psOff);
    for (int i = 0; i < 40; ++i) bar->Tick();
    y += 28;
  }
  label(QStringLiteral("Countdown clock"), 10, y + 10);
  struct Clock {
    int Pos, Size;
    bool Flat, SecondTurn;
  } clocks[] = {{0, 26, true, false},  {15, 26, true, false}, {45, 26, true, false},
                {20, 26, true, true},  {40, 26, false, false}, {50, 48, true, false}};
  int x = 180;
  for (const Clock &c : clocks) {
    auto *clk = new TClkProgress(&form);
    clk->setGeometry(x, y + 4, c.Size, c.Size);
    clk->SetFlat(c.Flat);
    clk->SetInterval(60);
    if (c.SecondTurn) {
      clk->SetPosition(60);
      clk->grab();  // the paint that completes the turn swaps the colours
    }
    clk->SetPosition(c.Pos);
    x += c.Size + 24;
  }
  form.show();
  s.snap(&form, QStringLiteral("progress"));
}

}  // namespace

BV_GALLERY_SHOTS({"progress", snapProgress});
