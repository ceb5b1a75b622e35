// The suite's formatter: format settings from the locale, the argument list
// and SafeFormat, which never raises on a text that does not fit its arguments.
#include "StringFormat.h"

#include "GnuGetText.h"

#include <QLocale>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

// ---------------------------------------------------------------------------
// Format settings

TFormatSettings TFormatSettings::FromLocale(const QLocale &Locale) {
  TFormatSettings fs;
  fs.DecimalSeparator = Locale.decimalPoint();
  fs.ThousandSeparator = (Locale.numberOptions() & QLocale::OmitGroupSeparator) ? QString() : Locale.groupSeparator();
  fs.CurrencyString = Locale.currencySymbol();
  if (fs.CurrencyString.isEmpty()) fs.CurrencyString = QStringLiteral("$");
  auto norm = [](QString s) {
    s.replace(QChar(0x00A0), QLatin1Char(' '));
    s.replace(QChar(0x202F), QLatin1Char(' '));
    return s;
  };
  const QString sym = Locale.currencySymbol();
  const QString one = Locale.toString(1);
  if (!sym.isEmpty()) {
    const QString pos = norm(Locale.toCurrencyString(1.0, sym, 0));
    if (pos == sym + one) fs.CurrencyFormat = 0;
    else if (pos == one + sym) fs.CurrencyFormat = 1;
    else if (pos == sym + QLatin1Char(' ') + one) fs.CurrencyFormat = 2;
    else if (pos == one + QLatin1Char(' ') + sym) fs.CurrencyFormat = 3;
    const QString neg = norm(Locale.toCurrencyString(-1.0, sym, 0));
    static const char *patterns[16] = {"($1)", "-$1",  "$-1",  "$1-",  "(1$)", "-1$",  "1-$",   "1$-",
                                       "-1 $", "-$ 1", "1 $-", "$ 1-", "$ -1", "1- $", "($ 1)", "(1 $)"};
    int found = -1;
    for (int i = 0; i < 16 && found < 0; ++i) {
      QString p = QString::fromLatin1(patterns[i]);
      p.replace(QLatin1Char('$'), sym);
      p.replace(QLatin1Char('1'), one);
      if (p == neg) found = i;
    }
    static const int fallback[4] = {1, 5, 9, 8};
    fs.NegCurrFormat = found >= 0 ? found : fallback[fs.CurrencyFormat];
    // The locale's decimals: digits after the decimal point of its currency text.
    const QString withDec = Locale.toCurrencyString(1.0, sym);
    const int dp = withDec.lastIndexOf(fs.DecimalSeparator);
    if (dp >= 0) {
      int d = 0;
      for (int i = dp + fs.DecimalSeparator.size(); i < withDec.size() && withDec.at(i).isDigit(); ++i) ++d;
      fs.CurrencyDecimals = d;
    } else {
      fs.CurrencyDecimals = 0;
    }
  }
  return fs;
}

namespace {
std::mutex &settingsMutex() {
  static std::mutex m;
  return m;
}
std::optional<TFormatSettings> &settingsOverride() {
  static std::optional<TFormatSettings> s;
  return s;
}
}  // namespace

TFormatSettings GetFormatSettings() {
  const QLocale locale;
  // The conventions of the last default locale seen, to spare a lookup per call.
  static QString cachedKey;
  static TFormatSettings cached;
  const QString key = locale.bcp47Name() + QLatin1Char('/') + QString::number(int(locale.numberOptions()));
  {
    std::lock_guard<std::mutex> lock(settingsMutex());
    if (settingsOverride()) return *settingsOverride();
    if (key == cachedKey) return cached;
  }
  const TFormatSettings fs = TFormatSettings::FromLocale(locale);
  std::lock_guard<std::mutex> lock(settingsMutex());
  cachedKey = key;
  cached = fs;
  return fs;
}

void SetFormatSettings(const TFormatSettings &Settings) {
  std::lock_guard<std::mutex> lock(settingsMutex());
  settingsOverride() = Settings;
}

void ResetFormatSettings() {
  std::lock_guard<std::mutex> lock(settingsMutex());
  settingsOverride().reset();
}

// ---------------------------------------------------------------------------
// Format arguments

