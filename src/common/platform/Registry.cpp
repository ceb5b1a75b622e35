/*
 * Keeps registry-style keys and values in an ini file per root, with one section per key path. A
 * TRegistry object holds just a root, the open path and two flags, so each query loads the store
 * afresh through loadStore and sees what other programs saved meanwhile. Changes go through
 * modifyStore, which hands the locked, freshly read store to a callback. Values pass through
 * encodeString or encodeInteger on the way in and decodeValue on the way out. A key has to be
 * opened before values can be read or written, and a write also needs a key that is neither the
 * root nor read-only.
 */
#include "Registry.h"

#include "FileNameCodec.h"
#include "GnuGetText.h"
#include "IniFileUtils.h"
#include "StringFormat.h"
#include "StringUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

namespace {

const QString kDwordPrefix = QStringLiteral("dword:");
const QChar kSep = QLatin1Char('\\');

// "a\\b\" and "\a\b" both name the key a\b.
QString normalizeKey(const QString &key) { return key.split(kSep, Qt::SkipEmptyParts).join(kSep); }

bool sameKey(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Both paths must already be normalized. The separator test keeps mere name prefixes apart:
// "Software\Borvane6" is below "Software" because character 8 is a backslash, while "SoftwareX" is
// not. With an empty parent, the root, every non-empty key is below it.
bool isBelow(const QString &key, const QString &parent) {
  if (parent.isEmpty()) return !key.isEmpty();
  return key.size() > parent.size() && key.at(parent.size()) == kSep &&
         key.left(parent.size()).compare(parent, Qt::CaseInsensitive) == 0;
}

// The section of the store that holds a key, as it is spelled in the file
// (a hand-edited file may write "[\Software\Borvane6\]"); empty when none.
QString findSection(const TMemIniFile &ini, const QString &key) {
  // The root has no section of its own, so it can hold no values.
  if (key.isEmpty()) return QString();
  // The file's own spelling is returned because the ini calls need the section as it is written
  // there; if two sections name the same key, the first one wins.
  for (const QString &s : ini.ReadSections())
    if (sameKey(normalizeKey(s), key)) return s;
  return QString();
}

// Reads the store; an unreadable store reads as empty (readers fail softly).
TMemIniFile loadStore(const QString &fileName) {
  try {
    return TMemIniFile(fileName, TIniEncoding::Ansi, TIniLineBreaks::Escaped);
  } catch (const EBvError &) {
    return TMemIniFile(QString(), TIniEncoding::Ansi, TIniLineBreaks::Escaped);
  }
}

// Type stays rdUnknown unless decodeValue recognizes the text, which is how a broken number comes
// to be treated as missing.
struct TRegValue {
  TRegDataType Type = rdUnknown;
  QString Text;
  int Number = 0;
};

bool startsWithDword(const QString &s) { return s.startsWith(kDwordPrefix, Qt::CaseInsensitive); }

// Reverses encodeString and encodeInteger. The number prefix is tested before the quotes, so a
// stored "dword:5" with its quotes remains a string.
TRegValue decodeValue(const QString &raw) {
  TRegValue v;
  if (startsWithDword(raw)) {
    const QString n = raw.mid(kDwordPrefix.size()).trimmed();
    bool ok = false;
    qint64 value = 0;
    if (n.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) value = qint64(n.mid(2).toULongLong(&ok, 16));
    else value = n.toLongLong(&ok, 10);
    // A 32-bit number, signed or unsigned; anything else is unreadable.
    if (ok && value >= -2147483648LL && value <= 4294967295LL) {
      v.Type = rdInteger;
      // Going through quint32 folds the unsigned upper half onto negative numbers:
      // dword:4294967295 becomes -1, and so does dword:-1.
      v.Number = int(quint32(value));
    }
    return v;
  }
  v.Type = rdString;
  // A quoted text is a string whose quotes protect what the file would
  // otherwise trim or misread.
  if (raw.size() >= 2 && raw.startsWith(QLatin1Char('"')) && raw.endsWith(QLatin1Char('"')))
    v.Text = raw.mid(1, raw.size() - 2);
  else
    v.Text = raw;
  return v;
}

bool isBlankOrControl(QChar c) { return c.isSpace() || c.category() == QChar::Other_Control; }

// Adds quotes only where decodeValue or the file would otherwise change the text. The string
// dword:5 is stored in quotes and so does not return as a number; a text with its own outer quotes
// gets a second pair, of which reading removes one. A quote at the end alone needs nothing, as
// decodeValue strips quotes only when both are present.
QString encodeString(const QString &value) {
  // Must come first: front() and back() may not be called on an empty string.
  if (value.isEmpty()) return value;
  if (value.startsWith(QLatin1Char('"')) || startsWithDword(value) || isBlankOrControl(value.front()) ||
      isBlankOrControl(value.back()))
    return QLatin1Char('"') + value + QLatin1Char('"');
  return value;
}

// Written unsigned, so -1 is stored as dword:4294967295, which decodeValue turns back into -1.
QString encodeInteger(int value) { return kDwordPrefix + QString::number(quint32(value)); }

// Refuses names that would not survive as the left side of a name=value line: an equals sign would
// end the name early, a leading semicolon or bracket would make the line look like a comment or a
// section, and a line break would split it.
bool validValueName(const QString &name) {
  if (name.isEmpty() || name.contains(QLatin1Char('=')) || name.startsWith(QLatin1Char(';')) ||
      name.startsWith(QLatin1Char('[')))
    return false;
  if (isBlankOrControl(name.front()) || isBlankOrControl(name.back())) return false;
  for (const QChar c : name)
    if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) return false;
  return true;
}

// A path becomes a section header in brackets, so brackets and control characters are refused, as
// are parts with blanks at either end. The empty root path passes.
bool validKeyPath(const QString &key) {
  for (const QString &part : key.split(kSep, Qt::SkipEmptyParts)) {
    if (part.trimmed() != part || part.contains(QLatin1Char(']')) || part.contains(QLatin1Char('[')))
      return false;
    for (const QChar c : part)
      if (c.category() == QChar::Other_Control) return false;
  }
  return true;
}

[[noreturn]] void raiseWriteError(const QString &what, int code = 0) {
  throw ERegistryException(SafeFormat(BvTrRes("Failed to set data for \"%s\""), what), code);
}

// Changes the store: re-reads it under a lock file, lets change() work on it
// and saves it through a temporary file when change() returns true.
template <typename F>
bool modifyStore(const QString &fileName, const QString &what, F change) {
  // StoreFileName gives an empty name when the user has no home folder.
  if (fileName.isEmpty()) raiseWriteError(what, 3);
  const QString dir = QFileInfo(fileName).absolutePath();
  // The folder has to exist before the lock, since the lock file is created in it.
  if (!QDir().mkpath(dir)) raiseWriteError(what, 3);
  QLockFile lock(fileName + QStringLiteral(".lock"));
  // Waits up to ten seconds for another writer. The lock is taken before the file is read and held
  // until this function returns, so no other change made through here can fall between reading and
  // saving.
  if (!lock.tryLock(10000)) raiseWriteError(what, 32);
  // Declared outside the try block because change() and the save below still need it; the real
  // content is assigned once it has loaded.
  TMemIniFile ini(QString(), TIniEncoding::Ansi);
  try {
    ini = TMemIniFile(fileName, TIniEncoding::Ansi, TIniLineBreaks::Escaped);
  } catch (const EBvError &e) {
    raiseWriteError(what, e.ErrorCode());
  }
  // The store is always UTF-8 without byte-order mark, whatever an editor left.
  ini.SetEncoding(TIniEncoding::Ansi);
  // Returning false means nothing had to change, and the file is then left unwritten.
  if (!change(ini)) return false;
  try {
    ini.UpdateFile();
  } catch (const EBvError &e) {
    raiseWriteError(what, e.ErrorCode());
  }
  return true;
}

}  // namespace

