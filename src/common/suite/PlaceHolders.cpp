#include "PlaceHolders.h"

#include "BuConsts.h"
#include "Clock.h"
#include "LangUtils.h"
#include "PathUtils.h"
#include "StringUtils.h"
#include "platform/WinApiUtils.h"
#include "platform/WinShell.h"

#include <QDir>

#include <functional>
#include <optional>
#include <set>

QString SuiteDateFormat = QStringLiteral("yyyy-MM-dd");
QString SuiteTimeFormat = QStringLiteral("hh:mm:ss");
QString SuiteShortTimeFormat = QStringLiteral("hh:mm");
QString PickerDateFormat = QStringLiteral("yyyy-MM-dd");
QString PickerTimeFormat = QStringLiteral("HH:mm");

const TFileDateFormat FileDateFormats[3] = {
    // Split literals: "??-" would be a trigraph.
    {"yyyy-MM-dd-hh-mm", "????" "-" "??" "-" "??" "-" "??" "-" "??"},
    {"yyyy-MM-dd_hh-mm", "????" "-" "??" "-" "??" "_" "??" "-" "??"},
    {"yyyyMMdd_hhmm", "????????_????"},
};
QString FileDatePattern = QString::fromLatin1(FileDateFormats[0].Pattern);
QString FileDateMask = QString::fromLatin1(FileDateFormats[0].Mask);

void SetFileDateFormat(TBvSecCopySettings &Settings, int Index) {
  // Index 0 is only the initial choice; it cannot be chosen again.
  if (Index != 1 && Index != 2) return;
  Settings.FileDateFormat = Index;
  FileDatePattern = QString::fromLatin1(FileDateFormats[Index].Pattern);
  FileDateMask = QString::fromLatin1(FileDateFormats[Index].Mask);
}

const QStringList &DatePlaceholders() {
  static const QStringList t = {
      QStringLiteral("%date%"), QStringLiteral("%yaw%"),  QStringLiteral("%dow%"),   QStringLiteral("%ldow%"),
      QStringLiteral("%dnw%"),  QStringLiteral("%day%"),  QStringLiteral("%week%"),  QStringLiteral("%dom%"),
      QStringLiteral("%wom%"),  QStringLiteral("%month%"), QStringLiteral("%lmonth%"), QStringLiteral("%year%"),
      QStringLiteral("%user%"), QStringLiteral("%computer%")};
  return t;
}

const QStringList &TimePlaceholders() {
  static const QStringList t = {
      QStringLiteral("%time%"),     QStringLiteral("%hour%"),         QStringLiteral("%minute%"),
      QStringLiteral("%d#?%"),      QStringLiteral("%w#?%"),          QStringLiteral("%m#?%"),
      QStringLiteral("%y#?%"),      QStringLiteral("%v#?%"),          QStringLiteral("%username%"),
      QStringLiteral("%computername%"), QStringLiteral("%volume%"),   QStringLiteral("%mode%")};
  return t;
}

const QStringList &FolderPlaceholders() {
  static const QStringList t = {
      QStringLiteral("%perspath%"),  QStringLiteral("%apppath%"),      QStringLiteral("%profile%"),
      QStringLiteral("%desktop%"),   QStringLiteral("%favorites%"),    QStringLiteral("%progfiles%"),
      QStringLiteral("%progpath%"),  QStringLiteral("%username%"),     QStringLiteral("%computername%"),
      QStringLiteral("%user%"),      QStringLiteral("%computer%")};
  return t;
}

const QStringList &EnvFolderPlaceholders() {
  static const QStringList t = {
      QStringLiteral("%appdata%"),          QStringLiteral("%localappdata%"),
      QStringLiteral("%allusersprofile%"),  QStringLiteral("%public%"),
      QStringLiteral("%programfiles%"),     QStringLiteral("%commonprogramfiles%"),
      QStringLiteral("%programfiles(x86)%"), QStringLiteral("%commonprogramfiles(x86)%"),
      QStringLiteral("%programdata%"),      QStringLiteral("%userprofile%")};
  return t;
}