TFormatArg::TFormatArg(const QVariant &V) {
  switch (V.metaType().id()) {
    case QMetaType::QString:
      FKind = fkString;
      FStr = V.toString();
      break;
    case QMetaType::QChar:
      FKind = fkChar;
      FStr = V.toChar();
      break;
    case QMetaType::Char:
      FKind = fkChar;
      FStr = QChar::fromLatin1(V.value<char>());
      break;
    case QMetaType::Bool:
      FKind = fkBool;
      FInt = V.toBool() ? 1 : 0;
      break;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::SChar:
      FKind = fkInt32;
      FInt = V.toInt();
      break;
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
      FKind = fkUInt32;
      FInt = V.toUInt();
      break;
    case QMetaType::Long:
    case QMetaType::LongLong:
      FKind = fkInt64;
      FInt = V.toLongLong();
      break;
    case QMetaType::ULong:
    case QMetaType::ULongLong:
      FKind = fkUInt64;
      FInt = static_cast<qint64>(V.toULongLong());
      break;
    case QMetaType::Double:
    case QMetaType::Float:
      FKind = fkDouble;
      FDouble = V.toDouble();
      break;
    default:
      if (V.isValid() && V.canConvert<QString>()) {
        FKind = fkString;
        FStr = V.toString();
      }
      break;
  }
}

// ---------------------------------------------------------------------------
// The formatter: a parse step reads each placeholder with its argument, a
// format step turns that into text.

