/*
 * Rates a password in three steps: the text is reduced to counts, the counts to points, and the
 * points to a percentage. Only the first step sees the password; the later ones work on
 * TPasswordCounts alone, so whatever should affect the score must be recorded there. Nothing is
 * kept between calls.
 */
#include "PasswordStrength.h"

#include <QHash>
#include <QList>

#include <algorithm>
#include <cmath>

namespace {

enum TCharClass { ccUpper = 0, ccLower, ccDigit, ccSymbol };

TCharClass classOf(QChar c) {
  const char16_t u = c.unicode();
  if (u >= u'A' && u <= u'Z') return ccUpper;
  if (u >= u'a' && u <= u'z') return ccLower;
  if (u >= u'0' && u <= u'9') return ccDigit;
  // Characters are judged by UTF-16 unit, so one stored as a surrogate pair counts as two symbols.
  return ccSymbol;
}

// Counts the three-character runs of row found in text forwards or backwards,
// each run once however often it occurs.
int countRuns(const QString &text, const QString &row) {
  // Runs overlap: "abcd" holds "abc" and "bcd" and counts 2.
  int found = 0;
  for (int i = 0; i + 3 <= int(row.size()); ++i) {
    const QString run = row.mid(i, 3);
    QString reversed = run;
    std::reverse(reversed.begin(), reversed.end());
    if (text.contains(run) || text.contains(reversed)) ++found;
  }
  return found;
}

}  // namespace

TPasswordCounts CountPasswordFeatures(const QString &Pwd) {
  TPasswordCounts c;
  QString pwd = Pwd;
  pwd.remove(QLatin1Char(' '));
  const int n = int(pwd.size());
  c.Length = n;
  // Where each character occurs, in order: the repeat sum looks only there.
  QHash<char16_t, QList<int>> positions;
  for (int i = 0; i < n; ++i) positions[pwd[i].unicode()].append(i);
  long double increment = 0;
  // Starting at -2 keeps the first character (i - 1 is -1) from looking like a continuation. "ABC"
  // then counts 2 consecutive capitals, one for each follower.
  int lastOfClass[4] = {-2, -2, -2, -2};
  int *consecutive[4] = {&c.ConsecutiveUpper, &c.ConsecutiveLower, &c.ConsecutiveDigits, &c.ConsecutiveSymbols};
  for (int i = 0; i < n; ++i) {
    const TCharClass cls = classOf(pwd[i]);
    switch (cls) {
      case ccUpper:
        ++c.Upper;
        break;
      case ccLower:
        ++c.Lower;
        break;
      case ccDigit:
        ++c.Digits;
        break;
      case ccSymbol:
        ++c.Symbols;
        break;
    }
    if ((cls == ccDigit || cls == ccSymbol) && i > 0 && i < n - 1) ++c.Middle;
    if (lastOfClass[cls] == i - 1) ++*consecutive[cls];
    lastOfClass[cls] = i;

    bool repeated = false;
    for (int j : positions.value(pwd[i].unicode())) {
      if (j != i) {
        repeated = true;
        // Each other occurrence adds the length divided by its distance, so close repeats cost
        // more than distant ones.
        increment += (long double)n / std::abs(j - i);
      }
    }
    if (repeated) {
      ++c.Repeated;
      const int unique = n - c.Repeated;
      // The running total is divided again at every repeated character, so the order of the walk
      // matters. For "aab" it goes 3, ceil(3 / 2) = 2, then 2 + 3 = 5 over 1. When every character
      // is repeated unique reaches 0, and the division is skipped.
      increment = unique ? std::ceil(increment / unique) : std::ceil(increment);
    }
  }
  c.RepeatIncrement = double(increment);
  // Lower-casing makes "aBc" count as an alphabet run.
  const QString lower = pwd.toLower();
  c.AlphaSequences = countRuns(lower, QStringLiteral("abcdefghijklmnopqrstuvwxyz"));
  c.DigitSequences = countRuns(lower, QStringLiteral("0123456789"));
  c.SymbolSequences = countRuns(lower, QStringLiteral("!@#$%^&+-/*=?()[]{}~"));

  const int letters = c.Upper + c.Lower;
  if (letters > 0 && c.Digits == 0 && c.Symbols == 0) c.LettersOnly = n;
  if (c.Digits > 0 && letters == 0 && c.Symbols == 0) c.DigitsOnly = n;
  c.Requirements = (n >= 8 ? 1 : 0) + (c.Upper > 0 ? 1 : 0) + (c.Lower > 0 ? 1 : 0) + (c.Digits > 0 ? 1 : 0) +
                   (c.Symbols > 0 ? 1 : 0);
  return c;
}

int PasswordPoints(const TPasswordCounts &c) {
  const int n = c.Length;
  long long s = 4LL * n;
  // The bonus for a class needs other characters beside it; a password of capitals only gets none.
  if (c.Upper > 0 && c.Upper < n) s += 2LL * (n - c.Upper);
  if (c.Lower > 0 && c.Lower < n) s += 2LL * (n - c.Lower);
  if (c.Digits > 0 && c.Digits < n) s += 4LL * c.Digits;
  s += 6LL * c.Symbols;
  if (c.DigitsOnly == 0) s += 2LL * c.Middle;
  if (c.Requirements > 3) s += 2LL * c.Requirements;

  s -= c.LettersOnly + c.DigitsOnly;
  // The increment grows with the square of the length: clamp before truncating.
  s -= (long long)std::min(c.RepeatIncrement, 1e12);
  s -= 2LL * (c.ConsecutiveUpper + c.ConsecutiveLower + c.ConsecutiveDigits);
  s -= 3LL * (c.AlphaSequences + c.DigitSequences + c.SymbolSequences);
  // "abc" earns 12, loses 3 for letters only, 4 for two consecutive letters and 3 for one run,
  // which leaves 2.
  return int(std::clamp(s, 0LL, 500LL));
}

int ScorePassword(const TPasswordCounts &Counts) {
  const double s = PasswordPoints(Counts);
  // Rounded to the nearest integer, halves to even (the default rounding mode).
  const double percent = std::nearbyint((1.0 - std::exp(-s / 100.0) / 0.993) * 100.0);
  return percent < 0 ? 0 : int(percent);
}

int GetPasswordStrength(const QString &Pwd) { return ScorePassword(CountPasswordFeatures(Pwd)); }
