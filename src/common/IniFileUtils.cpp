/*
 * Loads an ini file into an ordered list of sections and lines, lets callers edit it in memory,
 * and writes the whole text back in one go. Loading runs from LoadValues through decodeFile and
 * splitLines to SetStrings; saving runs from GetStrings through SaveToBytes to an atomic write.
 * Case-folded lookup tables hold iterators into the lists, so a step that adds or removes an entry
 * has to update list and table together. Edits report through Changed, which TUnicodeIniFile uses
 * to mark a pending save that its destructor carries out if UpdateFile was not called.
 */
#include "IniFileUtils.h"

#include "FileNameCodec.h"
#include "ErrorCodes.h"
#include "FileCopy.h"
#include "GnuGetText.h"
#include "StringFormat.h"
#include "StringUtils.h"
#include "TextDecode.h"
#include "VersionInfo.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The presence of this section and key marks a file as the suite's own (IsSuiteFile) and so
// switches the escaping of break symbols on.
const QString kUnicodeSection = QStringLiteral("Unicode");
const QString kEncodingKey = QStringLiteral("Encoding");

constexpr char16_t kCrSymbol = 0x240D;   // SYMBOL FOR CARRIAGE RETURN
constexpr char16_t kLfSymbol = 0x240A;   // SYMBOL FOR LINE FEED
constexpr char16_t kEscSymbol = 0x241B;  // SYMBOL FOR ESCAPE

bool isBreakSymbol(QChar c) {
  return c.unicode() == kCrSymbol || c.unicode() == kLfSymbol || c.unicode() == kEscSymbol;
}

// A saved line never holds a line break: CR and LF become their symbols. In
// the suite's own files a symbol that a value really holds is kept behind an
// escape symbol, so that reading gives back exactly what was written; other
// files keep their symbols as they are.
QString encodeBreaks(const QString &S, bool Escape) {
  // Most texts hold nothing to replace, so a first pass looks for that case and hands S back
  // without building a new string.
  bool plain = true;
  for (const QChar c : S)
    if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || (Escape && isBreakSymbol(c))) {
      plain = false;
      break;
    }
  if (plain) return S;
  QString r;
  r.reserve(S.size() + 8);
  for (const QChar c : S) {
    if (c == QLatin1Char('\r')) {
      r += QChar(kCrSymbol);
    } else if (c == QLatin1Char('\n')) {
      r += QChar(kLfSymbol);
    } else {
      // With Escape, a value that really holds U+240A is saved as U+241B U+240A, while a true LF
      // is saved as U+240A alone. That difference is what lets decodeBreaks tell the two apart.
      if (Escape && isBreakSymbol(c)) r += QChar(kEscSymbol);
      r += c;
    }
  }
  return r;
}

// The reverse of encodeBreaks with escaping. An escape symbol before anything
// else stays as it is, as files written before escaping existed expect.
QString decodeBreaks(const QString &S) {
  bool plain = true;
  for (const QChar c : S)
    if (isBreakSymbol(c)) {
      plain = false;
      break;
    }
  if (plain) return S;
  QString r;
  r.reserve(S.size());
  const qsizetype n = S.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = S.at(i);
    // Taking both characters at once keeps the second from being decoded again. U+241B U+241B
    // U+240A thus gives one U+241B and then an LF, which is what encodeBreaks made from that pair.
    // An escape symbol at the very end has no partner and falls through to the last branch.
    if (c.unicode() == kEscSymbol && i + 1 < n && isBreakSymbol(S.at(i + 1))) {
      r += S.at(++i);
    } else if (c.unicode() == kCrSymbol) {
      r += QLatin1Char('\r');
    } else if (c.unicode() == kLfSymbol) {
      r += QLatin1Char('\n');
    } else {
      r += c;
    }
  }
  return r;
}