TRegistry::TRegistry(TRootKey root) : FRootKey(root) {}

TRegistry::~TRegistry() = default;

// A relative XDG_CONFIG_HOME is ignored in favour of $HOME/.config. For the machine root the first
// absolute entry counts: "conf:/a:/b" gives /a/borvane/registry.ini.
QString TRegistry::StoreFileName(TRootKey root) {
  QString base;
  if (root == TRootKey::CurrentUser) {
    base = DecodeFileName(qgetenv("XDG_CONFIG_HOME"));
    if (!base.startsWith(QLatin1Char('/'))) {
      const QString home = DecodeFileName(qgetenv("HOME"));
      // Without a home folder the user has no store: reads find nothing, writes fail.
      if (!home.startsWith(QLatin1Char('/'))) return QString();
      base = home + QStringLiteral("/.config");
    }
  } else {
    for (const QString &d : DecodeFileName(qgetenv("XDG_CONFIG_DIRS")).split(QLatin1Char(':'), Qt::SkipEmptyParts))
      if (d.startsWith(QLatin1Char('/'))) {
        base = d;
        break;
      }
    if (base.isEmpty()) base = QStringLiteral("/etc/xdg");
  }
  return QDir::cleanPath(base + QStringLiteral("/borvane/registry.ini"));
}

