/*
 * Turns the stored settings of a device backup into run options and back. Reading starts from
 * options the caller has already filled: some missing or unusable entries keep the caller's value,
 * others fall back to a fixed default. The filter and the time slot have readers of their own,
 * which ReadDeviceOptions calls last. Writing uses the same sections and keys, so a change to a
 * key or a text format has to be made on both sides.
 */
#include "DeviceOptions.h"

#include "IniFileUtils.h"
#include "StringUtils.h"
#include "TextFilter.h"

namespace {
// Renaming a key makes existing settings files read as if the entry were missing.
const QString KeyOverwrite = QStringLiteral("Overwrite");
const QString KeyArchBit = QStringLiteral("ArchBit");
const QString KeyCompress = QStringLiteral("Compress");
const QString KeyCompressAsZip = QStringLiteral("CompressAsZip");
const QString KeyNoCompTypes = QStringLiteral("NoCompTypes");
const QString KeyRegular = QStringLiteral("Regular");
const QString KeyFilterMode = QStringLiteral("FilterMode");
const QString KeyFilter = QStringLiteral("Filter");
const QString KeyTimeMode = QStringLiteral("TimeMode");
const QString KeyDays = QStringLiteral("Days");
const QString KeyDayTime = QStringLiteral("DayTime");
const QString KeyDateFrom = QStringLiteral("DateFrom");
const QString KeyDateTo = QStringLiteral("DateTo");

// The filter text "*.*" of older files stands for every name.
constexpr char OldMatchAll[] = "*.*";
constexpr int DefaultDays = 7;
constexpr TDateTime DefaultDayTime = 0.25;  // 06:00
constexpr int DefaultSpanMonths = 12;

void ReadFilter(const TMemIniFile &Ini, TTextFilter &Filter) {
  Filter.SetRegular(Ini.ReadBool(DeviceKey::FileFilter, KeyRegular, false));
  const int mode = Ini.ReadInteger(DeviceKey::FileFilter, KeyFilterMode, fmOff);
  // The range is checked before the cast, so a number outside the enum turns the filter off.
  Filter.SetMode(mode >= fmOff && mode <= fmExclude ? TFilterMode(mode) : fmOff);
  QString text = Ini.ReadString(DeviceKey::FileFilter, KeyFilter, Filter.MatchAll());
  if (text == QLatin1String(OldMatchAll)) text = Filter.MatchAll();
  try {
    Filter.SetFilter(text);
  } catch (const EFilterError &) {
    // The filter has fallen back to matching every name.
  }
  // A plain "*" switches the filter off whatever mode was stored, fmExclude included.
  if (!Filter.Regular() && Filter.Filter() == QLatin1String("*")) Filter.SetMode(fmOff);
}

// Period must come in filled, because an absent or empty entry leaves its field as it was.
void ReadTimeSlot(const TMemIniFile &Ini, TTimePeriod &Period, const QDate &Today) {
  const int days = Ini.ReadInteger(DeviceKey::TimeSlot, KeyDays, Period.Days);
  Period.Days = days >= MinTimeSlotDays && days <= MaxTimeSlotDays ? days : Period.Days;
  const int mode = Ini.ReadInteger(DeviceKey::TimeSlot, KeyTimeMode, Period.Mode);
  // Unlike the days, a mode out of range becomes tmAll and not the caller's mode.
  Period.Mode = mode >= tmAll && mode <= MaxDeviceTimeMode ? TTimeMode(mode) : tmAll;
  const QString dayTime = Ini.ReadString(DeviceKey::TimeSlot, KeyDayTime, QString());
  const QString from = Ini.ReadString(DeviceKey::TimeSlot, KeyDateFrom, QString());
  const QString to = Ini.ReadString(DeviceKey::TimeSlot, KeyDateTo, QString());
  // Each text is taken in turn; the first that cannot be read ends the reading.
  if (!dayTime.isEmpty() && !LocaleTextToTime(dayTime, Period.DayTime)) {
    // Days keeps what was read, but neither date is looked at any more: Dat1 and Dat2 stay the
    // caller's.
    Period.Mode = tmAll;
    return;
  }
  if (!from.isEmpty() && !LocaleTextToDate(from, Period.Dat1, Today)) {
    Period.Mode = tmAll;
    return;
  }
  if (!to.isEmpty() && !LocaleTextToDate(to, Period.Dat2, Today)) Period.Mode = tmAll;
}
}  // namespace

