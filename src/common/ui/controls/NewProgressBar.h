#pragma once
// Self-drawn progress controls sharing one animation engine:
// - TCustomProgress: a control whose timer (or the owner's Nudge calls)
//   advances an animation position; its own look is a moving stripe pattern;
// - TNewProgressBar: a bar showing Position between Min and Max, or a block
//   that moves back and forth or runs through while the amount of work is
//   unknown.
// The clock face of the watchdog's countdown is TClkProgress (ClkProgress.h).
//
// Colours: an invalid QColor stands for the system colour the control uses by
// default (the palette's button face), so that the control follows the light
// and the dark look.
#include <QColor>
#include <QPalette>
#include <QRect>
#include <QWidget>

#include <functional>

class QTimer;

enum TProgressStatus { psOn = 0, psOff = 1, psNudge = 2 };
enum TNewProgressBarStyle { npsNormal = 0, npsReverse = 1, npsContinuous = 2 };

class TCustomProgress : public QWidget {
  Q_OBJECT
 public:
  explicit TCustomProgress(QWidget *parent = nullptr);
  ~TCustomProgress() override;

  // psOn: the timer runs; psOff: stands still; psNudge: only Nudge advances.
  TProgressStatus Status() const { return FProgressStatus; }
  void SetStatus(TProgressStatus value);
  void Start() { SetStatus(psOn); }
  void Stop() { SetStatus(psOff); }
  // Paused stops the timer, unpaused starts it, whatever the status says.
  void Pause(bool paused);
  // In psNudge, one step per Interval + 1 calls.
  void Nudge();

  // Milliseconds per step, and the number of nudges per step.
  int Interval() const { return FProgressInterval; }
  void SetInterval(int value);
  int Increment() const { return FIncr; }
  void SetIncrement(int value) { FIncr = value; }
  QColor ForeColor() const { return FProgressForeColor; }
  void SetForeColor(const QColor &value);
  QColor BackColor() const { return FProgressBackColor; }
  void SetBackColor(const QColor &value);

  // The animation position (pixels, or degrees for the clock face).
  int Current() const { return FProgressCurrent; }
  bool TimerActive() const;

  // Called after every step.
  std::function<void()> OnIncrement;

  // One animation step, as the timer makes it.
  void Tick();

 Q_SIGNALS:
  void Incremented();

 protected:
  void paintEvent(QPaintEvent *event) override;

  TProgressStatus FProgressStatus = psOff;
  QTimer *FProgressTimer = nullptr;
  QColor FProgressForeColor = QColor(0, 0, 255);
  QColor FProgressBackColor = QColor(255, 0, 0);
  int FProgressInterval = 10;
  int FProgressCurrent = 0;
  int FIncr = 2;
  int NudgeCounter = 0;
};

class TNewProgressBar : public TCustomProgress {
  Q_OBJECT
 public:
  explicit TNewProgressBar(QWidget *parent = nullptr);

  QColor BarColor() const { return ForeColor(); }
  void SetBarColor(const QColor &value) { SetForeColor(value); }
  int BarWidth() const { return FBarWidth; }
  void SetBarWidth(int value);
  int Border() const { return FBorder; }
  void SetBorder(int value);
  bool Flat() const { return FFlat; }
  void SetFlat(bool value);
  bool Transparent() const { return FTrans; }
  void SetTransparent(bool value);
  int Position() const { return FPos; }
  void SetPosition(int value);
  int Min() const { return FMin; }
  void SetMin(int value);
  int Max() const { return FMax; }
  void SetMax(int value);
  TNewProgressBarStyle Style() const { return FStyle; }
  void SetStyle(TNewProgressBarStyle value);
  bool Forward() const { return FBarFwd; }
  // The palette colour an invalid BackColor stands for (the button face).
  void SetBackRole(QPalette::ColorRole role);

  // npsNormal: position 0 and stopped; the moving styles start from the left.
  void Reset();

  // The inset of the bar from the edges.
  int Inset() const;
  // Where the bar is drawn now; an empty rectangle draws nothing. Advances the
  // moving styles' wrap-around as a paint does.
  QRect CalcBarRect();
  // The colours a paint uses (after the contrast check against the look).
  QColor PaintBackColor() const;
  QColor PaintBarColor() const;

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  int FBarWidth = 50;
  int FBorder = 1;
  int FPos = 0;
  int FMin = 0;
  int FMax = 100;
  bool FBarFwd = true;
  bool FFlat = true;
  bool FTrans = true;
  TNewProgressBarStyle FStyle = npsNormal;
  QPalette::ColorRole FBackRole = QPalette::Button;
};
