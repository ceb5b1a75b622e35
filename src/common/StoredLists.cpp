/*
 * Moves short lists between memory and numbered ini keys, and keeps such lists in
 * most-recently-used order. The history functions only fill a TStoredListOptions and pass it to
 * ReadStoredList or WriteStoredList, where the substitutions, limits and key cleanup happen.
 * Loading and insertion share IndexOfText, so both treat entries differing only in case as the
 * same. AddToHistory changes the list in memory alone; a save call must follow to store it.
 */
#include "StoredLists.h"

#include <algorithm>
#include <limits>

namespace {

QString PrefixOf(const TStoredListOptions &Options) {
  return Options.Prefix.isEmpty() ? DefaultHistoryPrefix : Options.Prefix;
}

// The index of a key Prefix + decimal digits, or -1 for any other key.
qint64 NumberedKeyIndex(const QString &Key, const QString &Prefix) {
  // With the prefix "History", "history12" gives 12, while "History" alone and "HistoryDir" give
  // -1 and so are never taken for list entries.
  if (Key.size() <= Prefix.size() || !Key.startsWith(Prefix, Qt::CaseInsensitive)) return -1;
  const QStringView digits = QStringView(Key).mid(Prefix.size());
  for (QChar c : digits)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return -1;
  // Nine digits always fit an int; longer numbers are not parsed but count as the largest index,
  // which puts them beyond any list being written.
  if (digits.size() > 9) return std::numeric_limits<int>::max();
  return digits.toLongLong();
}

}  // namespace

int IndexOfText(const QStringList &Strings, const QString &S) {
  for (int i = 0; i < Strings.size(); ++i)
    if (Strings[i].compare(S, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

void ReadStoredList(const TMemIniFile &IniFile, const QString &Section, QStringList &Strings,
                    const TStoredListOptions &Options) {
  if (!IniFile.SectionExists(Section)) {
    if (!Options.KeepWhenNoSection) Strings.clear();
    return;
  }
  // From here on the section exists, so even one without matching keys empties the list, whatever
  // KeepWhenNoSection says.
  Strings.clear();
  const QString prefix = PrefixOf(Options);
  for (int i = 0; i < Options.MaxCount; ++i) {
    QString s = IniFile.ReadString(Section, prefix + QString::number(i), QString());
    if (s.isEmpty()) continue;
    if (Options.BlankMarker && s == QLatin1String("?")) s = QStringLiteral(" ");
    if (Options.QuoteEscape) s.replace(QLatin1Char('#'), QLatin1Char('"'));
    // Compared after the substitutions, in the form the caller sees. The lowest index wins: "Docs"
    // at 0 and "docs" at 4 leave only "Docs".
    if (IndexOfText(Strings, s) < 0) Strings.append(s);
  }
}

void WriteStoredList(TMemIniFile &IniFile, const QString &Section, const QStringList &Strings,
                     const TStoredListOptions &Options, bool Erase) {
  const QString prefix = PrefixOf(Options);
  // A negative MaxCount becomes 0, so nothing is written and the prefix's numbered keys are all
  // removed.
  const int count = std::max(0, std::min<int>(Options.MaxCount, Strings.size()));
  if (Erase) IniFile.EraseSection(Section);
  // Keys of an earlier, longer list would bring deleted entries back (also from
  // a second section of the same name that the erase brought to the front).
  const QStringList keys = IniFile.ReadSection(Section);
  // With three entries to write, keys numbered 3 and up go, while 0 to 2 are overwritten below.
  // Unrelated keys yield -1, which is below any count, and stay.
  for (const QString &key : keys)
    if (NumberedKeyIndex(key, prefix) >= count) IniFile.DeleteKey(Section, key);
  for (int i = 0; i < count; ++i) {
    QString s = Strings[i];
    if (Options.BlankMarker && s == QLatin1String(" ")) s = QStringLiteral("?");
    if (Options.QuoteEscape) s.replace(QLatin1Char('"'), QLatin1Char('#'));
    IniFile.WriteString(Section, prefix + QString::number(i), s);
  }
}

void LoadHistoryFromIni(const TMemIniFile &IniFile, const QString &Section, const QString &Prefix,
                        QStringList &Strings, int MaxCount, bool Unescape) {
  TStoredListOptions o;
  o.Prefix = Prefix;
  o.MaxCount = MaxCount;
  o.QuoteEscape = Unescape;
  // A caller can fill the list with defaults first; they survive when the section is missing.
  o.KeepWhenNoSection = true;
  ReadStoredList(IniFile, Section, Strings, o);
}

void LoadHistoryFromFile(const QString &FileName, const QString &Section, const QString &Prefix,
                         QStringList &Strings, int MaxCount, bool Unescape) {
  // The constructor throws before the list is touched. Only EFOpenError is absorbed; other
  // exceptions reach the caller.
  try {
    const TMemIniFile ini(FileName);
    LoadHistoryFromIni(ini, Section, Prefix, Strings, MaxCount, Unescape);
  } catch (const EFOpenError &) {
    // An unreadable file holds no section: the list stays as it was.
  }
}

void LoadHistory(const QString &FileName, const QString &Section, const QString &Prefix,
                 QStringList &Strings, bool Unescape) {
  LoadHistoryFromFile(FileName, Section, Prefix, Strings, DefaultHistoryCount, Unescape);
}

void SaveHistoryToIni(TMemIniFile &IniFile, const QString &Section, const QString &Prefix, bool Erase,
                      const QStringList &List, int MaxCount, bool Escape) {
  TStoredListOptions o;
  o.Prefix = Prefix;
  o.MaxCount = MaxCount;
  o.QuoteEscape = Escape;
  WriteStoredList(IniFile, Section, List, o, Erase);
}

void SaveHistoryToFile(const QString &FileName, const QString &Section, const QString &Prefix,
                       bool Erase, const QStringList &List, int MaxCount, bool Escape) {
  TMemIniFile ini(FileName);
  SaveHistoryToIni(ini, Section, Prefix, Erase, List, MaxCount, Escape);
  // Until this call the new keys exist only in the ini object.
  ini.UpdateFile();
}

void SaveHistory(const QString &FileName, const QString &Section, const QString &Prefix, bool Erase,
                 const QStringList &List, bool Escape) {
  SaveHistoryToFile(FileName, Section, Prefix, Erase, List, DefaultHistoryCount, Escape);
}

void AddToHistory(QStringList &Strings, const QString &S, int MaxCount) {
  if (S.isEmpty()) return;
  const int k = IndexOfText(Strings, S);
  if (k < 0) {
    // The lower bound of 1 keeps removeLast from running on an empty list when MaxCount is 0 or
    // less. Only one entry is dropped, so a list already over the limit keeps its length.
    if (Strings.size() >= std::max(1, MaxCount)) Strings.removeLast();
    Strings.prepend(S);
    return;
  }
  // Adding "c" to A, B, C moves C to the front and then replaces its text, giving c, A, B; the
  // length is unchanged.
  if (k > 0) Strings.move(k, 0);
  Strings[0] = S;
}

void AddToHistoryList(QStringList &List, const QString &S) { AddToHistory(List, S, DefaultHistoryCount); }