TTimePeriod DefaultTimePeriod(const QDate &Today) {
  TTimePeriod p;
  p.Mode = tmAll;
  p.TmRef = trModify;
  p.Days = DefaultDays;
  p.DayTime = DefaultDayTime;
  p.Dat2 = DateTimeOfDate(Today);
  // QDate keeps to the end of a shorter month: 29 February 2024 gives 28 February 2023.
  p.Dat1 = DateTimeOfDate(Today.addMonths(-DefaultSpanMonths));
  return p;
}

// Items are trimmed before their leading dots go, so " .gz", "..zip" and "#" add "gz" and "zip"
// only. An item of nothing but dots is dropped.
QString NormalizeTypeList(const QString &CommaList) {
  TMatchList list(Qt::CaseInsensitive);
  for (QString item : CommaTextToList(CommaList)) {
    item = item.trimmed();
    while (item.startsWith(QLatin1Char('.'))) item.remove(0, 1);
    // "#" alone stands for the empty list; as an entry it would read back as that.
    if (!item.isEmpty() && item != QLatin1String(EmptyTypeList)) list.Add(item);
  }
  return list.CommaText();
}

void ReadDeviceOptions(const TMemIniFile &Ini, TDeviceRunOptions &Options, const QDate &Today) {
  const int overwrite = Ini.ReadInteger(DeviceKey::Config, KeyOverwrite, owOlder);
  // Anything else would copy only new files, which no rule of the window shows.
  Options.Overwrite = overwrite >= owOlder && overwrite <= owNone ? overwrite : owOlder;
  Options.ArchiveBit = Ini.ReadBool(DeviceKey::Config, KeyArchBit, false);
  Options.Compress = Ini.ReadBool(DeviceKey::Config, KeyCompress, false);
  // ZipCompress is never true without Compress after reading.
  Options.ZipCompress = Options.Compress && Ini.ReadBool(DeviceKey::Config, KeyCompressAsZip, false);
  // Three cases: the empty-list mark clears the list, a missing or blank entry keeps the caller's,
  // and other text replaces it.
  const QString types = Ini.ReadString(DeviceKey::Config, KeyNoCompTypes, QString()).trimmed();
  if (types == QLatin1String(EmptyTypeList))
    Options.NoCompTypes.clear();
  else if (!types.isEmpty())
    Options.NoCompTypes = NormalizeTypeList(types);
  ReadFilter(Ini, Options.Filter);
  ReadTimeSlot(Ini, Options.TimePeriod, Today);
}

void WriteDeviceOptions(TMemIniFile &Ini, const TDeviceRunOptions &Options) {
  // Enums are stored as their numbers, so renumbering one changes what existing files mean.
  Ini.WriteInteger(DeviceKey::Config, KeyOverwrite, Options.Overwrite);
  Ini.WriteBool(DeviceKey::Config, KeyArchBit, Options.ArchiveBit);
  Ini.WriteBool(DeviceKey::Config, KeyCompress, Options.Compress);
  Ini.WriteBool(DeviceKey::Config, KeyCompressAsZip, Options.Compress && Options.ZipCompress);
  // An empty list needs its mark, since an empty text would leave the caller's list standing at
  // the next read.
  Ini.WriteString(DeviceKey::Config, KeyNoCompTypes,
                  Options.NoCompTypes.isEmpty() ? QString::fromLatin1(EmptyTypeList) : Options.NoCompTypes);
  Ini.WriteBool(DeviceKey::FileFilter, KeyRegular, Options.Filter.Regular());
  Ini.WriteInteger(DeviceKey::FileFilter, KeyFilterMode, Options.Filter.Mode());
  Ini.WriteString(DeviceKey::FileFilter, KeyFilter, Options.Filter.Filter());
  const TTimePeriod &p = Options.TimePeriod;
  Ini.WriteInteger(DeviceKey::TimeSlot, KeyTimeMode, p.Mode);
  Ini.WriteInteger(DeviceKey::TimeSlot, KeyDays, p.Days);
  // These texts must stay readable to ReadTimeSlot: one it cannot parse sets the mode to tmAll.
  Ini.WriteString(DeviceKey::TimeSlot, KeyDayTime, TimeToLocaleText(p.DayTime));
  Ini.WriteString(DeviceKey::TimeSlot, KeyDateFrom, DateToLocaleText(p.Dat1));
  Ini.WriteString(DeviceKey::TimeSlot, KeyDateTo, DateToLocaleText(p.Dat2));
}