QString TRegistry::FileName() const { return StoreFileName(FRootKey); }

// With no key open, a relative path is taken from the root. Normalizing afterwards also removes
// the extra separator that arises when the open key is the root itself.
QString TRegistry::absoluteKey(const QString &Key) const {
  if (Key.startsWith(kSep) || !FKeyOpen) return normalizeKey(Key);
  return normalizeKey(FCurrentPath + kSep + Key);
}

bool TRegistry::KeyExists(const QString &Key) const {
  const QString key = absoluteKey(Key);
  // The root exists even when there is no store file yet.
  if (key.isEmpty()) return true;
  const TMemIniFile ini = loadStore(FileName());
  for (const QString &s : ini.ReadSections()) {
    const QString n = normalizeKey(s);
    if (sameKey(n, key) || isBelow(n, key)) return true;
  }
  return false;
}

bool TRegistry::OpenKey(const QString &Key, bool CanCreate) {
  const QString key = absoluteKey(Key);
  if (!validKeyPath(key)) return false;
  // The leading separator marks the path as absolute. Without it KeyExists would resolve it again:
  // with "Software" open, "App" would be looked up as "Software\Software\App".
  if (!KeyExists(QString(kSep) + key)) {
    if (!CanCreate) return false;
    try {
      modifyStore(FileName(), key, [&](TMemIniFile &ini) {
        // Another program may have created the key since the check above; there is then nothing to
        // save, and opening goes on as usual.
        if (!findSection(ini, key).isEmpty()) return false;
        // The engine creates a section with its first value; the placeholder
        // value goes again and leaves the key empty.
        const QString probe = QStringLiteral("x");
        ini.WriteString(key, probe, QString());
        ini.DeleteKey(key, probe);
        return true;
      });
    } catch (const ERegistryException &) {
      return false;
    }
  }
  // Reached only on success, so a failed call leaves the previously open key as it was.
  FCurrentPath = key;
  FKeyOpen = true;
  FReadOnly = false;
  return true;
}

bool TRegistry::OpenKeyReadOnly(const QString &Key) {
  const QString key = absoluteKey(Key);
  if (!KeyExists(QString(kSep) + key)) return false;
  FCurrentPath = key;
  FKeyOpen = true;
  FReadOnly = true;
  return true;
}

// Relative paths count from the root again afterwards. Nothing needs saving, as each write has
// already reached the file.
void TRegistry::CloseKey() {
  FCurrentPath.clear();
  FKeyOpen = false;
  FReadOnly = false;
}

bool TRegistry::DeleteKey(const QString &Key) {
  const QString key = absoluteKey(Key);
  // Everything lies below the empty path, so without this check deleting the root would erase the
  // whole store.
  if (key.isEmpty()) raiseWriteError(QStringLiteral("\\"));
  return modifyStore(FileName(), key, [&](TMemIniFile &ini) {
    bool found = false;
    for (const QString &s : ini.ReadSections()) {
      const QString n = normalizeKey(s);
      if (sameKey(n, key) || isBelow(n, key)) {
        // Erases by the spelling in the file, which may differ from the normalized path used for
        // comparing.
        ini.EraseSection(s);
        found = true;
      }
    }
    return found;
  });
}

