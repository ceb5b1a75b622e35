#pragma once
// The timed hint window: a titled text with an icon and "Close", shown without
// waiting (modeless), so it never holds up the program; a delay closes it by
// itself. One window serves the whole program: a new hint replaces the old one.
#include "ui/forms/BvDialog.h"

#include <QPoint>
#include <QString>

class QLabel;
class QTimer;
class TKxButton;
class TSvgIconImage;
class TSvgIconList;

// Kinds of hint: the icon shown (numbered like the message dialog's types).
enum THintType : int { htInformation = 0, htWarning = 1, htError = 2, htQuery = 3, htNoIcon = 4 };

class TfrmShowHint : public TBvDialog {
  Q_OBJECT
 public:
  explicit TfrmShowHint(QWidget *parent = nullptr);

  // Nothing for an empty AHint. Caption ATitle; HintType htNoIcon hides the
  // icon; APos as the suite's placement (-1,-1 centred on the main form);
  // Delay > 0 closes the window after Delay seconds. Returns at once.
  void Execute(const QPoint &APos, int HintType, const QString &ATitle, const QString &AHint, int Delay);

  // The closing timer fired.
  void TimerTimer();

  TSvgIconList *imlIcons;  // info-blue, warning, error, query-green
  TSvgIconList *imlGlyphs;
  TSvgIconImage *imgIcon;
  QLabel *stInfo;
  TKxButton *btClose;
  QTimer *Timer;  // 5000 ms, off
  QString FHint;

 protected:
  void showEvent(QShowEvent *event) override;

 private:
  // Client size from the hint text, icon and button, then kept inside the work area.
  void SizeToText();
};

// The program's hint window (none until first used or created).
TfrmShowHint *frmShowHint();
// Creates the window if needed (the program does so at start) and returns it.
TfrmShowHint *CreateShowHint();
// Creates the window on first use and shows the hint (see Execute).
void ShowHintWindow(const QPoint &APos, int HintType, const QString &ATitle, const QString &AHint, int Delay);