// Splits text at CR LF, CR and LF, as the platform's string lists do.
QStringList splitLines(const QString &Text) {
  QStringList lines;
  const qsizetype n = Text.size();
  qsizetype start = 0;
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = Text.at(i);
    if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
      lines.append(Text.mid(start, i - start));
      // The LF of a CR LF pair is skipped here, otherwise each such pair would add an empty line.
      if (c == QLatin1Char('\r') && i + 1 < n && Text.at(i + 1) == QLatin1Char('\n')) ++i;
      start = i + 1;
    }
  }
  // Only text after the last break makes a further line: "a" CR LF gives one line, and "a" CR LF
  // "b" gives two.
  if (start < n) lines.append(Text.mid(start));
  return lines;
}

// The text of a file: its byte-order mark decides; without one, UTF-16 when
// the caller says so or the bytes look like it, else the settings files' way
// of the decoder (UTF-8, runs of other bytes as Windows-1252).
QString decodeFile(const QByteArray &Data, TIniEncoding &Encoding, bool &ReadAs1252) {
  // Encoding works in both directions: it comes in as the caller's assumption for data without a
  // mark and goes out as the encoding really used, which later decides how the file is saved.
  ReadAs1252 = false;
  // Stateless makes the decoder finish with the bytes it is given; a sequence cut off at the end
  // is not held back for a further call.
  auto decode = [](QStringConverter::Encoding e, const QByteArray &bytes) {
    QStringDecoder dec(e, QStringConverter::Flag::Stateless);
    return QString(dec.decode(bytes));
  };
  int markSize = 0;
  // A mark outranks whatever the caller passed in. It is cut off before decoding, so that it
  // cannot become part of the first line.
  switch (TextBomCodePage(Data, &markSize)) {
    case CpUtf8:
      Encoding = TIniEncoding::Utf8;
      return decode(QStringConverter::Utf8, Data.mid(markSize));
    case CpUtf16LE:
      Encoding = TIniEncoding::Utf16LE;
      return decode(QStringConverter::Utf16LE, Data.mid(markSize));
    case CpUtf16BE:
      Encoding = TIniEncoding::Utf16BE;
      return decode(QStringConverter::Utf16BE, Data.mid(markSize));
    default: break;
  }
  int wide = 0;
  // The guess from the bytes is made only when the caller has not already named one of the UTF-16
  // forms.
  if (Encoding != TIniEncoding::Utf16LE && Encoding != TIniEncoding::Utf16BE && LooksLikeUtf16(Data, wide))
    Encoding = wide == CpUtf16LE ? TIniEncoding::Utf16LE : TIniEncoding::Utf16BE;
  switch (Encoding) {
    case TIniEncoding::Utf16LE: return decode(QStringConverter::Utf16LE, Data);
    case TIniEncoding::Utf16BE: return decode(QStringConverter::Utf16BE, Data);
    case TIniEncoding::Utf8:
    case TIniEncoding::Ansi:
    default: {
      // Utf8 passed in for data without a mark also ends up as Ansi, so a file that had no mark is
      // saved without one.
      Encoding = TIniEncoding::Ansi;
      return DecodeUtf8Or1252(Data, &ReadAs1252);
    }
  }
}

QByteArray encodeText(const QString &Text, TIniEncoding Encoding) {
  switch (Encoding) {
    case TIniEncoding::Utf8: return TextBomBytes(CpUtf8) + Text.toUtf8();
    case TIniEncoding::Utf16LE: {
      // The encoder writes no mark unless told to, so the mark is put in front by hand, here and
      // in the big-endian case.
      QStringEncoder enc(QStringConverter::Utf16LE);
      return TextBomBytes(CpUtf16LE) + QByteArray(enc.encode(Text));
    }
    case TIniEncoding::Utf16BE: {
      QStringEncoder enc(QStringConverter::Utf16BE);
      return TextBomBytes(CpUtf16BE) + QByteArray(enc.encode(Text));
    }
    case TIniEncoding::Ansi:
    default: {
      QByteArray bytes = Text.toUtf8();
      // Text with NULs where UTF-16 has them would load as UTF-16 without
      // mark: the UTF-8 mark keeps it what it is.
      int probe = 0;
      // Such a file is recognised as Utf8 on its next load and then keeps the mark in later saves.
      if (bytes.contains('\0') && LooksLikeUtf16(bytes, probe)) bytes.prepend(TextBomBytes(CpUtf8));
      return bytes;
    }
  }
}

