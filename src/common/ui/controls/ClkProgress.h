#pragma once
// The clock face of a countdown: a sector that grows clockwise from twelve
// o'clock. With Interval as the length of the countdown, Position is the part
// that has elapsed; at a full turn the two colours swap and the sweep begins
// again. Without colours set (SetForeColor, SetBackColor) it draws in the
// look's text and field colours.
#include "NewProgressBar.h"

class TClkProgress : public TCustomProgress {
  Q_OBJECT
 public:
  explicit TClkProgress(QWidget *parent = nullptr);

  bool Flat() const { return FFlat; }
  void SetFlat(bool value);
  // Which colour is the swept one: ForeColor while set.
  bool Toggled() const { return Toggle; }
  // The elapsed part of a countdown of Interval; a countdown of length 0 (or
  // less) has nothing to show and stays at 0.
  int Position() const;
  void SetPosition(int value);
  // Back to twelve o'clock, fore colour sweeping.
  void Reset();

  // The square the sector is drawn in (inside the face's outline).
  QRect SectorRect() const;

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  bool Toggle = true;
  bool FFlat = true;
};
