#pragma once
// "Advanced Schedule Options": a schedule's expiry, repetition and run-time
// limit, and five conditions of its task (run a missed start, AC power only,
// stop on battery, wake to run, network only). The wizard loads the record
// from the task and writes it back.
//
//   TAdvancedSettings s = ...;
//   if (ShowAdvancedScheduleDialog(s)) ... s changed ...
#include "ui/forms/BvDialog.h"

#include <QDateTime>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QTimeEdit;
class QWidget;
class TKxButton;
class TNumUpDown;
class TRangeEdit;
class TSvgIconList;

struct TAdvancedSettings {
  bool UseEndDate = false;       // the trigger has an end
  bool RepeatTask = false;       // the trigger repeats
  bool StopEndDuration = false;  // running instances stop at the repetition's end
  bool UseLimit = false;         // the trigger has a run-time limit
  bool ReRun = false;            // run a missed start as soon as possible
  bool PowerOnly = true;         // start only on AC power
  bool StopBattery = true;       // stop when the computer goes on battery
  bool WakeUp = false;           // wake the computer to run
  bool NetworkOnly = false;      // start only with a network connection
  QDateTime EndDate;
  int MinutesLimit = 0;
  int MinutesInterval = 0;
  int MinutesDuration = 0;

  bool operator==(const TAdvancedSettings &o) const;
  bool operator!=(const TAdvancedSettings &o) const { return !(*this == o); }
};

class TAdvancedScheduleDialog : public TBvDialog {
  Q_OBJECT
 public:
  explicit TAdvancedScheduleDialog(QWidget *parent = nullptr);

  // Shows the dialog on AdvSet: true and AdvSet changed on OK; false and
  // AdvSet unchanged otherwise. Without an end date the proposed end is one
  // year ahead at 23:59.
  bool Execute(TAdvancedSettings &AdvSet);

  TSvgIconList *imlGlyphs;
  QWidget *paEnd, *paRepHeader, *paRepeat, *paLimit, *paReRun, *paEnergy, *paNetwork;
  QCheckBox *cbExpire;
  QDateEdit *dpExpire;
  QTimeEdit *dtExpire;
  QCheckBox *cbRepeat;
  TRangeEdit *edInterval, *edDuration, *edLimit;
  TNumUpDown *udInterval, *udDuration, *udLimit;
  QComboBox *cbRepUnit, *cbDurUnit, *cbLimitUnit;
  QCheckBox *cbStopAtEnd, *cbLimit, *cbReRun, *cbPower, *cbOnBatteries, *cbWakeUp, *cbNetwork;
  TKxButton *OKBtn, *CancelBtn;

  // Handlers, public for the tests that drive them as a user would.
  void cbExpireClick();
  void UpdateRepeatControls();
  void EnableLimitControls(bool Enabled);
  void cbPowerClick();

 protected:
  void showEvent(QShowEvent *Event) override;

 private:
  QWidget *BuildEndPanel();
  QWidget *BuildRepeatPanel();
  QWidget *BuildLimitPanel();
  QWidget *BuildConditionPanels();
  void UnitChosen(QComboBox *Box, TRangeEdit *Edit, TNumUpDown *UpDown, bool Limit);
  void ShowUnit(QComboBox *Box, TRangeEdit *Edit, TNumUpDown *UpDown, int Unit, int Max, int Value, int Step);
};

// Runs Execute on a dialog made for the call.
bool ShowAdvancedScheduleDialog(TAdvancedSettings &AdvSet);