// Does not return, so LoadValues can carry on after each check without a return of its own.
[[noreturn]] void raiseOpenError(const QString &FileName, int Code) {
  throw EFOpenError(SafeFormat(BvTrRes(rsFOpenErrorEx), FileName, SystemErrorMessage(Code)), Code);
}

// Removes the temporary files that writers of FileName left when they died
// mid-save (RemoveDeadReplacements), beside the file a link names.
void removeDeadTemporaries(const QString &FileName) {
  QString target = FileName;
  const QFileInfo fi(FileName);
  if (fi.isSymLink()) {
    // The temporary files lie beside the file the link names.
    QString t = fi.canonicalFilePath();
    // canonicalFilePath is empty when the link's target does not exist; the target as the link
    // names it is used then.
    if (t.isEmpty()) t = fi.symLinkTarget();
    if (!t.isEmpty()) target = t;
  }
  const QFileInfo ti(target);
  RemoveDeadReplacements(ti.absolutePath(), ti.fileName());
}

}  // namespace

QString DecodeTextFileBytes(const QByteArray &Data, TIniEncoding &Encoding, bool &ReadAs1252) {
  return decodeFile(Data, Encoding, ReadAs1252);
}

QString IniEncodingName(TIniEncoding Encoding) {
  switch (Encoding) {
    case TIniEncoding::Utf8: return QStringLiteral("UTF-8");
    case TIniEncoding::Utf16LE: return QStringLiteral("UTF-16LE");
    case TIniEncoding::Utf16BE: return QStringLiteral("UTF-16BE");
    case TIniEncoding::Ansi:
    default: return QStringLiteral("ANSI");
  }
}

// ---------------------------------------------------------------------------
// TMemIniFile

TMemIniFile::TMemIniFile(const QString &FileName, TIniEncoding Encoding, TIniLineBreaks LineBreaks)
    : FFileName(FileName), FEncoding(Encoding), FLineBreaks(LineBreaks) {
  // The virtual Changed called during this load is the empty one of this class, because a derived
  // part does not exist yet. Reading a file in the constructor therefore leaves no save pending.
  LoadValues();
}

// The lookup tables hold list iterators. Moving a std::list keeps iterators to its elements valid,
// so the moved tables fit the moved lists without a rebuild; a copy would point into the source,
// and copying is deleted.
TMemIniFile::TMemIniFile(TMemIniFile &&Other) noexcept = default;
TMemIniFile &TMemIniFile::operator=(TMemIniFile &&Other) noexcept = default;
TMemIniFile::~TMemIniFile() = default;

