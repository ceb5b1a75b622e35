#pragma once
// Edit boxes for whole numbers: TNumberEdit holds a 64-bit value and shows it
// in decimal, hexadecimal ("$"), octal ("%") or binary ("!"), with an optional
// digit count, digit grouping and "_"-separated bytes. Typing is filtered by
// the mode the text starts with; leaving the box reformats the text.
#include "NumberUtils.h"

#include <QLineEdit>

#include <functional>

// Base of the number edits: an edit box whose typed characters are checked
// and whose value can be stepped (by the arrow buttons of TNumUpDown).
class TCustomNumEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit TCustomNumEdit(QWidget *parent = nullptr);

  // Whether a typed character may go into the box.
  virtual bool IsValidChar(QChar Key);
  // Steps the value by Delta.
  virtual void IncrementValue(int Delta);

  Qt::Alignment Alignment() const { return alignment(); }
  void SetAlignment(Qt::Alignment Value);

 protected:
  void keyPressEvent(QKeyEvent *event) override;
};

class TNumberEdit : public TCustomNumEdit {
  Q_OBJECT
 public:
  explicit TNumberEdit(QWidget *parent = nullptr);

  bool IsValidChar(QChar Key) override;
  // The value of the text now in the box (not a value remembered earlier),
  // plus Delta; the sum stops at the ends of the 64-bit range.
  void IncrementValue(int Delta) override;

  // The value the text in the box stands for. Text that cannot be converted
  // gives 0, sounds the error beep and sets CheckError; it never raises.
  qint64 GetValue() { return ParseText(true); }
  qint64 Value() { return GetValue(); }
  virtual void SetValue(qint64 Value);
  // The last GetValue met text it could not convert.
  bool CheckError() const { return FConvertError; }

  int Bits() const { return FBits; }
  void SetBits(int Value);  // 0 means 32; at most 64
  int Digits() const { return FDigits; }
  void SetDigits(int Value);
  int GroupDigits() const { return FGroupDigits; }
  void SetGroupDigits(int Value);
  bool Prefix() const { return FPrefix; }
  void SetPrefix(bool Value);
  bool Bytes() const { return FBytes; }
  void SetBytes(bool Value);
  TNumMode NumMode() const { return FNumMode; }
  void SetNumMode(TNumMode Value);
  // The mode the text being typed is read in.
  TNumMode InputMode() const { return FInpNumMd; }

  bool AutoSelect() const { return FAutoSelect; }
  void SetAutoSelect(bool Value) { FAutoSelect = Value; }

  // The text SetValue shows for Value with the current settings.
  QString FormatValue(qint64 Value) const;

  // The error beep of all number edits. Tests install their own to count the
  // beeps; an empty function restores the default (QApplication::beep).
  using TBeeper = std::function<void()>;
  static void SetBeeper(TBeeper Beeper);
  static void Beep();

 protected:
  void keyPressEvent(QKeyEvent *event) override;
  void keyReleaseEvent(QKeyEvent *event) override;
  void focusInEvent(QFocusEvent *event) override;
  void focusOutEvent(QFocusEvent *event) override;
  // The leaving step: TNumberEdit reformats the text.
  virtual void ExitStep();
  // Reformats the text with the current value after a setting changed.
  void Reformat() { SetValue(FValue); }

  qint64 FValue = 0;
  int FBits = 32;
  int FDigits = 0;
  int FGroupDigits = 0;
  bool FConvertError = false;
  bool FPrefix = true;
  bool FBytes = false;
  bool FAutoSelect = true;
  TNumMode FInpNumMd = nmDecimal;
  TNumMode FNumMode = nmDecimal;

 // The value of the text; Beep: sound the error beep on a conversion error.
  qint64 ParseText(bool Beep);

 private:
  QString FormatPart(quint64 Value, int Digits) const;
  TNumMode ModeForTyping(QChar Key) const;
};
