#include "StringUtils.h"

#include "GnuGetText.h"

#include <QLocale>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>

// ---------------------------------------------------------------------------
// Command-line options

TProgramArg ClassifyArgument(const QString &Arg) {
  TProgramArg r;
  if (Arg.isEmpty()) return r;
  const QChar first = Arg.at(0);
  if (first == QLatin1Char('-')) {
    r.Kind = TArgKind::akOption;
    // GNU-style "--name" is the same option as "-name".
    r.Text = Arg.startsWith(QLatin1String("--")) ? Arg.mid(2) : Arg.mid(1);
    return r;
  }
  if (first == QLatin1Char('/')) {
    const int colon = Arg.indexOf(QLatin1Char(':'));
    const QString head = colon < 0 ? Arg : Arg.left(colon);
    if (head.indexOf(QLatin1Char('/'), 1) < 0) {
      r.Kind = TArgKind::akOption;
      r.Text = Arg.mid(1);
      return r;
    }
  }
  r.Kind = TArgKind::akPositional;
  r.Text = Arg;
  return r;
}

bool IsOptionArgument(const QString &Arg, QString *Word) {
  const TProgramArg a = ClassifyArgument(Arg);
  if (a.Kind != TArgKind::akOption) return false;
  if (Word) *Word = a.Text;
  return true;
}

bool MatchesOption(const QString &Text, const QString &Option) {
  // An empty word would otherwise match the first option tested.
  if (Text.isEmpty()) return false;
  // Locale-aware lower case first; the plain Unicode one as well, so that a
  // Turkish locale still knows "/INI" as "ini".
  for (const QString &lower : {QLocale().toLower(Text), Text.toLower()})
    if (lower.size() <= Option.size() && QStringView(Option).left(lower.size()) == lower) return true;
  return false;
}

bool ReadOptionValue(QString &S, const QString &Option) {
  const int colon = S.indexOf(QLatin1Char(':'));
  if (colon < 0) return false;
  if (!MatchesOption(S.left(colon), Option)) return false;
  S.remove(0, colon + 1);
  return true;
}

// ---------------------------------------------------------------------------
// Trimming

namespace {
inline bool isCtl(QChar c) { return c.unicode() <= 0x20; }
}  // namespace

QString TrimCtl(const QString &S) {
  int b = 0, e = S.size();
  while (b < e && isCtl(S.at(b))) ++b;
  while (e > b && isCtl(S.at(e - 1))) --e;
  return (b == 0 && e == S.size()) ? S : S.mid(b, e - b);
}

QString TrimCtlLeft(const QString &S) {
  int b = 0;
  while (b < S.size() && isCtl(S.at(b))) ++b;
  return b == 0 ? S : S.mid(b);
}

QString TrimCtlRight(const QString &S) {
  int e = S.size();
  while (e > 0 && isCtl(S.at(e - 1))) --e;
  return e == S.size() ? S : S.left(e);
}

// ---------------------------------------------------------------------------
// Reading items off a list

QString ReadNextItem(QString &S, QChar Delimiter) {
  const int p = S.indexOf(Delimiter);
  QString r;
  if (p < 0) {
    r = S;
    S.clear();
  } else {
    r = S.left(p);
    S.remove(0, p + 1);
  }
  return r;
}

QString GetFirstItem(const QString &S, QChar Delimiter) {
  const int p = S.indexOf(Delimiter);
  return p < 0 ? S : S.left(p);
}

namespace {
// Removes the surrounding quotes of a quoted item and undoubles inner quotes;
// text after the closing quote is dropped. An item without closing quote is
// returned as it stands.
QString dequoteItem(const QString &Item, QChar Quote) {
  QString out;
  out.reserve(Item.size());
  int i = 1;
  while (i < Item.size()) {
    const QChar c = Item.at(i);
    if (c == Quote) {
      if (i + 1 < Item.size() && Item.at(i + 1) == Quote) {
        out += Quote;
        i += 2;
        continue;
      }
      return out;  // closing quote
    }
    out += c;
    ++i;
  }
  return Item;
}
}  // namespace

