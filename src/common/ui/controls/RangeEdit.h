#pragma once
// A number edit with lower and upper limits: values set by the program are
// clamped, and a value typed outside the limits is refused when the user
// leaves the box, which keeps the focus and shows why.
#include "Exceptions.h"
#include "NumberEdit.h"

// A value outside the limits of a range edit.
BV_DECLARE_ERROR(EUserRangeError, EBvError)

// "Range check error (1 .. 99)", the limits written in the mode's notation
// ("$1 .. $FF", "%1 .. %77", "!1 .. !11", decimal otherwise).
QString UserRangeErrorText(qint64 Min, qint64 Max, TNumMode NumMode);
EUserRangeError MakeUserRangeError(qint64 Min, qint64 Max, TNumMode NumMode);

class TRangeEdit : public TNumberEdit {
  Q_OBJECT
 public:
  explicit TRangeEdit(QWidget *parent = nullptr);

  // Clamped into MinValue..MaxValue unless both are equal (no range).
  void SetValue(qint64 Value) override;

  qint64 MinValue() const { return FMinValue; }
  void SetMinValue(qint64 Value);
  qint64 MaxValue() const { return FMaxValue; }
  void SetMaxValue(qint64 Value);
  bool RangeCheck() const { return FRangeCheck; }
  void SetRangeCheck(bool Value) { FRangeCheck = Value; }
  // The value was outside the limits when the box was last left.
  bool RangeError() const { return FRangeError; }
  // What the box shows while it is in the error state; empty otherwise.
  QString ErrorText() const { return FErrorText; }

 Q_SIGNALS:
  // The user left the box with a value outside the limits (the box has
  // already taken the focus back and shows Message).
  void RangeErrorRaised(const QString &Message);

 protected:
  void ExitStep() override;
  void paintEvent(QPaintEvent *event) override;
  bool CheckRange(qint64 Value);

 private:
  void SetErrorState(const QString &Message);

  qint64 FMinValue = 0;
  qint64 FMaxValue = 100;
  bool FRangeError = false;
  bool FRangeCheck = true;
  QString FErrorText;
  QString FPlainToolTip;
};
