// Own buttons in every glyph layout, with default, disabled, spread and margin
// variants, and speed buttons raised and flat.
#include "ui/forms/BvDialog.h"
#include "Gallery.h"
#include "ui/controls/KxButtons.h"
#include "ui/look/SvgIconList.h"

#include <QLabel>

namespace {

// Lays out buttons at fixed places on one dialog and has them photographed together. The four
// layouts drive both the top row and the two speed button rows: each value gives the caption
// through layoutName(), the glyph, the height and the position. A middle row holds three single
// variants with the glyph on the left. All buttons draw from one icon list.
const char *layoutName(TButtonLayout l) {
  switch (l) {
    case blGlyphLeft:
      return "left";
    case blGlyphRight:
      return "right";
    case blGlyphTop:
      return "top";
    case blGlyphBottom:
      return "bottom";
  }
  // Reached only by a value outside the four layouts; it gives every path a result.
  return "?";
}

void snapButtons(TGallerySnap &snap) {
  TBvDialog form(nullptr, DialogsDomain);
  form.setWindowTitle(QStringLiteral("Own buttons"));
  form.resize(560, 330);
  auto *glyphs = new TSvgIconList(&form, 24);
  glyphs->AddNames({QStringLiteral("ok"), QStringLiteral("cancel"), QStringLiteral("arrow-rev-green"),
                    QStringLiteral("close")});
  auto *caption = new QLabel(QStringLiteral("TKxButton"), &form);
  caption->setGeometry(10, 5, 200, 20);
  const TButtonLayout layouts[] = {blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom};
  // Steps of 135 with a width of 120 leave gaps of 15: the buttons start at 10, 145, 280 and 415,
  // and the last ends at 535 on a form 560 wide.
  int x = 10;
  for (TButtonLayout l : layouts) {
    auto *b = new TKxButton(QStringLiteral("&%1").arg(QString::fromLatin1(layoutName(l))), &form);
    b->SetImages(glyphs);
    // The layout's number doubles as the index into the four glyphs added above.
    b->SetImageIndex(int(l));
    b->SetLayout(l);
    // Glyph and caption stacked on each other need more height than side by side.
    b->setGeometry(x, 30, 120, (l == blGlyphLeft || l == blGlyphRight) ? 46 : 64);
    if (l == blGlyphLeft) b->setDefault(true);
    x += 135;
  }
  auto *disabled = new TKxButton(QStringLiteral("Disabled"), &form);
  disabled->SetImages(glyphs);
  disabled->SetImageIndex(0);
  disabled->SetLayout(blGlyphLeft);
  disabled->setEnabled(false);
  disabled->setGeometry(10, 105, 120, 36);
  auto *spread = new TKxButton(QStringLiteral("Spread"), &form);
  spread->SetImages(glyphs);
  spread->SetImageIndex(2);
  spread->SetLayout(blGlyphLeft);
  spread->SetSpacing(-1);
  spread->setGeometry(145, 105, 160, 36);
  auto *margin = new TKxButton(QStringLiteral("Margin 4"), &form);
  margin->SetImages(glyphs);
  margin->SetImageIndex(3);
  margin->SetLayout(blGlyphLeft);
  margin->SetMargin(4);
  margin->setGeometry(320, 105, 160, 36);

  auto *caption2 = new QLabel(QStringLiteral("TKxSpeedButton: raised, then flat (group, one down)"), &form);
  caption2->setGeometry(10, 155, 520, 20);
  // Row 0 is raised at y 180, row 1 flat at y 255. The tallest buttons of the second row end at
  // 319, inside the form's 330.
  for (int flat = 0; flat < 2; ++flat) {
    x = 10;
    for (TButtonLayout l : layouts) {
      auto *s = new TKxSpeedButton(&form);
      s->SetCaption(QString::fromLatin1(layoutName(l)));
      s->SetImages(glyphs);
      s->SetImageIndex(int(l));
      s->SetLayout(l);
      s->SetFlat(flat == 1);
      // Groups 1 and 2 keep the rows apart, so each can have its own button down.
      s->SetGroupIndex(flat + 1);
      s->setGeometry(x, 180 + flat * 75, 100, (l == blGlyphLeft || l == blGlyphRight) ? 40 : 64);
      if (l == blGlyphTop) s->SetDown(true);
      x += 115;
    }
  }
  form.show();
  snap.snap(&form, QStringLiteral("buttons"));
  form.hide();
}

}  // namespace

BV_GALLERY_SHOTS({"buttons", snapButtons});
