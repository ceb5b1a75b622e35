// The suite's formatter: format settings from the locale, the argument list
// and SafeFormat, which never raises on a text that does not fit its arguments.
#include "StringFormat.h"

#include "StringUtils.h"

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
  fs.ThousandSeparator =
      (Locale.numberOptions() & QLocale::OmitGroupSeparator) ? QString() : Locale.groupSeparator();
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
    static const char *patterns[16] = {"($1)",  "-$1",  "$-1",  "$1-",  "(1$)",   "-1$",
                                       "1-$",   "1$-",  "-1 $", "-$ 1", "1 $-",   "$ 1-",
                                       "$ -1",  "1- $", "($ 1)", "(1 $)"};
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
    case QMetaType::QString: FKind = fkString; FStr = V.toString(); break;
    case QMetaType::QChar: FKind = fkChar; FStr = V.toChar(); break;
    case QMetaType::Char: FKind = fkChar; FStr = QChar::fromLatin1(V.value<char>()); break;
    case QMetaType::Bool: FKind = fkBool; FInt = V.toBool() ? 1 : 0; break;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::SChar: FKind = fkInt32; FInt = V.toInt(); break;
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar: FKind = fkUInt32; FInt = V.toUInt(); break;
    case QMetaType::Long:
    case QMetaType::LongLong: FKind = fkInt64; FInt = V.toLongLong(); break;
    case QMetaType::ULong:
    case QMetaType::ULongLong: FKind = fkUInt64; FInt = static_cast<qint64>(V.toULongLong()); break;
    case QMetaType::Double:
    case QMetaType::Float: FKind = fkDouble; FDouble = V.toDouble(); break;
    default:
      if (V.isValid() && V.canConvert<QString>()) {
        FKind = fkString;
        FStr = V.toString();
      }
      break;
  }
}

// ---------------------------------------------------------------------------
// The formatter