const QStringList &MailPlaceholders() {
  static const QStringList t = {
      QStringLiteral("%taskname%"), QStringLiteral("%username%"), QStringLiteral("%computername%"),
      QStringLiteral("%start%"),    QStringLiteral("%end%"),      QStringLiteral("%duration%"),
      QStringLiteral("%status%"),   QStringLiteral("%computer%")};
  return t;
}

const QStringList &DevicePathPlaceholders() {
  static const QStringList t = QStringList{QStringLiteral("%device%")} + DatePlaceholders().mid(0, 12);
  return t;
}

const QStringList &TaskPlaceholders() {
  static const QStringList t = {
      QStringLiteral("%taskname%"), QStringLiteral("%dest%"),     QStringLiteral("%zipname%"),
      QStringLiteral("%sysdir%"),   QStringLiteral("%taskdir%"),  QStringLiteral("%progpath%"),
      QStringLiteral("%username%"), QStringLiteral("%password%"), QStringLiteral("%logfile%"),
      QStringLiteral("%status%")};
  return t;
}

const QStringList &TaskLogPlaceholders() {
  static const QStringList t = {
      QStringLiteral("%date%"),     QStringLiteral("%time%"),         QStringLiteral("%yaw%"),
      QStringLiteral("%yam%"),      QStringLiteral("%year%"),         QStringLiteral("%username%"),
      QStringLiteral("%computername%"), QStringLiteral("%dest%"),     QStringLiteral("%drive%"),
      QStringLiteral("%volume%")};
  return t;
}