// The old contents go first, so a reload that finds no file or fails leaves the object empty
// rather than holding another file's entries. FEncoding stays as it was until data has been
// decoded.
void TMemIniFile::LoadValues() {
  FSections.clear();
  FSectionIndex.clear();
  FReadAs1252 = false;
  if (FFileName.isEmpty()) return;
  // Opened without waiting: opening a FIFO for reading would block until a
  // writer comes, reading a device might never end.
  int fd = -1;
  do fd = ::open(EncodeFileName(FFileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // ENOTDIR arises when a part of the path before the last is a file, so nothing can exist below
    // it either.
    if (errno == ENOENT || errno == ENOTDIR) return;  // a missing file is an empty one
    raiseOpenError(FFileName, ErrnoToWinError(errno, FFileName));
  }
  QFile f;
  // From a successful open on, f owns the descriptor and closes it on every way out, the
  // exceptions below included. Only when this open fails must it be closed by hand.
  if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    raiseOpenError(FFileName, ERROR_ACCESS_DENIED_CODE);
  }
  // The check asks the open descriptor, not the name, so it describes the very file that is read
  // below even if the name is replaced meanwhile.
  struct stat st {};
  if (::fstat(fd, &st) != 0) raiseOpenError(FFileName, ErrnoToWinError(errno, FFileName));
  if (S_ISDIR(st.st_mode)) return;  // a folder is no ini file
  if (!S_ISREG(st.st_mode))
    throw EFOpenError(SafeFormat(BvTrRes(rsFOpenErrorEx), FFileName, BvTrRes("It is no regular file.")),
                      ERROR_ACCESS_DENIED_CODE);
  (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // readAll reports a failure only through error(), and errno may not have been set by it.
  // Clearing errno first avoids reporting a stale code; if it is still 0 after a failure, EIO
  // stands in.
  errno = 0;
  const QByteArray data = f.readAll();
  if (f.error() != QFileDevice::NoError) raiseOpenError(FFileName, ErrnoToWinError(errno ? errno : EIO, FFileName));
  const QString text = decodeFile(data, FEncoding, FReadAs1252);
  SetStrings(splitLines(text));
}

// Judged from the current contents, and only by the key being there; its value is not looked at.
// Adding or deleting that key in memory changes how the next save treats break symbols.
bool TMemIniFile::IsSuiteFile() const {
  if (FLineBreaks == TIniLineBreaks::Escaped) return true;
  const TIniSection *sec = FindSection(kUnicodeSection);
  return sec && FindKey(*sec, kEncodingKey) != sec->Lines.end();
}

// Works in two passes: the first stores names and values as they stand, the second decodes break
// symbols once the whole file is known. The marking section may come last in the file, so the
// first pass cannot decide this.
void TMemIniFile::SetStrings(const QStringList &Lines) {
  FSections.clear();
  FSectionIndex.clear();
  TIniSection *current = nullptr;
  bool symbols = false;
  for (const QString &raw : Lines) {
    const QString s = TrimCtl(raw);
    if (s.isEmpty() || s.at(0) == QLatin1Char(';')) continue;
    // Remembers whether any kept line holds a symbol, so that files without them skip the second
    // pass and the rebuild.
    if (!symbols)
      for (const QChar c : s)
        if (isBreakSymbol(c)) {
          symbols = true;
          break;
        }
    // A lone "[" does not pass, as its last character is not "]". "[ A ]" starts section "A", and
    // "[]" one with an empty name.
    if (s.at(0) == QLatin1Char('[') && s.at(s.size() - 1) == QLatin1Char(']')) {
      // A repeated name gets a section of its own. The pointer stays valid while more sections
      // follow, because a std::list does not move its elements.
      current = &AddSection(TrimCtl(s.mid(1, s.size() - 2)));
      continue;
    }
    if (!current) continue;  // lines before the first section
    TIniLine line;
    // Only the first "=" splits: "a=b=c" gives name "a" and value "b=c", and "a=" gives an empty
    // value that still counts as a pair.
    const qsizetype eq = s.indexOf(QLatin1Char('='));
    if (eq >= 0) {
      line.Name = TrimCtl(s.left(eq));
      line.Value = TrimCtl(s.mid(eq + 1));
    } else {
      line.Name = s;
      line.IsPair = false;
    }
    AddLine(*current, std::move(line));
  }
  // Only the suite's own files carry line breaks and escapes as symbols;
  // whether a file is one shows only once all of it is read.
  if (symbols && IsSuiteFile()) {
    for (TIniSection &sec : FSections) {
      sec.Name = decodeBreaks(sec.Name);
      for (TIniLine &l : sec.Lines) {
        l.Name = decodeBreaks(l.Name);
        l.Value = decodeBreaks(l.Value);
      }
    }
    // Decoding may have changed names, and the tables still carry keys made from the undecoded
    // ones.
    RebuildIndex();
  }
  Changed();
}

// The counterpart of SetStrings. It asks IsSuiteFile just as the reader does, so what is escaped
// here is unescaped on loading.
QStringList TMemIniFile::GetStrings() const {
  const bool escape = IsSuiteFile();
  QStringList out;
  for (const TIniSection &sec : FSections) {
    out.append(QLatin1Char('[') + encodeBreaks(sec.Name, escape) + QLatin1Char(']'));
    for (const TIniLine &l : sec.Lines)
      out.append(l.IsPair ? encodeBreaks(l.Name, escape) + QLatin1Char('=') + encodeBreaks(l.Value, escape)
                          : encodeBreaks(l.Name, escape));
    out.append(QString());
  }
  return out;
}

// A section A with k=1 gives "[A]", "k=1" and an empty line, each ended by CR LF, behind the mark
// of FEncoding if it has one.
QByteArray TMemIniFile::SaveToBytes() const {
  QString text;
  for (const QString &l : GetStrings()) {
    text += l;
    text += QLatin1String("\r\n");
  }
  return encodeText(text, FEncoding);
}

// Leftovers of dead writers are removed before the new temporary file is made. The contents in
// memory are not altered, so a failed save can be repeated.
void TMemIniFile::UpdateFile() {
  removeDeadTemporaries(FFileName);
  // The old file stays intact unless the whole new one is on disk.
  TAtomicWriteOptions options;
  if (FOwnerOnly) options.Mode = 0600;
  const int code = WriteFileAtomic(FFileName, SaveToBytes(), options);
  if (code != 0) throw EWriteError(SafeFormat(BvTrRes("Error writing to \"%s\""), FFileName), code);
}

// No file on disk is renamed. Without Reload the contents stay, and the next save writes them
// under the new name.
void TMemIniFile::Rename(const QString &FileName, bool Reload) {
  FFileName = FileName;
  if (Reload) LoadValues();
}

// Walks both lists from the front, so the first entry under a name is the one that comes first in
// the file, as lookups expect. Bare lines are left out of the tables.
void TMemIniFile::RebuildIndex() {
  FSectionIndex.clear();
  for (auto it = FSections.begin(); it != FSections.end(); ++it) {
    FSectionIndex[it->Name.toCaseFolded()].Items.push_back(it);
    it->Index.clear();
    for (auto l = it->Lines.begin(); l != it->Lines.end(); ++l)
      if (l->IsPair) it->Index[l->Name.toCaseFolded()].Items.push_back(l);
  }
}

const TMemIniFile::TIniSection *TMemIniFile::FindSection(const QString &Section) const {
  const auto it = FSectionIndex.find(Section.toCaseFolded());
  return it == FSectionIndex.end() || it->second.Empty() ? nullptr : &*it->second.First();
}

// Dropping const is allowed here because this object was not const to begin with.
TMemIniFile::TIniSection *TMemIniFile::FindSection(const QString &Section) {
  return const_cast<TIniSection *>(static_cast<const TMemIniFile *>(this)->FindSection(Section));
}

// Does not look for an existing section of that name. WriteString checks beforehand; SetStrings
// relies on getting a second one.
TMemIniFile::TIniSection &TMemIniFile::AddSection(const QString &Section) {
  FSections.push_back(TIniSection{Section, {}, {}});
  FSectionIndex[Section.toCaseFolded()].Items.push_back(std::prev(FSections.end()));
  return FSections.back();
}

// Bare lines go into the list only: they are saved again in their place, but no key lookup finds
// them.
void TMemIniFile::AddLine(TIniSection &Sec, TIniLine Line) {
  Sec.Lines.push_back(std::move(Line));
  const TIniLine &l = Sec.Lines.back();
  if (l.IsPair) Sec.Index[l.Name.toCaseFolded()].Items.push_back(std::prev(Sec.Lines.end()));
}

TMemIniFile::TLineList::iterator TMemIniFile::FindKey(TIniSection &Sec, const QString &Ident) {
  const auto it = Sec.Index.find(Ident.toCaseFolded());
  return it == Sec.Index.end() || it->second.Empty() ? Sec.Lines.end() : it->second.First();
}

// The cast only shares the lookup above, which changes nothing; the result turns back into a const
// iterator.
TMemIniFile::TLineList::const_iterator TMemIniFile::FindKey(const TIniSection &Sec, const QString &Ident) {
  return FindKey(const_cast<TIniSection &>(Sec), Ident);
}

// Default stands for a missing section or key only. A key stored with an empty value gives that
// empty value.
QString TMemIniFile::ReadString(const QString &Section, const QString &Ident, const QString &Default) const {
  if (const TIniSection *sec = FindSection(Section)) {
    const auto k = FindKey(*sec, Ident);
    if (k != sec->Lines.end()) return k->Value;
  }
  return Default;
}

void TMemIniFile::WriteString(const QString &Section, const QString &Ident, const QString &Value) {
  TIniSection *sec = FindSection(Section);
  if (!sec) sec = &AddSection(Section);
  const auto k = FindKey(*sec, Ident);
  if (k != sec->Lines.end()) {
    // The key takes the caller's spelling: writing "width" over "Width" renames it in the file.
    // The table needs no update, since both fold to the same key and the line keeps its place.
    k->Name = Ident;
    k->Value = Value;
  } else {
    AddLine(*sec, TIniLine{Ident, Value, true});
  }
  Changed();
}

int TMemIniFile::ReadInteger(const QString &Section, const QString &Ident, int Default) const {
  return StrToIntDef(ReadString(Section, Ident, QString()), Default);
}

void TMemIniFile::WriteInteger(const QString &Section, const QString &Ident, int Value) {
  WriteString(Section, Ident, QString::number(Value));
}

// A stored "2" is true, while a text that is no number, such as "yes", gives Default.
bool TMemIniFile::ReadBool(const QString &Section, const QString &Ident, bool Default) const {
  return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TMemIniFile::WriteBool(const QString &Section, const QString &Ident, bool Value) {
  WriteString(Section, Ident, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

// A key that occurs twice is listed twice, in file order.
QStringList TMemIniFile::ReadSection(const QString &Section) const {
  QStringList r;
  if (const TIniSection *sec = FindSection(Section))
    for (const TIniLine &l : sec->Lines)
      if (l.IsPair) r.append(l.Name);
  return r;
}

QStringList TMemIniFile::ReadSections() const {
  QStringList r;
  for (const TIniSection &s : FSections) r.append(s.Name);
  return r;
}

QStringList TMemIniFile::ReadSectionValues(const QString &Section) const {
  QStringList r;
  if (const TIniSection *sec = FindSection(Section))
    for (const TIniLine &l : sec->Lines) r.append(l.IsPair ? l.Name + QLatin1Char('=') + l.Value : l.Name);
  return r;
}

// A section without any lines exists too, for instance after EraseSectionValues.
bool TMemIniFile::SectionExists(const QString &Section) const { return FindSection(Section) != nullptr; }

bool TMemIniFile::ValueExists(const QString &Section, const QString &Ident) const {
  const TIniSection *sec = FindSection(Section);
  return sec && FindKey(*sec, Ident) != sec->Lines.end();
}

void TMemIniFile::EraseSection(const QString &Section) {
  const auto it = FSectionIndex.find(Section.toCaseFolded());
  if (it == FSectionIndex.end() || it->second.Empty()) return;
  // The iterator is copied out before the table entry is changed, since the entry may be gone by
  // the time the list element is erased. With two sections of the same name, the second becomes
  // the one that reads and writes address.
  const TSectionList::iterator sec = it->second.First();
  it->second.PopFirst();
  if (it->second.Empty()) FSectionIndex.erase(it);
  FSections.erase(sec);
  Changed();
}

void TMemIniFile::DeleteKey(const QString &Section, const QString &Ident) {
  TIniSection *sec = FindSection(Section);
  if (!sec) return;
  const auto it = sec->Index.find(Ident.toCaseFolded());
  if (it == sec->Index.end() || it->second.Empty()) return;
  // Same order as in EraseSection: copy the iterator, update the table, then erase the line. A
  // later line with the same key then becomes the readable one.
  const TLineList::iterator line = it->second.First();
  it->second.PopFirst();
  if (it->second.Empty()) sec->Index.erase(it);
  sec->Lines.erase(line);
  Changed();
}

void TMemIniFile::Clear() {
  FSections.clear();
  FSectionIndex.clear();
  Changed();
}

// ---------------------------------------------------------------------------
// TUnicodeIniFile

TUnicodeIniFile::TUnicodeIniFile(const QString &FileName, bool ReadOnly)
    : TMemIniFile(FileName), FReadOnly(ReadOnly) {}

TUnicodeIniFile TUnicodeIniFile::CreateForRead(const QString &FileName) {
  return TUnicodeIniFile(FileName, true);
}

TUnicodeIniFile TUnicodeIniFile::CreateForWrite(const QString &FileName, bool ClearEntries) {
  // An existing file that cannot be read raises here, before a writer exists that could replace
  // it.
  TUnicodeIniFile ini(FileName, false);
  if (ClearEntries) ini.Clear();
  // Replaces the encoding found on loading, so a file read as UTF-8 is converted by its next save.
  // The text stored under "Encoding" does not steer this.
  ini.SetEncoding(TIniEncoding::Utf16LE);
  if (ClearEntries || !ini.ValueExists(kUnicodeSection, kEncodingKey))
    ini.WriteString(kUnicodeSection, kEncodingKey, QStringLiteral("UTF-16LE"));
  // A file opened for writing is always saved, changed or not.
  ini.FPending = true;
  return ini;
}

// The base constructor moves only the base part of Other, so its three flags can still be read
// afterwards. CreateForWrite may return through this constructor; disarming the source keeps its
// destructor from saving emptied contents.
TUnicodeIniFile::TUnicodeIniFile(TUnicodeIniFile &&Other) noexcept
    : TMemIniFile(std::move(Other)),
      FReadOnly(Other.FReadOnly),
      FPending(Other.FPending),
      FSaveFailed(Other.FSaveFailed) {
  // Only one object may save the file.
  Other.FReadOnly = true;
  Other.FPending = false;
}

TUnicodeIniFile::~TUnicodeIniFile() {
  // A write after a successful UpdateFile sets FPending again and is saved here. After a failed
  // one nothing is saved here, even if further changes were made, until an UpdateFile succeeds.
  if (FReadOnly || !FPending || FSaveFailed) return;
  // An exception that left a destructor would end the program, so both handlers stop it and only
  // log.
  try {
    UpdateFile();
  } catch (const EBvError &e) {
    qWarning().noquote() << e.Message();
  } catch (...) {
    qWarning().noquote() << "Error writing to" << FFileName;
  }
}

void TUnicodeIniFile::UpdateFile() {
  if (FReadOnly) return;
  try {
    TMemIniFile::UpdateFile();
  } catch (...) {
    // FPending stays true, so a failed save still counts as outstanding and the caller can try
    // UpdateFile again.
    FSaveFailed = true;
    throw;
  }
  FSaveFailed = false;
  FPending = false;
}

void TUnicodeIniFile::WriteProgramInfo(const QString &Ident, const QString &Value) {
  WriteString(kUnicodeSection, Ident, Value);
}

// The values go through WriteString, so calling this again replaces the two entries instead of
// adding more.
void TUnicodeIniFile::WriteProgramHeader(const QString &Program, const QString &Version) {
  WriteProgramInfo(QStringLiteral("Program"), Program.isEmpty() ? ProgramDisplayName() : Program);
  WriteProgramInfo(QStringLiteral("Version"), Version.isEmpty() ? ProgramVersionName() : Version);
}

qint64 TMemIniFile::ReadInt64(const QString &Section, const QString &Ident, qint64 Default) const {
  return StrToInt64Def(ReadString(Section, Ident, QString()), Default);
}

void TMemIniFile::WriteInt64(const QString &Section, const QString &Ident, qint64 Value) {
  WriteString(Section, Ident, QString::number(Value));
}

void TMemIniFile::EraseSectionValues(const QString &Section) {
  if (TIniSection *sec = FindSection(Section)) {
    // A section that is already empty is no change and sets no pending save.
    if (sec->Lines.empty()) return;
    sec->Lines.clear();
    sec->Index.clear();
    Changed();
  }
}

bool ReadBoolFromIni(const QString &FileName, const QString &Section, const QString &Ident, bool Default) {
  // A missing file loads as an empty object and gives Default through ReadBool; one that cannot be
  // read raises EFOpenError, caught below. Exceptions of other kinds, such as lack of memory, pass
  // on to the caller.
  try {
    const TMemIniFile ini(FileName);
    return ini.ReadBool(Section, Ident, Default);
  } catch (const EBvError &) {
    return Default;
  }
}
