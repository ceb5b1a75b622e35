#include "ClkProgress.h"

#include "GnuGetText.h"

#include <QPainter>
#include <QPolygon>

#include <cmath>

TClkProgress::TClkProgress(QWidget *parent) : TCustomProgress(parent) {
  setObjectName(QStringLiteral("ClkProgress"));
  resize(26, 26);
  // No colours of its own: the look's text on the look's field colour (black
  // on white in the light look, not a glaring white disc in the dark one).
  FProgressForeColor = QColor();
  FProgressBackColor = QColor();
  setAccessibleName(BvTrD(DialogsDomain, "Countdown"));
}

void TClkProgress::SetFlat(bool value) {
  if (value == FFlat) return;
  FFlat = value;
  update();
}

int TClkProgress::Position() const {
  if (FProgressInterval <= 0) return 0;
  return int(std::lround(double(FProgressCurrent) * FProgressInterval / 360.0));
}

void TClkProgress::SetPosition(int value) {
  // A countdown without length has no elapsed part to draw.
  const int current = FProgressInterval <= 0 ? 0 : int(std::lround(double(value) * 360.0 / FProgressInterval));
  if (current == FProgressCurrent) return;
  FProgressCurrent = current;
  update();
}

void TClkProgress::Reset() {
  FProgressCurrent = 0;
  Toggle = true;
  update();
}

QRect TClkProgress::SectorRect() const {
  const int h = height();
  const int e = (h - 1) % 2 != 0 ? h - 1 : h - 2;
  return QRect(1, 1, e - 1, e - 1);
}

void TClkProgress::paintEvent(QPaintEvent *) {
  if (FProgressCurrent >= 360 || FProgressCurrent < 0) {
    FProgressCurrent = 0;
    Toggle = !Toggle;
  }
  const int h = height();
  if (h < 4) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QPalette pal = palette();
  if (FFlat) {
    p.setPen(QPen(pal.color(QPalette::Dark), 1));
    p.setBrush(pal.color(QPalette::Button));
    p.drawEllipse(QRectF(0.5, 0.5, h - 1, h - 1));
  } else {
    p.setPen(QPen(pal.color(QPalette::Dark), 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(0.5, 0.5, h - 2, h - 2));
    p.setPen(QPen(pal.color(QPalette::Light), 1));
    p.setBrush(pal.color(QPalette::Button));
    p.drawEllipse(QRectF(1.5, 1.5, h - 2, h - 2));
  }
  const QRect sector = SectorRect();
  const QColor fore = FProgressForeColor.isValid() ? FProgressForeColor : pal.color(QPalette::Text);
  const QColor back = FProgressBackColor.isValid() ? FProgressBackColor : pal.color(QPalette::Base);
  const QColor swept = Toggle ? fore : back;
  const QColor rest = Toggle ? back : fore;
  p.setPen(Qt::NoPen);
  if (FProgressCurrent > 0) {
    p.setBrush(swept);
    p.drawEllipse(sector);
  }
  // What is left of the turn: from twelve o'clock counter-clockwise back to
  // the sweep's end (Qt counts angles counter-clockwise from three o'clock).
  p.setBrush(rest);
  p.drawPie(sector, 90 * 16, (360 - FProgressCurrent) * 16);
}