QString ReadNextQuotedItem(QString &S, QChar Delimiter, QChar Quote) {
  S = TrimCtlLeft(S);
  if (S.isEmpty()) return QString();
  QString result;
  int k;
  if (S.at(0) == Quote) {
    bool inside = true;
    int i = 1;
    for (; i < S.size(); ++i) {
      const QChar c = S.at(i);
      if (c == Quote)
        inside = !inside;
      else if (c == Delimiter && !inside)
        break;
    }
    k = i;
    if (k >= 3) result = dequoteItem(TrimCtlRight(S.left(k)), Quote);
  } else {
    k = S.indexOf(Delimiter);
    if (k < 0) k = S.size();
    result = S.left(k);
  }
  if (k < S.size())
    S.remove(0, k + 1);
  else
    S.clear();
  return result;
}

QString ListToLines(QString S, QChar Delimiter, QChar Quote, int &Count) {
  QString result = ReadNextQuotedItem(S, Delimiter, Quote);
  Count = result.isEmpty() ? 0 : 1;
  while (!S.isEmpty()) {
    result += QLatin1String("\r\n") + ReadNextQuotedItem(S, Delimiter, Quote);
    ++Count;
  }
  return result;
}

QString ExtractQuoted(const QString &S, QChar Quote, int &Position) {
  const int from = qMax(Position, 1) - 1;
  if (from >= S.size()) return QString();
  const int a = S.indexOf(Quote, from);
  if (a < 0) return QString();
  const int b = S.indexOf(Quote, a + 1);
  if (b < 0) return QString();
  Position = b + 2;  // 1-based position after the second quote
  return S.mid(a, b - a + 1);
}

namespace {
qint64 readNextIntImpl(QString &S, const std::function<bool(QChar)> &isDelim, qint64 Default,
                       bool *Error) {
  S = TrimCtlLeft(S);
  if (S.isEmpty()) return Default;
  int p = 0;
  while (p < S.size() && !isDelim(S.at(p))) ++p;
  const QString item = S.left(p);
  if (p < S.size())
    S.remove(0, p + 1);
  else
    S.clear();
  qint64 v;
  if (TryStrToInt64(item, v)) return v;
  if (Error) *Error = true;
  return Default;
}
}  // namespace

qint64 ReadNextInt(QString &S, QChar Delimiter, qint64 Default) {
  return readNextIntImpl(S, [Delimiter](QChar c) { return c == Delimiter; }, Default, nullptr);
}

qint64 ReadNextInt(QString &S, QChar Delimiter, qint64 Default, bool &Error) {
  return readNextIntImpl(S, [Delimiter](QChar c) { return c == Delimiter; }, Default, &Error);
}

qint64 ReadNextInt(QString &S, const QString &Delimiters, qint64 Default, bool &Error) {
  bool set[256] = {};
  for (QChar c : Delimiters)
    if (c.unicode() < 256) set[c.unicode()] = true;
  return readNextIntImpl(
      S, [&set](QChar c) { return c.unicode() < 256 && set[c.unicode()]; }, Default, &Error);
}

// ---------------------------------------------------------------------------
// Quoting and comma text

QString QuotedStr(const QString &S, QChar Quote) {
  QString r;
  r.reserve(S.size() + 2);
  r += Quote;
  for (QChar c : S) {
    if (c == Quote) r += Quote;
    r += c;
  }
  r += Quote;
  return r;
}

QString QuoteIfNeeded(const QString &S, const QString &Chars) {
  if (S.isEmpty()) return QString();
  bool need = Chars.isEmpty();
  for (int i = 0; !need && i < Chars.size(); ++i) need = S.contains(Chars.at(i));
  return need ? QuotedStr(S, QLatin1Char('"')) : S;
}

QStringList CommaTextToList(const QString &Text, QChar Delimiter, QChar Quote, bool StrictDelimiter) {
  QStringList list;
  const int n = Text.size();
  int p = 0;
  auto skipBlanks = [&]() {
    if (!StrictDelimiter)
      while (p < n && isCtl(Text.at(p))) ++p;
  };
  skipBlanks();
  while (p < n) {
    QString item;
    if (Text.at(p) == Quote) {
      ++p;
      while (p < n) {
        if (Text.at(p) == Quote) {
          if (p + 1 < n && Text.at(p + 1) == Quote) {
            item += Quote;
            p += 2;
            continue;
          }
          ++p;  // closing quote
          break;
        }
        item += Text.at(p++);
      }
    } else {
      const int start = p;
      while (p < n && Text.at(p) != Delimiter && (StrictDelimiter || !isCtl(Text.at(p)))) ++p;
      item = Text.mid(start, p - start);
    }
    list.append(item);
    skipBlanks();
    if (p < n && Text.at(p) == Delimiter) {
      if (p + 1 == n) list.append(QString());
      ++p;
      skipBlanks();
    }
  }
  return list;
}

