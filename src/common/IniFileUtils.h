#pragma once
// The suite's ini engine. TMemIniFile keeps an ini file in memory with the
// platform's reading and saving rules (no escaping, order kept, any of the
// encodings below); TUnicodeIniFile is the UTF-16 settings and task file the
// suite writes.
//
// Reading: the encoding comes from a byte-order mark (UTF-8, UTF-16LE,
// UTF-16BE). Without one, text with NUL bytes in every other byte is UTF-16
// that lost its mark (little- or big-endian by where the NULs are); other text
// is UTF-8, where a byte that is not part of a valid UTF-8 sequence is read as
// Windows-1252 (a file in Windows-1252 throughout reads as such, and one stray
// byte does not turn the rest of a UTF-8 file into Windows-1252). Only regular
// files are read: a FIFO or a device raises EFOpenError instead of blocking.
// Every line is trimmed of blanks and control characters; empty lines, lines
// starting with ";" and lines before the first section are dropped; "[name]"
// starts a section; other lines are stored as name=value (split at the first
// "=", both parts trimmed) or as the bare line. Section and key names compare
// without regard to case. A section name seen twice starts a second section:
// reads and writes address the first one, saving writes both.
//
// Saving: "[name]", the section's lines, one empty line, for every section;
// CR LF after every line; preceded by the encoding's byte-order mark. The file
// is written to a temporary file in the same folder and renamed over the old
// one, so a failed save leaves the previous file as it was; a save also
// removes the temporary files that writers of the same file which died
// mid-save left behind.
//
// Line breaks inside names and values: a saved line must never split into two,
// so a CR is saved as U+240D (the symbol for carriage return) and an LF as
// U+240A (the symbol for line feed). In the suite's own files (those whose
// section "Unicode" holds "Encoding") these symbols and U+241B (the symbol for
// escape) are themselves saved behind a U+241B when a value really holds them,
// and the reader undoes both, so every value reads back exactly as it was
// written; a store that only the suite writes may ask for the same without
// that section (TIniLineBreaks::Escaped: the registry store). Any other file
// (Thunderbird's, one written by hand or by another program) is read as it
// stands. Values without these characters are saved byte for byte as they are.
#include "Exceptions.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <list>
#include <unordered_map>
#include <vector>

// Opening an existing file for reading failed.
BV_DECLARE_ERROR(EFOpenError, EBvError)

// Text encoding of an ini file.
enum class TIniEncoding {
  Ansi,     // no byte-order mark: UTF-8, invalid bytes read as Windows-1252; saved as UTF-8
  Utf8,     // UTF-8 with the mark EF BB BF
  Utf16LE,  // UTF-16 little-endian with the mark FF FE
  Utf16BE,  // UTF-16 big-endian with the mark FE FF
  // The same as Ansi, for code that means UTF-8 files without mark (Thunderbird's
  // files, the registry store).
  Utf8NoBom = Ansi,
};

// Which files keep line breaks and their symbols reversibly (see above).
enum class TIniLineBreaks {
  Auto,     // the suite's own files, known by "Encoding" in section "Unicode"
  Escaped,  // this file, also without that section: a store only the suite writes
};

// "ANSI", "UTF-8", "UTF-16LE", "UTF-16BE".
QString IniEncodingName(TIniEncoding Encoding);

// The text of a file's bytes as the settings files are read: a byte-order mark
// decides; without one, UTF-16 (LE or BE, told by its NUL bytes; Encoding may
// name it beforehand), else UTF-8 whose invalid runs are Windows-1252.
// Encoding receives what was used, ReadAs1252 whether any run was Windows-1252.
QString DecodeTextFileBytes(const QByteArray &Data, TIniEncoding &Encoding, bool &ReadAs1252);

// One object belongs to one thread at a time.
class TMemIniFile {
 public:
  // Loads FileName when it exists (a missing file, or an empty name, gives an
  // empty object); the byte-order mark decides the encoding, Encoding is used
  // for a file without one and for saving a file that did not exist.
  // Raises EFOpenError when an existing file cannot be read or is no regular
  // file (a folder gives an empty object).
  explicit TMemIniFile(const QString &FileName, TIniEncoding Encoding = TIniEncoding::Ansi,
                       TIniLineBreaks LineBreaks = TIniLineBreaks::Auto);
  TMemIniFile(TMemIniFile &&Other) noexcept;
  TMemIniFile &operator=(TMemIniFile &&Other) noexcept;
  TMemIniFile(const TMemIniFile &) = delete;
  TMemIniFile &operator=(const TMemIniFile &) = delete;
  // The plain engine never saves by itself: call UpdateFile.
  virtual ~TMemIniFile();

