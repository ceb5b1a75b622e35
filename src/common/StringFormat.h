#pragma once
// The suite's formatter: format settings from the locale, the argument list
// and SafeFormat, which never raises on a text that does not fit its arguments.
#include <QChar>
#include <QString>
#include <QVariant>

#include <string>
#include <vector>

class QLocale;

// ---------------------------------------------------------------------------
// Formatting that never raises

// Number and currency conventions the formatter uses. By default they follow
// the default QLocale at the time of the call; SetFormatSettings overrides them
// for the whole program (the locale set-up does this at start).
struct TFormatSettings {
  QString DecimalSeparator = QStringLiteral(".");
  QString ThousandSeparator = QStringLiteral(",");  // empty: no grouping
  QString CurrencyString = QStringLiteral("$");
  int CurrencyFormat = 0;   // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"
  int NegCurrFormat = 1;    // 0 "($1)", 1 "-$1", ... 15 "(1 $)"
  int CurrencyDecimals = 2;

  // The conventions of a locale.
  static TFormatSettings FromLocale(const class QLocale &Locale);
};

// The conventions in force (the override, else those of the default QLocale).
TFormatSettings GetFormatSettings();
void SetFormatSettings(const TFormatSettings &Settings);
// Back to following the default QLocale.
void ResetFormatSettings();

// One argument of SafeFormat: a string, a character, an integer (its width and
// signedness kept, so "%x" of -1 gives ffffffff for an int), a floating-point
// number or a boolean (which no placeholder accepts).
class TFormatArg {
 public:
  enum TKind { fkString, fkChar, fkInt32, fkUInt32, fkInt64, fkUInt64, fkDouble, fkBool, fkInvalid };

  TFormatArg() = default;
  TFormatArg(const QString &V) : FKind(fkString), FStr(V) {}
  TFormatArg(const char *V) : FKind(fkString), FStr(QString::fromUtf8(V)) {}
  TFormatArg(const std::string &V) : FKind(fkString), FStr(QString::fromStdString(V)) {}
  TFormatArg(QLatin1String V) : FKind(fkString), FStr(V) {}
  TFormatArg(QStringView V) : FKind(fkString), FStr(V.toString()) {}
  TFormatArg(QChar V) : FKind(fkChar), FStr(V) {}
  TFormatArg(char V) : FKind(fkChar), FStr(QChar::fromLatin1(V)) {}
  TFormatArg(bool V) : FKind(fkBool), FInt(V ? 1 : 0) {}
  TFormatArg(signed char V) : FKind(fkInt32), FInt(V) {}
  TFormatArg(unsigned char V) : FKind(fkUInt32), FInt(V) {}
  TFormatArg(short V) : FKind(fkInt32), FInt(V) {}
  TFormatArg(unsigned short V) : FKind(fkUInt32), FInt(V) {}
  TFormatArg(int V) : FKind(fkInt32), FInt(V) {}
  TFormatArg(unsigned V) : FKind(fkUInt32), FInt(V) {}
  TFormatArg(long V) : FKind(fkInt64), FInt(static_cast<qint64>(V)) {}
  TFormatArg(unsigned long V) : FKind(fkUInt64), FInt(static_cast<qint64>(V)) {}
  TFormatArg(long long V) : FKind(fkInt64), FInt(static_cast<qint64>(V)) {}
  TFormatArg(unsigned long long V) : FKind(fkUInt64), FInt(static_cast<qint64>(V)) {}
  TFormatArg(double V) : FKind(fkDouble), FDouble(V) {}
  TFormatArg(float V) : FKind(fkDouble), FDouble(V) {}
  TFormatArg(long double V) : FKind(fkDouble), FDouble(static_cast<double>(V)) {}
  TFormatArg(const QVariant &V);

  TKind Kind() const { return FKind; }
  const QString &Str() const { return FStr; }
  qint64 Int() const { return FInt; }  // the bits of an integer (unsigned kinds reinterpreted)
  double Double() const { return FDouble; }
  bool IsInteger() const { return FKind >= fkInt32 && FKind <= fkUInt64; }

 private:
  TKind FKind = fkInvalid;
  QString FStr;
  qint64 FInt = 0;
  double FDouble = 0.0;
};

using TFormatArgs = std::vector<TFormatArg>;

// Formats Fmt like the platform's Format: placeholders
//   "%" [index ":"] ["-"] [width] ["." precision] type
// where index, width and precision are decimal numbers or "*" (taken from the
// next argument), "-" left-justifies within the width, and type is one of
//   d  signed decimal (precision: minimum digits)     u  unsigned decimal
//   x  hexadecimal, lower case ("X": upper case)       s  string or character
//   e  scientific (precision: significant digits, 15)  f  fixed (precision: decimals, 2)
//   g  shortest of fixed and scientific (15 digits)    n  fixed with thousands separators
//   m  currency of the format settings
// and "%%" gives "%". Type letters other than x/X ignore case. Floating-point
// placeholders also take integers. When a placeholder is malformed, does not
// fit its argument or lacks one, the result is the translated "Format error: "
// followed by Fmt; nothing is ever raised.
QString SafeFormat(const QString &Fmt, const TFormatArgs &Args);
QString SafeFormat(const QString &Fmt, const TFormatArgs &Args, const TFormatSettings &Settings);
template <typename... A>
QString SafeFormat(const QString &Fmt, const A &...Args) {
  return SafeFormat(Fmt, TFormatArgs{TFormatArg(Args)...});
}
// The same routine under its second name.
inline QString SafeFormatStr(const QString &Fmt, const TFormatArgs &Args) { return SafeFormat(Fmt, Args); }
template <typename... A>
QString SafeFormatStr(const QString &Fmt, const A &...Args) {
  return SafeFormat(Fmt, TFormatArgs{TFormatArg(Args)...});
}

// Like SafeFormat, but reports a broken format through Ok instead of the error text.
QString FormatChecked(const QString &Fmt, const TFormatArgs &Args, const TFormatSettings &Settings,
                      bool &Ok);

// ACount = 1 gives AOne; ACount = 0 gives AZero when it is not empty; otherwise
// AFormat (holding "%u") formatted with ACount. With AGroup, counts above 9999
// get the thousands separators of the format settings ("%u" becomes "%.0n").
QString FormatCount(const QString &AZero, const QString &AOne, const QString &AFormat, int ACount,
                    bool AGroup);
