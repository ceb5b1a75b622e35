#pragma once
// How strong a password is, as a percentage from 0 to 99: its length and the
// variety of its characters earn points; letters or digits alone, repeated
// characters, runs of one kind and runs like "abc", "123" or "!@#" cost points.
// The points map onto the percentage along a curve that never reaches 100.
#include <QString>

// What the rating counts in a password (blanks removed first).
struct TPasswordCounts {
  int Length = 0;
  int Upper = 0;    // A-Z
  int Lower = 0;    // a-z
  int Digits = 0;   // 0-9
  int Symbols = 0;  // everything else, letters beyond A-Z too
  int Middle = 0;   // digits and symbols neither first nor last
  int Requirements = 0;  // length >= 8, one upper, one lower, one digit, one symbol
  int LettersOnly = 0;   // the length when there are letters and nothing else
  int DigitsOnly = 0;    // the length when there are digits and nothing else
  int Repeated = 0;      // characters found elsewhere in the password too
  double RepeatIncrement = 0;
  int ConsecutiveUpper = 0;
  int ConsecutiveLower = 0;
  int ConsecutiveDigits = 0;
  int ConsecutiveSymbols = 0;  // counted, not scored
  int AlphaSequences = 0;      // distinct three-letter runs ("abc" or "cba")
  int DigitSequences = 0;      // distinct three-digit runs ("123" or "321")
  int SymbolSequences = 0;     // distinct runs of the symbol row "!@#$%^&+-/*=?()[]{}~"
};

TPasswordCounts CountPasswordFeatures(const QString &Pwd);
// The points of the counts, clamped to 0..500.
int PasswordPoints(const TPasswordCounts &Counts);
// The percentage of the counts' points: 0 to 99.
int ScorePassword(const TPasswordCounts &Counts);
int GetPasswordStrength(const QString &Pwd);