namespace {

struct FormatError {};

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
  std::snprintf(buf, sizeof buf, "%.*E", qBound(1, precision, 17) - 1, v);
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
  precision = qBound(1, precision, 17);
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
  const QString num = localizeFixed(fixedC(std::fabs(v), qBound(0, decimals, 18)), fs, true);
  const QString &c = fs.CurrencyString;
  const bool negative = v < 0 && dropNegativeZero(fixedC(v, qBound(0, decimals, 18)))[0] == '-';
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

// Settings are looked up only when a number placeholder needs them.
QString formatImpl(const QString &Fmt, const TFormatArgs &Args, const TFormatSettings *Fixed) {
  std::optional<TFormatSettings> lazy;
  auto settings = [&]() -> const TFormatSettings & {
    if (Fixed) return *Fixed;
    if (!lazy) lazy = GetFormatSettings();
    return *lazy;
  };
  QString out;
  out.reserve(Fmt.size() + 16);
  const int n = Fmt.size();
  size_t argIndex = 0;
  int i = 0;

  auto nextArg = [&]() -> const TFormatArg & {
    if (argIndex >= Args.size()) throw FormatError();
    return Args[argIndex++];
  };
  // A decimal number or "*" (the next argument, which must be an integer); -1 when absent.
  auto readNumber = [&]() -> qint64 {
    if (i < n && Fmt.at(i) == QLatin1Char('*')) {
      ++i;
      const TFormatArg &a = nextArg();
      if (!a.IsInteger()) throw FormatError();
      // The same bound as for written numbers: a width taken from data must
      // not ask for gigabytes of padding.
      if (a.Int() > 100000 || a.Int() < -100000) throw FormatError();
      return a.Int();
    }
    if (i >= n || !Fmt.at(i).isDigit() || Fmt.at(i).unicode() > '9') return -1;
    qint64 v = 0;
    while (i < n && Fmt.at(i).unicode() >= '0' && Fmt.at(i).unicode() <= '9') {
      v = v * 10 + (Fmt.at(i).unicode() - '0');
      if (v > 100000) throw FormatError();
      ++i;
    }
    return v;
  };

  while (i < n) {
    const QChar c = Fmt.at(i);
    if (c != QLatin1Char('%')) {
      const int next = Fmt.indexOf(QLatin1Char('%'), i);
      const int end = next < 0 ? n : next;
      out += QStringView(Fmt).mid(i, end - i);
      i = end;
      continue;
    }
    ++i;
    if (i >= n) throw FormatError();
    if (Fmt.at(i) == QLatin1Char('%')) {
      out += QLatin1Char('%');
      ++i;
      continue;
    }
    qint64 num = readNumber();
    if (i < n && Fmt.at(i) == QLatin1Char(':')) {
      if (num < 0) throw FormatError();
      argIndex = static_cast<size_t>(num);
      ++i;
      num = -1;
    }
    bool left = false;
    if (num < 0 && i < n && Fmt.at(i) == QLatin1Char('-')) {
      left = true;
      ++i;
    }
    qint64 width = num >= 0 ? num : readNumber();
    if (width < 0) {
      // A negative "*" width left-justifies, like printf.
      if (width != -1) left = true;
      width = width == -1 ? 0 : -width;
    }
    qint64 precision = -1;
    if (i < n && Fmt.at(i) == QLatin1Char('.')) {
      ++i;
      precision = readNumber();
      if (precision < 0) precision = 0;
    }
    if (i >= n) throw FormatError();
    const QChar type = Fmt.at(i++);
    const TFormatArg &a = nextArg();
    QString text;
    switch (type.toLower().unicode()) {
      case 'd': {
        if (!a.IsInteger()) throw FormatError();
        QString digits;
        bool neg = false;
        if (a.Kind() == TFormatArg::fkUInt64) {
          digits = QString::number(static_cast<quint64>(a.Int()));
        } else {
          neg = a.Int() < 0;
          digits = QString::number(static_cast<quint64>(neg ? -(a.Int() + 1) : a.Int()) + (neg ? 1u : 0u));
        }
        if (precision > digits.size()) digits.prepend(QString(int(precision - digits.size()), QLatin1Char('0')));
        text = neg ? QLatin1Char('-') + digits : digits;
        break;
      }
      case 'u':
      case 'x': {
        if (!a.IsInteger()) throw FormatError();
        quint64 v = static_cast<quint64>(a.Int());
        if (a.Kind() == TFormatArg::fkInt32 || a.Kind() == TFormatArg::fkUInt32) v &= 0xFFFFFFFFull;
        if (type.toLower() == QLatin1Char('u')) {
          text = QString::number(v);
        } else {
          text = QString::number(v, 16);
          if (type == QLatin1Char('X')) text = text.toUpper();
        }
        if (precision > text.size()) text.prepend(QString(int(precision - text.size()), QLatin1Char('0')));
        break;
      }
      case 'e':
      case 'f':
      case 'g':
      case 'n':
      case 'm': {
        double v;
        if (a.Kind() == TFormatArg::fkDouble)
          v = a.Double();
        else if (a.Kind() == TFormatArg::fkUInt64)
          v = static_cast<double>(static_cast<quint64>(a.Int()));
        else if (a.Kind() == TFormatArg::fkUInt32 || a.Kind() == TFormatArg::fkInt32 || a.Kind() == TFormatArg::fkInt64)
          v = static_cast<double>(a.Int());
        else
          throw FormatError();
        const char t = static_cast<char>(type.toLower().unicode());
        const TFormatSettings &fs = settings();
        if (!std::isfinite(v)) {
          text = specialValue(v);
        } else if (t == 'e') {
          text = formatExponent(v, precision < 0 ? 15 : int(precision), fs);
        } else if (t == 'g') {
          text = formatGeneral(v, precision < 0 ? 15 : int(precision), fs);
        } else if (t == 'm') {
          text = formatCurrency(v, precision < 0 ? fs.CurrencyDecimals : int(precision), fs);
        } else if (std::fabs(v) >= 1e18) {
          // Beyond 18 integer digits the platform switches to scientific notation.
          text = formatGeneral(v, 15, fs);
        } else {
          const int decimals = precision < 0 ? 2 : int(qMin<qint64>(precision, 18));
          text = localizeFixed(dropNegativeZero(fixedC(v, decimals)), fs, t == 'n');
        }
        break;
      }
      case 's': {
        if (a.Kind() != TFormatArg::fkString && a.Kind() != TFormatArg::fkChar) throw FormatError();
        text = a.Str();
        if (precision >= 0 && precision < text.size()) text.truncate(int(precision));
        break;
      }
      default:
        throw FormatError();
    }
    if (width > text.size()) {
      const QString pad(int(width - text.size()), QLatin1Char(' '));
      text = left ? text + pad : pad + text;
    }
    out += text;
  }
  return out;
}

}  // namespace

QString FormatChecked(const QString &Fmt, const TFormatArgs &Args, const TFormatSettings &Settings,
                      bool &Ok) {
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

QString FormatCount(const QString &AZero, const QString &AOne, const QString &AFormat, int ACount,
                    bool AGroup) {
  if (ACount == 1) return AOne;
  if (ACount == 0 && !AZero.isEmpty()) return AZero;
  if (AGroup && ACount > 9999) {
    QString fmt = AFormat;
    fmt.replace(QLatin1String("%u"), QLatin1String("%.0n"));
    return SafeFormat(fmt, TFormatArgs{static_cast<double>(ACount)});
  }
  return SafeFormat(AFormat, TFormatArgs{ACount});
}
