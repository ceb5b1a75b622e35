#pragma once
// Short lists of recent inputs (folders, servers, subjects, profile names) kept
// newest first in an ini section as numbered keys: Prefix + "0" holds the
// newest entry, Prefix + "1" the next, and so on. One store serves every list
// of the suite; the variants differ only in the options below.
//
// Writing always leaves exactly the written keys of the prefix in the section:
// keys from an earlier, longer list are removed, so an entry the user deleted
// does not come back on the next load.
#include "IniFileUtils.h"

#include <QString>
#include <QStringList>

// Default maximum of a stored list.
inline constexpr int DefaultHistoryCount = 50;
// Default key prefix.
inline const QString DefaultHistoryPrefix = QStringLiteral("History");

struct TStoredListOptions {
  QString Prefix;                       // empty: "History"
  int MaxCount = DefaultHistoryCount;   // keys Prefix + 0 .. MaxCount - 1 are read or written
  bool QuoteEscape = false;             // '"' is stored as '#', and '#' read back as '"'
  bool BlankMarker = false;             // an entry of one blank is stored as "?", "?" read back as one blank
  bool KeepWhenNoSection = false;       // loading a missing section leaves the list as it was
};

// Reads the list: empty or missing keys are skipped (gaps do not end it), an
// entry already present (without regard to case) is not added again. Without
// the section the list is cleared, or kept with KeepWhenNoSection.
void ReadStoredList(const TMemIniFile &IniFile, const QString &Section, QStringList &Strings,
                    const TStoredListOptions &Options);
// Writes the first MaxCount entries. With Erase the whole section is removed
// first; otherwise the other keys of the section stay and only the prefix's
// numbered keys beyond the written ones are removed. The list itself is not
// changed (substitutions are made in the written values only).
void WriteStoredList(TMemIniFile &IniFile, const QString &Section, const QStringList &Strings,
                     const TStoredListOptions &Options, bool Erase);

// Position of S in Strings without regard to case, or -1.
int IndexOfText(const QStringList &Strings, const QString &S);

// The list operations under the suite's names.
void LoadHistoryFromIni(const TMemIniFile &IniFile, const QString &Section, const QString &Prefix,
                        QStringList &Strings, int MaxCount, bool Unescape);
// The same on a file of any encoding; a file that cannot be read is treated as
// one without the section.
void LoadHistoryFromFile(const QString &FileName, const QString &Section, const QString &Prefix,
                         QStringList &Strings, int MaxCount, bool Unescape);
void LoadHistory(const QString &FileName, const QString &Section, const QString &Prefix,
                 QStringList &Strings, bool Unescape);
void SaveHistoryToIni(TMemIniFile &IniFile, const QString &Section, const QString &Prefix, bool Erase,
                      const QStringList &List, int MaxCount, bool Escape);
// Opens the file (keeping the encoding it has; a new file is UTF-8 without
// mark), writes the list and saves at once. Raises EWriteError when the file
// cannot be written; the previous file is then left as it was.
void SaveHistoryToFile(const QString &FileName, const QString &Section, const QString &Prefix,
                       bool Erase, const QStringList &List, int MaxCount, bool Escape);
void SaveHistory(const QString &FileName, const QString &Section, const QString &Prefix, bool Erase,
                 const QStringList &List, bool Escape);

// Most-recently-used insertion: an empty S changes nothing; an entry equal to S
// without regard to case moves to the front and takes S's case; a new S goes to
// the front after the last entry was dropped from a list of MaxCount or more.
void AddToHistory(QStringList &Strings, const QString &S, int MaxCount);
void AddToHistoryList(QStringList &List, const QString &S);