QString ListToCommaText(const QStringList &List, QChar Delimiter, QChar Quote, bool StrictDelimiter) {
  if (List.size() == 1 && List.at(0).isEmpty()) return QString(2, Quote);
  QString r;
  for (int i = 0; i < List.size(); ++i) {
    const QString &s = List.at(i);
    bool quote = false;
    for (QChar c : s) {
      if (c == Quote || c == Delimiter || (!StrictDelimiter && isCtl(c))) {
        quote = true;
        break;
      }
    }
    if (i > 0) r += Delimiter;
    r += quote ? QuotedStr(s, Quote) : s;
  }
  return r;
}

QString NormalizeCommaList(const QString &S) {
  QStringList items = CommaTextToList(S);
  items.removeAll(QString());
  std::stable_sort(items.begin(), items.end(),
                   [](const QString &a, const QString &b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
  // The first of equal items stays, as a sorted list that ignores duplicates keeps it.
  const auto last = std::unique(items.begin(), items.end(), [](const QString &a, const QString &b) {
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
  });
  items.erase(last, items.end());
  return ListToCommaText(items);
}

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

// ---------------------------------------------------------------------------
// Character edits

QString ChangeTextCase(const QString &S, TTextChange Mode) {
  switch (Mode) {
    case tcLower: return QLocale().toLower(S);
    case tcUpper: return QLocale().toUpper(S);
    default: return S;
  }
}

QString RemoveSpaces(const QString &S) {
  QString r = S;
  r.remove(QLatin1Char(' '));
  return r;
}

QString RepeatChar(QChar Ch, quint8 Count) { return QString(Count, Ch); }

bool IsEmptyStr(const QString &S) { return S.isEmpty(); }

QString ReplaceChar(const QString &S, QChar OldChar, QChar NewChar) {
  QString r = S;
  r.replace(OldChar, NewChar);
  return r;
}

QString RemoveLeadingChars(const QString &S, QChar Ch) {
  int b = 0;
  while (b < S.size() && S.at(b) == Ch) ++b;
  return S.mid(b);
}

QString RemoveTrailingChars(const QString &S, QChar Ch) {
  int e = S.size();
  while (e > 0 && S.at(e - 1) == Ch) --e;
  return S.left(e);
}

QString RemoveChars(const QString &S, const QString &Chars) {
  QString r;
  r.reserve(S.size());
  for (QChar c : S)
    if (!Chars.contains(c)) r += c;
  return r;
}

int PosText(const QString &SubStr, const QString &S) { return PosTextEx(SubStr, S, 1); }

int PosTextEx(const QString &SubStr, const QString &S, int Offset) {
  if (SubStr.isEmpty() || Offset < 1 || Offset > S.size()) return 0;
  return S.indexOf(SubStr, Offset - 1, Qt::CaseInsensitive) + 1;
}

// ---------------------------------------------------------------------------
// Integer parser

namespace {
// Parses into a 64-bit magnitude; Bits limits hexadecimal texts to the type's width.
bool parseInteger(const QString &S, int Bits, qint64 &Value) {
  int i = 0;
  const int n = S.size();
  while (i < n && S.at(i) == QLatin1Char(' ')) ++i;
  bool neg = false;
  if (i < n && (S.at(i) == QLatin1Char('-') || S.at(i) == QLatin1Char('+'))) {
    neg = S.at(i) == QLatin1Char('-');
    ++i;
  }
  bool hex = false;
  if (i < n && (S.at(i) == QLatin1Char('$') || S.at(i) == QLatin1Char('x') || S.at(i) == QLatin1Char('X'))) {
    hex = true;
    ++i;
  } else if (i + 1 < n && S.at(i) == QLatin1Char('0') &&
             (S.at(i + 1) == QLatin1Char('x') || S.at(i + 1) == QLatin1Char('X'))) {
    hex = true;
    i += 2;
  }
  if (i >= n) return false;
  quint64 v = 0;
  if (hex) {
    const quint64 limit = Bits == 64 ? std::numeric_limits<quint64>::max() : 0xFFFFFFFFull;
    for (; i < n; ++i) {
      const int d = QChar(S.at(i)).isDigit() && S.at(i).unicode() <= '9' ? S.at(i).unicode() - '0'
                    : (S.at(i).unicode() >= 'a' && S.at(i).unicode() <= 'f') ? S.at(i).unicode() - 'a' + 10
                    : (S.at(i).unicode() >= 'A' && S.at(i).unicode() <= 'F') ? S.at(i).unicode() - 'A' + 10
                                                                               : -1;
      if (d < 0) return false;
      if (v > (limit >> 4)) return false;
      v = (v << 4) | static_cast<quint64>(d);
    }
    if (Bits != 64) v = quint64(qint64(qint32(quint32(v))));
    // Negated in unsigned arithmetic: "-$8000000000000000" has no positive counterpart.
    Value = static_cast<qint64>(neg ? 0 - v : v);
    return true;
  }
  const quint64 limit = Bits == 64 ? quint64(std::numeric_limits<qint64>::max()) + (neg ? 1 : 0)
                                   : quint64(std::numeric_limits<qint32>::max()) + (neg ? 1 : 0);
  for (; i < n; ++i) {
    const ushort u = S.at(i).unicode();
    if (u < '0' || u > '9') return false;
    const quint64 d = u - '0';
    if (v > (limit - d) / 10) return false;
    v = v * 10 + d;
  }
  Value = neg ? static_cast<qint64>(0 - v) : static_cast<qint64>(v);
  return true;
}
}  // namespace

bool TryStrToInt64(const QString &S, qint64 &Value) { return parseInteger(S, 64, Value); }

bool TryStrToInt(const QString &S, int &Value) {
  qint64 v;
  if (!parseInteger(S, 32, v)) return false;
  Value = static_cast<int>(v);
  return true;
}

qint64 StrToInt64Def(const QString &S, qint64 Default) {
  qint64 v;
  return TryStrToInt64(S, v) ? v : Default;
}

int StrToIntDef(const QString &S, int Default) {
  int v;
  return TryStrToInt(S, v) ? v : Default;
}

// ---------------------------------------------------------------------------
// ANSI text

namespace {
// Characters of the bytes 80 to 9F; the five bytes without a character map to
// the control character of the same code.
const char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
}  // namespace

bool IsValidUtf8(const QByteArray &Data) {
  QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString s = dec.decode(Data);
  return !dec.hasError();
}

QString DecodeWindows1252(const QByteArray &Data) {
  QString r(Data.size(), Qt::Uninitialized);
  QChar *d = r.data();
  for (int i = 0; i < Data.size(); ++i) {
    const uchar b = static_cast<uchar>(Data.at(i));
    d[i] = (b >= 0x80 && b < 0xA0) ? QChar(kCp1252High[b - 0x80]) : QChar(b);
  }
  return r;
}

QByteArray EncodeWindows1252(const QString &Text, bool *Ok) {
  QByteArray r;
  r.reserve(Text.size());
  bool ok = true;
  for (QChar c : Text) {
    const char16_t u = c.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
      r += static_cast<char>(u);
      continue;
    }
    int found = -1;
    for (int k = 0; k < 32; ++k)
      if (kCp1252High[k] == u) {
        found = k;
        break;
      }
    if (found >= 0) {
      r += static_cast<char>(0x80 + found);
    } else {
      r += '?';
      ok = false;
    }
  }
  if (Ok) *Ok = ok;
  return r;
}

QString DecodeAnsiText(const QByteArray &Data, bool *WasUtf8) {
  QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString s = dec.decode(Data);
  const bool utf8 = !dec.hasError();
  if (WasUtf8) *WasUtf8 = utf8;
  return utf8 ? s : DecodeWindows1252(Data);
}