namespace {

struct FormatError {};

// Bound of a width or precision, written or taken from an argument: a number
// from data must not ask for gigabytes of padding.
constexpr qint64 kMaxWidth = 100000;
// Digits of "e" and "g" without a precision; decimals of "f" and "n" without
// one, and the most they show.
constexpr int kDefaultDigits = 15;
constexpr int kDefaultDecimals = 2;
constexpr int kMaxDecimals = 18;
// From this size on, "f" and "n" switch to scientific notation, as the
// platform does beyond 18 integer digits.
constexpr double kFixedLimit = 1e18;
// The bits of a 32-bit argument, for "u" and "x".
constexpr quint64 kLow32Bits = 0xFFFFFFFFull;
// Room for the placeholders' text beyond the format's own length.
constexpr int kOutputReserve = 16;

// The most significant digits a double holds, for "e" and "g".
constexpr int kMaxSignificantDigits = 17;

// Digits of a finite value in fixed notation with Decimals decimals, as
// "-123.45" in C locale.
// A value exactly halfway between two results rounds away from zero, as the
// platform's formatter does (printf would round such ties to even).
std::string fixedC(double v, int decimals) {
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.*f", decimals + 20, v);
  const char *dot = std::strchr(buf, '.');
  if (dot) {
    const char *tail = dot + 1 + decimals;
    bool tie = *tail == '5';
    for (const char *t = tail + 1; tie && *t; ++t) tie = *t == '0';
    // 20 more digits than asked are exact enough: near a tie, a double's
    // resolution is far coarser than 10^-(decimals + 20).
    if (tie) v = std::nextafter(v, v < 0 ? -HUGE_VAL : HUGE_VAL);
  }
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

QString specialValue(double v) {
  if (std::isnan(v)) return QStringLiteral("NAN");
  return v < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

// Groups the integer digits of a C-locale fixed text and swaps the separators.
QString localizeFixed(const std::string &c, const TFormatSettings &fs, bool group) {
  QString sign, intPart, frac;
  size_t i = 0;
  if (i < c.size() && c[i] == '-') {
    sign = QStringLiteral("-");
    ++i;
  }
  const size_t dot = c.find('.', i);
  intPart = QString::fromLatin1(c.substr(i, dot == std::string::npos ? std::string::npos : dot - i).c_str());
  if (dot != std::string::npos) frac = QString::fromLatin1(c.substr(dot + 1).c_str());
  if (group && !fs.ThousandSeparator.isEmpty() && intPart.size() > 3) {
    QString g;
    const int n = intPart.size();
    for (int k = 0; k < n; ++k) {
      if (k > 0 && (n - k) % 3 == 0) g += fs.ThousandSeparator;
      g += intPart.at(k);
    }
    intPart = g;
  }
  QString r = sign + intPart;
  if (!frac.isEmpty()) r += fs.DecimalSeparator + frac;
  return r;
}

// A negative zero after rounding shows without its sign.
std::string dropNegativeZero(std::string s) {
  if (!s.empty() && s[0] == '-' && s.find_first_not_of("0.", 1) == std::string::npos) s.erase(0, 1);
  return s;
}

QString formatExponent(double v, int precision, const TFormatSettings &fs) {
  // precision = significant digits; the exponent has a sign and at least 3 digits.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*E", qBound(1, precision, kMaxSignificantDigits) - 1, v);
  std::string s = buf;
  const size_t e = s.find('E');
  std::string mant = s.substr(0, e);
  std::string ex = s.substr(e + 1);
  const char sign = ex[0] == '-' ? '-' : '+';
  std::string digits = ex.substr(ex[0] == '-' || ex[0] == '+' ? 1 : 0);
  while (digits.size() < 3) digits.insert(digits.begin(), '0');
  return localizeFixed(mant, fs, false) + QLatin1Char('E') + QLatin1Char(sign) + QString::fromLatin1(digits.c_str());
}

QString formatGeneral(double v, int precision, const TFormatSettings &fs) {
  precision = qBound(1, precision, kMaxSignificantDigits);
  if (v == 0) return QStringLiteral("0");
  // Decimal exponent as 0.ddd x 10^exp after rounding to precision digits.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*E", precision - 1, v);
  const int exp10 = std::atoi(std::strchr(buf, 'E') + 1) + 1;
  if (exp10 > precision || exp10 < -3) {
    std::string s = buf;
    const size_t e = s.find('E');
    std::string mant = s.substr(0, e);
    if (mant.find('.') != std::string::npos) {
      while (!mant.empty() && mant.back() == '0') mant.pop_back();
      if (!mant.empty() && mant.back() == '.') mant.pop_back();
    }
    const int ex = exp10 - 1;
    return localizeFixed(mant, fs, false) + QLatin1Char('E') + (ex < 0 ? QStringLiteral("-") : QString()) +
           QString::number(std::abs(ex));
  }
  const int decimals = qMax(0, precision - exp10);
  std::string s = fixedC(v, decimals);
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  return localizeFixed(dropNegativeZero(s), fs, false);
}

QString formatCurrency(double v, int decimals, const TFormatSettings &fs) {
  const QString num = localizeFixed(fixedC(std::fabs(v), qBound(0, decimals, kMaxDecimals)), fs, true);
  const QString &c = fs.CurrencyString;
  const bool negative = v < 0 && dropNegativeZero(fixedC(v, qBound(0, decimals, kMaxDecimals)))[0] == '-';
  if (!negative) {
    switch (fs.CurrencyFormat) {
      case 1: return num + c;
      case 2: return c + QLatin1Char(' ') + num;
      case 3: return num + QLatin1Char(' ') + c;
      default: return c + num;
    }
  }
  switch (fs.NegCurrFormat) {
    case 0: return QLatin1Char('(') + c + num + QLatin1Char(')');
    case 2: return c + QLatin1Char('-') + num;
    case 3: return c + num + QLatin1Char('-');
    case 4: return QLatin1Char('(') + num + c + QLatin1Char(')');
    case 5: return QLatin1Char('-') + num + c;
    case 6: return num + QLatin1Char('-') + c;
    case 7: return num + c + QLatin1Char('-');
    case 8: return QLatin1Char('-') + num + QLatin1Char(' ') + c;
    case 9: return QStringLiteral("-") + c + QLatin1Char(' ') + num;
    case 10: return num + QLatin1Char(' ') + c + QLatin1Char('-');
    case 11: return c + QLatin1Char(' ') + num + QLatin1Char('-');
    case 12: return c + QStringLiteral(" -") + num;
    case 13: return num + QStringLiteral("- ") + c;
    case 14: return QLatin1Char('(') + c + QLatin1Char(' ') + num + QLatin1Char(')');
    case 15: return QLatin1Char('(') + num + QLatin1Char(' ') + c + QLatin1Char(')');
    default: return QLatin1Char('-') + c + num;
  }
}

// One placeholder as read: its flag, width, precision and type, and the
// argument it formats.
struct TPlaceholder {
  bool Left = false;      // "-", or a negative width taken from an argument
  qint64 Width = 0;       // 0: no padding
  qint64 Precision = -1;  // -1: none given
  QChar Type;
  const TFormatArg *Arg = nullptr;
};

// The parse step: the format text read from left to right, with the
// arguments its placeholders, indexes and "*" take.
class TFormatReader {
 public:
  TFormatReader(const QString &Fmt, const TFormatArgs &Args) : FFmt(Fmt), FArgs(Args), FEnd(Fmt.size()) {}

  // Appends the text up to the next placeholder to Out ("%%" gives "%") and
  // steps over the placeholder's "%"; false at the end of the format.
  bool CopyTextTo(QString &Out) {
    while (FPos < FEnd) {
      if (FFmt.at(FPos) != QLatin1Char('%')) {
        const int next = FFmt.indexOf(QLatin1Char('%'), FPos);
        const int end = next < 0 ? FEnd : next;
        Out += QStringView(FFmt).mid(FPos, end - FPos);
        FPos = end;
        continue;
      }
      ++FPos;
      if (FPos >= FEnd) throw FormatError();
      if (FFmt.at(FPos) != QLatin1Char('%')) return true;
      Out += QLatin1Char('%');
      ++FPos;
    }
    return false;
  }

  // Reads [index ":"] ["-"] [width] ["." precision] type after the "%".
  TPlaceholder ReadPlaceholder() {
    TPlaceholder p;
    qint64 num = ReadNumber();
    if (FPos < FEnd && FFmt.at(FPos) == QLatin1Char(':')) {
      if (num < 0) throw FormatError();
      FArgIndex = static_cast<size_t>(num);
      ++FPos;
      num = -1;
    }
    if (num < 0 && FPos < FEnd && FFmt.at(FPos) == QLatin1Char('-')) {
      p.Left = true;
      ++FPos;
    }
    const qint64 width = num >= 0 ? num : ReadNumber();
    // A negative "*" width left-justifies, like printf.
    if (width < -1) p.Left = true;
    p.Width = width == -1 ? 0 : qAbs(width);
    if (FPos < FEnd && FFmt.at(FPos) == QLatin1Char('.')) {
      ++FPos;
      p.Precision = qMax<qint64>(0, ReadNumber());
    }
    if (FPos >= FEnd) throw FormatError();
    p.Type = FFmt.at(FPos++);
    p.Arg = &NextArg();
    return p;
  }

 private:
  const TFormatArg &NextArg() {
    if (FArgIndex >= FArgs.size()) throw FormatError();
    return FArgs[FArgIndex++];
  }

  // A decimal number or "*" (the next argument, which must be an integer); -1 when absent.
  qint64 ReadNumber() {
    if (FPos < FEnd && FFmt.at(FPos) == QLatin1Char('*')) {
      ++FPos;
      const TFormatArg &a = NextArg();
      if (!a.IsInteger() || a.Int() > kMaxWidth || a.Int() < -kMaxWidth) throw FormatError();
      return a.Int();
    }
    if (FPos >= FEnd || !isAsciiDigit(FFmt.at(FPos))) return -1;
    qint64 v = 0;
    while (FPos < FEnd && isAsciiDigit(FFmt.at(FPos))) {
      v = v * 10 + (FFmt.at(FPos).unicode() - '0');
      if (v > kMaxWidth) throw FormatError();
      ++FPos;
    }
    return v;
  }

  static bool isAsciiDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

  const QString &FFmt;
  const TFormatArgs &FArgs;
  const int FEnd;
  int FPos = 0;
  size_t FArgIndex = 0;
};

// The format settings, looked up only when a number placeholder needs them.
class TSettingsSource {
 public:
  explicit TSettingsSource(const TFormatSettings *Fixed) : FFixed(Fixed) {}
  const TFormatSettings &Get() {
    if (FFixed) return *FFixed;
    if (!FLazy) FLazy = GetFormatSettings();
    return *FLazy;
  }

 private:
  const TFormatSettings *FFixed;
  std::optional<TFormatSettings> FLazy;
};

QString zeroPadded(QString digits, qint64 precision) {
  if (precision > digits.size()) digits.prepend(QString(int(precision - digits.size()), QLatin1Char('0')));
  return digits;
}

// "d": the sign, then at least Precision digits.
QString formatSigned(const TPlaceholder &P) {
  const TFormatArg &a = *P.Arg;
  if (!a.IsInteger()) throw FormatError();
  if (a.Kind() == TFormatArg::fkUInt64) return zeroPadded(QString::number(static_cast<quint64>(a.Int())), P.Precision);
  const bool neg = a.Int() < 0;
  // The magnitude without overflow for the smallest value.
  const quint64 magnitude = static_cast<quint64>(neg ? -(a.Int() + 1) : a.Int()) + (neg ? 1u : 0u);
  const QString digits = zeroPadded(QString::number(magnitude), P.Precision);
  return neg ? QLatin1Char('-') + digits : digits;
}

// "u", "x", "X": the argument's bits at its own width.
QString formatUnsigned(const TPlaceholder &P) {
  const TFormatArg &a = *P.Arg;
  if (!a.IsInteger()) throw FormatError();
  quint64 v = static_cast<quint64>(a.Int());
  if (a.Kind() == TFormatArg::fkInt32 || a.Kind() == TFormatArg::fkUInt32) v &= kLow32Bits;
  QString text;
  if (P.Type.toLower() == QLatin1Char('u')) {
    text = QString::number(v);
  } else {
    text = QString::number(v, 16);
    if (P.Type == QLatin1Char('X')) text = text.toUpper();
  }
  return zeroPadded(text, P.Precision);
}

// "e", "f", "g", "n", "m": floating-point numbers, integers taken as such.
QString formatFloat(const TPlaceholder &P, const TFormatSettings &fs) {
  const TFormatArg &a = *P.Arg;
  double v;
  switch (a.Kind()) {
    case TFormatArg::fkDouble: v = a.Double(); break;
    case TFormatArg::fkUInt64: v = static_cast<double>(static_cast<quint64>(a.Int())); break;
    case TFormatArg::fkInt32:
    case TFormatArg::fkUInt32:
    case TFormatArg::fkInt64: v = static_cast<double>(a.Int()); break;
    default: throw FormatError();
  }
  if (!std::isfinite(v)) return specialValue(v);
  const int digits = P.Precision < 0 ? kDefaultDigits : int(P.Precision);
  switch (P.Type.toLower().unicode()) {
    case 'e': return formatExponent(v, digits, fs);
    case 'g': return formatGeneral(v, digits, fs);
    case 'm': return formatCurrency(v, P.Precision < 0 ? fs.CurrencyDecimals : int(P.Precision), fs);
    default: break;
  }
  if (std::fabs(v) >= kFixedLimit) return formatGeneral(v, kDefaultDigits, fs);
  const int decimals = P.Precision < 0 ? kDefaultDecimals : int(qMin<qint64>(P.Precision, kMaxDecimals));
  return localizeFixed(dropNegativeZero(fixedC(v, decimals)), fs, P.Type.toLower() == QLatin1Char('n'));
}

// "s": a string or character, cut to Precision characters.
QString formatText(const TPlaceholder &P) {
  const TFormatArg &a = *P.Arg;
  if (a.Kind() != TFormatArg::fkString && a.Kind() != TFormatArg::fkChar) throw FormatError();
  QString text = a.Str();
  if (P.Precision >= 0 && P.Precision < text.size()) text.truncate(int(P.Precision));
  return text;
}

// The format step: the placeholder's text, padded to its width.
QString formatPlaceholder(const TPlaceholder &P, TSettingsSource &Settings) {
  QString text;
  switch (P.Type.toLower().unicode()) {
    case 'd': text = formatSigned(P); break;
    case 'u':
    case 'x': text = formatUnsigned(P); break;
    case 'e':
    case 'f':
    case 'g':
    case 'n':
    case 'm': text = formatFloat(P, Settings.Get()); break;
    case 's': text = formatText(P); break;
    default: throw FormatError();
  }
  if (P.Width > text.size()) {
    const QString pad(int(P.Width - text.size()), QLatin1Char(' '));
    text = P.Left ? text + pad : pad + text;
  }
  return text;
}

QString formatImpl(const QString &Fmt, const TFormatArgs &Args, const TFormatSettings *Fixed) {
  TSettingsSource settings(Fixed);
  TFormatReader reader(Fmt, Args);
  QString out;
  out.reserve(Fmt.size() + kOutputReserve);
  while (reader.CopyTextTo(out)) out += formatPlaceholder(reader.ReadPlaceholder(), settings);
  return out;
}

}  // namespace

QString FormatChecked(const QString &Fmt, const TFormatArgs &Args, const TFormatSettings &Settings, bool &Ok) {
  try {
    Ok = true;
    return formatImpl(Fmt, Args, &Settings);
  } catch (const FormatError &) {
    Ok = false;
    return QString();
  }
}

QString SafeFormat(const QString &Fmt, const TFormatArgs &Args, const TFormatSettings &Settings) {
  bool ok;
  QString r = FormatChecked(Fmt, Args, Settings, ok);
  if (!ok) return BvTrRes("Format error: ") + Fmt;
  return r;
}

QString SafeFormat(const QString &Fmt, const TFormatArgs &Args) {
  try {
    return formatImpl(Fmt, Args, nullptr);
  } catch (const FormatError &) {
    return BvTrRes("Format error: ") + Fmt;
  }
}

QString FormatCount(const QString &AZero, const QString &AOne, const QString &AFormat, int ACount, bool AGroup) {
  if (ACount == 1) return AOne;
  if (ACount == 0 && !AZero.isEmpty()) return AZero;
  if (AGroup && ACount > 9999) {
    QString fmt = AFormat;
    fmt.replace(QLatin1String("%u"), QLatin1String("%.0n"));
    return SafeFormat(fmt, TFormatArgs{static_cast<double>(ACount)});
  }
  return SafeFormat(AFormat, TFormatArgs{ACount});
}
