#pragma once
// Placeholders in "%" characters that stand for dates, times, counters, names
// and well-known folders in paths, task names, log names and mail texts, and the
// suite's locale-dependent date and time formats.
//
// Placeholders match in any case and every occurrence is replaced. Expansion is
// one pass from left to right: a replacement value is never scanned again, so a
// user or folder name holding "%" cannot pull in further placeholders.
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <cstdint>

// The placeholder tables, in the order the picker offers them.
const QStringList &DatePlaceholders();         // "%date%" .. "%computer%"
const QStringList &TimePlaceholders();         // time and counters: "%time%" .. "%mode%"
const QStringList &FolderPlaceholders();       // "%perspath%" .. "%computer%"
const QStringList &EnvFolderPlaceholders();    // "%appdata%" .. "%userprofile%"
const QStringList &MailPlaceholders();         // "%taskname%" .. "%computer%"
const QStringList &DevicePathPlaceholders();   // "%device%", then "%date%" .. "%year%"
const QStringList &TaskPlaceholders();         // "%taskname%" .. "%status%"
const QStringList &TaskLogPlaceholders();      // "%date%" .. "%volume%"

// The suite's date and time formats, in QDateTime::toString syntax (the picker
// formats are also the display formats of QDateTimeEdit). Set by InitLocaleFormats.
extern QString SuiteDateFormat;       // "yyyy-MM-dd"
extern QString SuiteTimeFormat;       // "hh:mm:ss"
extern QString SuiteShortTimeFormat;  // "hh:mm"
extern QString PickerDateFormat;      // "yyyy-MM-dd"
extern QString PickerTimeFormat;      // "HH:mm"

// Sets the formats above and SuiteFormatSettings (BuConsts.h) for a locale
// identifier (LangUtils.h); 0 stands for the user's own locale.
void InitLocaleFormats(uint32_t Lcid);
// The same for a given locale.
void InitLocaleFormats(const QLocale &Locale);

// Suffix patterns of dated file names (QDateTime::toString syntax) and the
// wildcard masks that find them.
struct TFileDateFormat {
  const char *Pattern;
  const char *Mask;
};
extern const TFileDateFormat FileDateFormats[3];
// The current choice (initially FileDateFormats[0]).
extern QString FileDatePattern;
extern QString FileDateMask;
struct TBvSecCopySettings;
// Makes format 1 or 2 the current one and stores Index in Settings.FileDateFormat;
// any other index changes nothing.
void SetFileDateFormat(TBvSecCopySettings &Settings, int Index);

// Expands the date, counter and time placeholders with day and month names of
// AFormatSettings. ACount > 0 enables the counters ("%d#7%": day of the year in
// a cycle of 7; "v" counts ACount). All values come from one instant: At, or
// the suite's clock (Clock.h).
QString ExpandNamePlaceholdersFmt(const QString &S, const QLocale &AFormatSettings, int ACount);
QString ExpandNamePlaceholdersFmt(const QString &S, const QLocale &AFormatSettings, int ACount,
                                  const QDateTime &At);
// The same with the process's locale.
QString ExpandNamePlaceholders(const QString &S, int ACount);

// Expands the folder and environment-folder placeholders.
QString ExpandFolderPlaceholders(const QString &S);

// The leading folders of Path before its first component that holds "%", with
// trailing "/"; Path unchanged when it holds no "%".
QString CutPlaceholderPath(const QString &Path);

// S without any ".".
QString RemoveDots(const QString &S);

// Year of the ISO week and the week, "2025-01" for 31 December 2024.
QString YearAndWeekText(const QDate &Date);
// Week of the month by the ISO rule applied to months: weeks start on Monday and
// belong to the month that holds their Thursday (1 March 2024 gives 5).
int WeekOfMonth(const QDate &Date);