  const QString &FileName() const { return FFileName; }
  // Encoding used for saving (after loading: the one the file was read with).
  TIniEncoding Encoding() const { return FEncoding; }
  void SetEncoding(TIniEncoding Encoding) { FEncoding = Encoding; }
  // True when the last load found no byte-order mark and bytes that are not
  // valid UTF-8, which were read as Windows-1252.
  bool ReadAsWindows1252() const { return FReadAs1252; }

  QString ReadString(const QString &Section, const QString &Ident, const QString &Default) const;
  void WriteString(const QString &Section, const QString &Ident, const QString &Value);
  // Decimal, or hexadecimal after "0x", "$" or "x"; Default for a missing,
  // empty, invalid or out-of-range text.
  int ReadInteger(const QString &Section, const QString &Ident, int Default) const;
  void WriteInteger(const QString &Section, const QString &Ident, int Value);
  // Any non-zero integer is true; written as "1" and "0".
  bool ReadBool(const QString &Section, const QString &Ident, bool Default) const;
  void WriteBool(const QString &Section, const QString &Ident, bool Value);
  // 64-bit values: decimal, or hexadecimal after "0x", "$" or "x"; Default for
  // an empty or invalid text. Written in decimal.
  qint64 ReadInt64(const QString &Section, const QString &Ident, qint64 Default) const;
  void WriteInt64(const QString &Section, const QString &Ident, qint64 Value);

  // Key names of the first section of that name (lines without "=" left out).
  QStringList ReadSection(const QString &Section) const;
  // Names of all sections in file order (a repeated name appears twice).
  QStringList ReadSections() const;
  // The stored lines of the section: name=value, or bare lines.
  QStringList ReadSectionValues(const QString &Section) const;
  bool SectionExists(const QString &Section) const;
  bool ValueExists(const QString &Section, const QString &Ident) const;
  // Removes the first section of that name.
  void EraseSection(const QString &Section);
  // Removes the first key of that name from the section.
  void DeleteKey(const QString &Section, const QString &Ident);
  // Deletes every entry of the section; the section itself stays, empty.
  void EraseSectionValues(const QString &Section);
  // Removes every section.
  void Clear();

  // The file's text as lines, as it would be saved.
  QStringList GetStrings() const;
  // Replaces the contents by the lines, read with the loading rules.
  void SetStrings(const QStringList &Lines);

  // The bytes a save would write (byte-order mark included).
  QByteArray SaveToBytes() const;
  // Saves to FileName. Raises EWriteError "Error writing to "%s"" (with the
  // suite's error code) when the file cannot be written; the previous file is
  // then left as it was.
  virtual void UpdateFile();
  // With true every save creates or replaces the file with mode 0600, whatever
  // the file had before: for files that hold passwords. Otherwise a replaced
  // file keeps its permission bits and a new one follows the umask.
  void SetOwnerOnly(bool OwnerOnly) { FOwnerOnly = OwnerOnly; }
  bool OwnerOnly() const { return FOwnerOnly; }
  // Takes a new file name; with Reload the contents are loaded from it.
  void Rename(const QString &FileName, bool Reload);

 protected:
  struct TIniLine {
    QString Name;   // key name, or the whole line when IsPair is false
    QString Value;
    bool IsPair = true;
  };
  // The entries of one case-folded name in file order; the first is the one
  // that reads and writes address. Entries only ever go away from the front.
  template <typename It>
  struct TNameEntries {
    std::vector<It> Items;
    size_t Head = 0;
    bool Empty() const { return Head >= Items.size(); }
    It First() const { return Items[Head]; }
    void PopFirst() {
      if (++Head >= Items.size()) {
        Items.clear();
        Head = 0;
      }
    }
  };
  // Seeded per process, so that no file can be crafted to make lookups slow.
  struct TFoldedHash {
    size_t operator()(const QString &S) const { return qHash(S, QHashSeed::globalSeed()); }
  };
  using TLineList = std::list<TIniLine>;
  struct TIniSection {
    QString Name;
    TLineList Lines;
    // Case-folded key name -> its lines, kept up to date with every change.
    std::unordered_map<QString, TNameEntries<TLineList::iterator>, TFoldedHash> Index;
  };
  using TSectionList = std::list<TIniSection>;