QStringList TRegistry::GetKeyNames() const {
  QStringList names;
  if (!FKeyOpen) return names;
  const TMemIniFile ini = loadStore(FileName());
  for (const QString &s : ini.ReadSections()) {
    const QString n = normalizeKey(s);
    if (!isBelow(n, FCurrentPath)) continue;
    // With "Software" open, the section "Software\Borvane6\Ui" leaves "Borvane6\Ui", and its first
    // part, "Borvane6", is the child. The + 1 skips the separator.
    const QString rest = FCurrentPath.isEmpty() ? n : n.mid(FCurrentPath.size() + 1);
    const QString child = rest.section(kSep, 0, 0);
    // Several sections can share a child, so it is listed once, in the spelling met first.
    if (!names.contains(child, Qt::CaseInsensitive)) names << child;
  }
  return names;
}

bool TRegistry::ValueExists(const QString &Name) const {
  if (!FKeyOpen || Name.isEmpty()) return false;
  const TMemIniFile ini = loadStore(FileName());
  const QString section = findSection(ini, FCurrentPath);
  return !section.isEmpty() && ini.ValueExists(section, Name);
}

TRegDataType TRegistry::GetDataType(const QString &Name) const {
  // Also covers a closed key and an empty name.
  if (!ValueExists(Name)) return rdUnknown;
  const TMemIniFile ini = loadStore(FileName());
  return decodeValue(ini.ReadString(findSection(ini, FCurrentPath), Name, QString())).Type;
}

QStringList TRegistry::GetValueNames() const {
  if (!FKeyOpen) return QStringList();
  const TMemIniFile ini = loadStore(FileName());
  const QString section = findSection(ini, FCurrentPath);
  return section.isEmpty() ? QStringList() : ini.ReadSection(section);
}

QString TRegistry::ReadString(const QString &Name) const {
  if (!ValueExists(Name)) return QString();
  const TMemIniFile ini = loadStore(FileName());
  const TRegValue v = decodeValue(ini.ReadString(findSection(ini, FCurrentPath), Name, QString()));
  return v.Type == rdString ? v.Text : QString();
}

// Value is left untouched when the result is false.
bool TRegistry::TryReadInteger(const QString &Name, int &Value) const {
  if (!ValueExists(Name)) return false;
  const TMemIniFile ini = loadStore(FileName());
  const TRegValue v = decodeValue(ini.ReadString(findSection(ini, FCurrentPath), Name, QString()));
  if (v.Type != rdInteger) return false;
  Value = v.Number;
  return true;
}

int TRegistry::ReadInteger(const QString &Name) const {
  int value = 0;
  if (!TryReadInteger(Name, value))
    throw ERegistryException(SafeFormat(BvTrRes("Invalid data type for \"%s\""), Name));
  return value;
}

void TRegistry::WriteString(const QString &Name, const QString &Value) { WriteEncoded(Name, encodeString(Value)); }

void TRegistry::WriteInteger(const QString &Name, int Value) { WriteEncoded(Name, encodeInteger(Value)); }

void TRegistry::WriteEncoded(const QString &Name, const QString &Encoded) {
  // An empty path means the root is open, which has no section to write to.
  if (!FKeyOpen || FReadOnly || FCurrentPath.isEmpty() || !validValueName(Name)) raiseWriteError(Name);
  modifyStore(FileName(), Name, [&](TMemIniFile &ini) {
    QString section = findSection(ini, FCurrentPath);
    // A key that exists only through its sub-keys has no section yet; the write creates one under
    // the open path.
    if (section.isEmpty()) section = FCurrentPath;
    ini.WriteString(section, Name, Encoded);
    return true;
  });
}

bool TRegistry::DeleteValue(const QString &Name) {
  if (!FKeyOpen || FReadOnly || FCurrentPath.isEmpty()) raiseWriteError(Name);
  return modifyStore(FileName(), Name, [&](TMemIniFile &ini) {
    const QString section = findSection(ini, FCurrentPath);
    // Returning false here makes the method report a missing value without rewriting the file.
    if (section.isEmpty() || !ini.ValueExists(section, Name)) return false;
    ini.DeleteKey(section, Name);
    return true;
  });
}

// Opens read-only, so a missing key is not created by asking for it.
QString RegReadString(TRootKey Root, const QString &Key, const QString &Name) {
  TRegistry reg(Root);
  if (!reg.OpenKeyReadOnly(Key)) return QString();
  return reg.ReadString(Name);
}