namespace {

QString zeroFilled(int value, int width) { return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0')); }

// One pass over S: at every "%", the first entry of Tokens that matches there
// (any case) is replaced by Value(index), or left as it is when Value gives no
// value; Other may handle what no entry matches (returns the length it
// consumed, 0 for nothing).
using TValue = std::function<std::optional<QString>(int)>;
using TOther = std::function<int(const QString &, int, QString &)>;

QString expandTokens(const QString &S, const QStringList &Tokens, const TValue &Value,
                     const TOther &Other = {}) {
  if (!S.contains(QLatin1Char('%'))) return S;
  QString out;
  out.reserve(S.size() + 32);
  int i = 0;
  while (i < S.size()) {
    const int p = S.indexOf(QLatin1Char('%'), i);
    if (p < 0) {
      out += QStringView(S).mid(i);
      break;
    }
    out += QStringView(S).mid(i, p - i);
    int used = 0;
    for (int k = 0; k < Tokens.size() && !used; ++k) {
      const QString &t = Tokens.at(k);
      if (QStringView(S).mid(p, t.size()).compare(t, Qt::CaseInsensitive) == 0) {
        const std::optional<QString> v = Value(k);
        if (!v) break;
        out += *v;
        used = t.size();
      }
    }
    if (!used && Other) used = Other(S, p, out);
    if (used) {
      i = p + used;
    } else {
      out += QLatin1Char('%');
      i = p + 1;
    }
  }
  return out;
}

}  // namespace

QString RemoveDots(const QString &S) {
  QString r = S;
  r.remove(QLatin1Char('.'));
  return r;
}

QString YearAndWeekText(const QDate &Date) {
  // The year the ISO week belongs to: 31 Dec 2024 lies in week 1 of 2025 and
  // 1 Jan 2021 in week 53 of 2020. Mixing the calendar year with the ISO week
  // gives 2024-01 for the last day of 2024, the name of early January 2024.
  int weekYear = 0;
  const int week = Date.weekNumber(&weekYear);
  return zeroFilled(weekYear, 4) + QLatin1Char('-') + zeroFilled(week, 2);
}

int WeekOfMonth(const QDate &Date) {
  const QDate thursday = Date.addDays(4 - Date.dayOfWeek());
  return (thursday.day() - 1) / 7 + 1;
}

QString ExpandNamePlaceholdersFmt(const QString &S, const QLocale &AFormatSettings, int ACount,
                                  const QDateTime &At) {
  if (!S.contains(QLatin1Char('%'))) return S;
  const QDate d = At.date();
  const QTime t = At.time();
  const QStringList &date = DatePlaceholders();
  const QStringList &time = TimePlaceholders();
  const QStringList tokens = date + time;
  const int nDate = date.size();

  const auto value = [&](int k) -> std::optional<QString> {
    if (k < nDate) {
      switch (k) {
        case 0: return d.toString(QStringLiteral("yyyy-MM-dd"));
        case 1: return YearAndWeekText(d);
        // Names stand alone in a file name: the nominative form, not the one a
        // name takes inside a date (Polish "marca", Finnish "tiistaina").
        case 2: return RemoveDots(AFormatSettings.standaloneDayName(d.dayOfWeek(), QLocale::ShortFormat));
        case 3: return RemoveDots(AFormatSettings.standaloneDayName(d.dayOfWeek(), QLocale::LongFormat));
        case 4: return QString::number(d.dayOfWeek());
        case 5: return zeroFilled(d.dayOfYear(), 3);
        case 6: return zeroFilled(d.weekNumber(), 2);
        case 7: return zeroFilled(d.day(), 2);
        case 8: return QString::number(WeekOfMonth(d));
        case 9: return zeroFilled(d.month(), 2);
        case 10: return RemoveDots(AFormatSettings.standaloneMonthName(d.month(), QLocale::LongFormat));
        case 11: return zeroFilled(d.year(), 4);
        case 12: return GetLoginName();
        case 13: return GetComputerName();
      }
      return QString();
    }
    switch (k - nDate) {
      case 0: return t.toString(QStringLiteral("hhmmss"));
      case 1: return zeroFilled(t.hour(), 2);
      case 2: return zeroFilled(t.minute(), 2);
      case 8: return GetLoginName();
      case 9: return GetComputerName();
    }
    // "%volume%", "%mode%" and the counter templates with "?" are not known here.
    return QString();
  };

  // Counters "%d#7%" .. "%v#3%": the value cycles 1..n. The templates with "?"
  // are in the token list and vanish; any other counter is handled here.
  const auto counter = [&](const QString &s, int p, QString &out) -> int {
    if (ACount <= 0 || p + 3 > s.size() || s.at(p + 2) != QLatin1Char('#')) return 0;
    int x = 0;
    switch (s.at(p + 1).toLower().unicode()) {
      case 'd': x = d.dayOfYear(); break;
      case 'w': x = d.weekNumber(); break;
      case 'm': x = d.month(); break;
      case 'y': x = d.year(); break;
      case 'v': x = ACount; break;
      default: return 0;
    }
    const int close = s.indexOf(QLatin1Char('%'), p + 3);
    if (close < 0) return 0;  // no closing "%": stays as written
    int n = 0;
    const bool ok = TryStrToInt(s.mid(p + 3, close - p - 3), n);
    // A cycle needs a length of at least 1; anything else gives an empty value.
    if (ok && n > 0) out += zeroFilled((x - 1) % n + 1, n < 10 ? 1 : n < 100 ? 2 : 3);
    return close - p + 1;
  };

  return expandTokens(S, tokens, value, counter);
}

QString ExpandNamePlaceholdersFmt(const QString &S, const QLocale &AFormatSettings, int ACount) {
  return ExpandNamePlaceholdersFmt(S, AFormatSettings, ACount, Clock::Now());
}

QString ExpandNamePlaceholders(const QString &S, int ACount) {
  return ExpandNamePlaceholdersFmt(S, QLocale(), ACount);
}

QString ExpandFolderPlaceholders(const QString &S) {
  if (S.isEmpty()) return S;
  const QStringList &folders = FolderPlaceholders();
  const QStringList tokens = folders + EnvFolderPlaceholders();
  const auto value = [&](int k) -> std::optional<QString> {
    if (k < folders.size()) {
      switch (k) {
        case 0: return GetDocumentsFolder();
        case 1: return GetAppDataFolder();
        case 2: return GetUserProfileFolder();
        case 3: return GetDesktopFolder();
        case 4: return GetSpecialFolder(6);  // favourites: none on Linux
        case 5: return GetProgramFilesFolder(0);
        case 6: return RemoveTrailingDelimiter(PrgPath);
        case 7: return GetLoginName();
        case 8: return GetComputerName();
      }
      return QString();  // "%user%", "%computer%"
    }
    switch (k - folders.size()) {
      case 0: return GetAppDataFolder();
      case 1: return GetSpecialFolder(sfLocalAppData);
      case 2: return GetAllUsersProfile();
      case 3: return GetPublicDir();
      case 4: return GetProgramFilesFolder(4);
      case 5: return GetProgramFilesFolder(5);
      case 6: return GetProgramFilesFolder(2);
      case 7: return GetProgramFilesFolder(3);
      case 8: return GetAllUsersProfile();
      case 9: return GetUserProfileFolder();
    }
    return QString();
  };
  // A folder the system does not have leaves its placeholder in place: an
  // empty value would turn "%favorites%/x" into "/x", a folder at the root.
  const std::set<int> names = {7, 8, 9, 10};
  return expandTokens(S, tokens, [&](int k) -> std::optional<QString> {
    std::optional<QString> v = value(k);
    if (v && v->isEmpty() && !names.count(k)) return std::nullopt;
    return v;
  });
}

QString CutPlaceholderPath(const QString &Path) {
  if (!Path.contains(QLatin1Char('%'))) return Path;
  QString result;
  for (const QString &part : Path.split(QLatin1Char('/'))) {
    if (part.contains(QLatin1Char('%'))) break;
    result += part + QLatin1Char('/');
  }
  return result;
}

void InitLocaleFormats(const QLocale &Locale) {
  // Whether the locale shows hours in 12-hour form, and its order of day, month and year.
  bool twelveHour = false;
  int dateOrder = 2;  // year-month-day
  if (Locale.language() != QLocale::C) {
    const QString tf = Locale.timeFormat(QLocale::ShortFormat);
    bool quoted = false;
    for (const QChar c : tf) {
      if (c == QLatin1Char('\'')) quoted = !quoted;
      else if (!quoted && (c == QLatin1Char('a') || c == QLatin1Char('A'))) twelveHour = true;
    }
    const QString df = Locale.dateFormat(QLocale::ShortFormat);
    quoted = false;
    for (const QChar c : df) {
      if (c == QLatin1Char('\'')) {
        quoted = !quoted;
      } else if (!quoted && (c == QLatin1Char('M') || c == QLatin1Char('d') || c == QLatin1Char('y'))) {
        dateOrder = c == QLatin1Char('M') ? 0 : c == QLatin1Char('d') ? 1 : 2;
        break;
      }
    }
  }
  SuiteShortTimeFormat = twelveHour ? QStringLiteral("hh:mm ap") : QStringLiteral("hh:mm");
  SuiteTimeFormat = twelveHour ? QStringLiteral("hh:mm:ss ap") : QStringLiteral("hh:mm:ss");
  PickerTimeFormat = QStringLiteral("HH:mm");
  PickerDateFormat = dateOrder == 0   ? QStringLiteral("MM/dd/yyyy")
                     : dateOrder == 1 ? QStringLiteral("dd.MM.yyyy")
                                      : QStringLiteral("yyyy-MM-dd");
  SuiteDateFormat = PickerDateFormat;
  SuiteFormatSettings = Locale;
}

void InitLocaleFormats(uint32_t Lcid) {
  const QString name = LcidToLangCode(Lcid);
  InitLocaleFormats(name.isEmpty() ? QLocale::system() : QLocale(name));
}