  void LoadValues();
  TIniSection *FindSection(const QString &Section);
  const TIniSection *FindSection(const QString &Section) const;
  // The first line of that key name in the section, or end().
  static TLineList::const_iterator FindKey(const TIniSection &Sec, const QString &Ident);
  static TLineList::iterator FindKey(TIniSection &Sec, const QString &Ident);
  TIniSection &AddSection(const QString &Section);
  static void AddLine(TIniSection &Sec, TIniLine Line);
  // Builds every lookup table anew from the sections and lines.
  void RebuildIndex();
  // True for the suite's own files: section "Unicode" with "Encoding", or
  // any file opened with TIniLineBreaks::Escaped.
  bool IsSuiteFile() const;
  // Called for every change of the contents.
  virtual void Changed() {}

  QString FFileName;
  TIniEncoding FEncoding;
  TIniLineBreaks FLineBreaks = TIniLineBreaks::Auto;
  bool FReadAs1252 = false;
  bool FOwnerOnly = false;
  TSectionList FSections;
  // Case-folded section name -> its sections, kept up to date with every change.
  std::unordered_map<QString, TNameEntries<TSectionList::iterator>, TFoldedHash> FSectionIndex;
};

// The suite's UTF-16LE settings and task file. Opened for reading it is never
// written. Opened for writing it is saved as UTF-16LE with the section
// "Unicode" naming the encoding: call UpdateFile to save and learn of a failure
// (EWriteError); when the object goes away with changes not yet saved
// (including a writer that never called UpdateFile) it saves them itself and
// only logs a failure, because a destructor cannot raise. After a failed
// UpdateFile the release does not save again: the caller was told, and a
// second try would only report the failure twice or, worse, write a file the
// caller believes unwritten.
class TUnicodeIniFile : public TMemIniFile {
 public:
  // Loads FileName (a missing file gives an empty object); never saves.
  static TUnicodeIniFile CreateForRead(const QString &FileName);
  // Loads FileName, drops every section when ClearEntries is true, and makes
  // sure that [Unicode] holds "Encoding" (an existing value is kept).
  static TUnicodeIniFile CreateForWrite(const QString &FileName, bool ClearEntries);

  TUnicodeIniFile(TUnicodeIniFile &&Other) noexcept;
  TUnicodeIniFile &operator=(TUnicodeIniFile &&) = delete;
  ~TUnicodeIniFile() override;

  bool ReadOnly() const { return FReadOnly; }
  // True while changes (or the initial save of a file opened for writing) are pending.
  bool SavePending() const { return FPending; }
  // True after an UpdateFile that failed, until one succeeds.
  bool SaveFailed() const { return FSaveFailed; }

  // Writes Ident=Value into [Unicode] ("Program", "Version").
  void WriteProgramInfo(const QString &Ident, const QString &Value);
  // The header every settings and task file of the suite carries: "Program"
  // and "Version" in [Unicode]; an empty Program is this program's display
  // name, an empty Version its version (ProgramDisplayName and
  // ProgramVersionName of VersionInfo.h).
  void WriteProgramHeader(const QString &Program = QString(), const QString &Version = QString());

  // Saves a file opened for writing (raising EWriteError on failure); does
  // nothing for a file opened for reading.
  void UpdateFile() override;

 protected:
  void Changed() override { FPending = true; }

 private:
  TUnicodeIniFile(const QString &FileName, bool ReadOnly);

  bool FReadOnly;
  bool FPending = false;
  bool FSaveFailed = false;
};

// Reads one boolean from an ini file of any encoding without ever writing it:
// any non-zero integer is true; a missing, unreadable or invalid value gives Default.
bool ReadBoolFromIni(const QString &FileName, const QString &Section, const QString &Ident,
                     bool Default);
