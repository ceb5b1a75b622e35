#pragma once
// The suite's registry: a small key/value store in place of the Windows
// registry. Each root is one UTF-8 ini file:
//   HKEY_CURRENT_USER   $XDG_CONFIG_HOME/borvane/registry.ini (default ~/.config)
//   HKEY_LOCAL_MACHINE  <first entry of $XDG_CONFIG_DIRS>/borvane/registry.ini (default /etc/xdg)
// One section per key path ("[Software\Borvane6]"; names compared without
// regard to case, like registry keys), one line per value:
//   name=text            a string
//   name="text"          a string written quoted because the file would otherwise
//                        trim or misread it (blanks or control characters at
//                        either end, a leading quote, a leading "dword:"); the
//                        outer quotes are removed on reading, nothing else
//   name=dword:N         a 32-bit number, decimal (0x... hexadecimal is read too)
// A parent key exists as soon as one of its sub-keys does. Every change is
// written at once: the file is re-read under a lock file, changed and saved
// through a temporary file, so two programs never lose each other's values.
#include "Exceptions.h"

#include <QString>
#include <QStringList>

// A registry write failed (the store cannot be written, the key is read-only,
// or the name cannot be stored).
BV_DECLARE_ERROR(ERegistryException, EBvError)

enum class TRootKey { CurrentUser, LocalMachine };
inline constexpr TRootKey HKEY_CURRENT_USER = TRootKey::CurrentUser;
inline constexpr TRootKey HKEY_LOCAL_MACHINE = TRootKey::LocalMachine;

// The type of a stored value; rdUnknown for a missing value or one the store
// cannot read (a broken "dword:" line), which every reader treats as missing.
enum TRegDataType { rdUnknown, rdString, rdInteger };

class TRegistry {
 public:
  explicit TRegistry(TRootKey root = HKEY_CURRENT_USER);
  ~TRegistry();
  TRegistry(const TRegistry &) = delete;
  TRegistry &operator=(const TRegistry &) = delete;

  TRootKey RootKey() const { return FRootKey; }
  // The file that holds this root's keys.
  QString FileName() const;
  static QString StoreFileName(TRootKey root);

  // Key paths use "\" between their parts; a leading "\" makes a path absolute,
  // otherwise it is taken below the open key (as the registry does).
  // OpenKey opens an existing key, or creates it (with its parents) when
  // CanCreate is set; false when the key is missing or cannot be created.
  bool OpenKey(const QString &Key, bool CanCreate);
  // Opens an existing key for reading only; writes then fail.
  bool OpenKeyReadOnly(const QString &Key);
  void CloseKey();
  // The open key's path without leading "\" (empty when none is open).
  QString CurrentPath() const { return FCurrentPath; }
  bool ReadOnly() const { return FReadOnly; }

  bool KeyExists(const QString &Key) const;
  // Removes a key with all its sub-keys and values; false when it did not exist.
  bool DeleteKey(const QString &Key);
  // Names of the direct sub-keys of the open key, in file order.
  QStringList GetKeyNames() const;

  // Values of the open key (every reader fails softly when no key is open).
  bool ValueExists(const QString &Name) const;
  TRegDataType GetDataType(const QString &Name) const;
  QStringList GetValueNames() const;
  // The string value; empty when it is missing or of another type.
  QString ReadString(const QString &Name) const;
  // The number value; ERegistryException when it is missing or of another type.
  int ReadInteger(const QString &Name) const;
  // The number value, or false when it is missing or of another type.
  bool TryReadInteger(const QString &Name, int &Value) const;
  // Writers raise ERegistryException when the key was opened read-only, no
  // key is open, the name cannot be stored, or the file cannot be written.
  void WriteString(const QString &Name, const QString &Value);
  void WriteInteger(const QString &Name, int Value);
  // Removes a value; false when it did not exist.
  bool DeleteValue(const QString &Name);

 private:
  QString absoluteKey(const QString &Key) const;
  // Writes a value already in the store's text form into the open key.
  void WriteEncoded(const QString &Name, const QString &Encoded);
  TRootKey FRootKey;
  QString FCurrentPath;
  bool FKeyOpen = false;
  bool FReadOnly = false;
};

// Reads a string value in one call: empty when the key cannot be opened, the
// value is missing or it is of another type.
QString RegReadString(TRootKey Root, const QString &Key, const QString &Name);
