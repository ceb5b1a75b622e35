#include "IniFileUtils.h"

#include "files/ExtFileTools.h"
#include "files/FileCopy.h"
#include "GnuGetText.h"
#include "StringUtils.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cerrno>

namespace {

const QString kUnicodeSection = QStringLiteral("Unicode");
const QString kEncodingKey = QStringLiteral("Encoding");

constexpr char16_t kCrSymbol = 0x240D;  // SYMBOL FOR CARRIAGE RETURN
constexpr char16_t kLfSymbol = 0x240A;  // SYMBOL FOR LINE FEED

// A saved line never holds a line break: CR and LF become their symbols.
QString encodeBreaks(const QString &S) {
  if (!S.contains(QLatin1Char('\r')) && !S.contains(QLatin1Char('\n'))) return S;
  QString r = S;
  r.replace(QLatin1Char('\r'), QChar(kCrSymbol));
  r.replace(QLatin1Char('\n'), QChar(kLfSymbol));
  return r;
}

QString decodeBreaks(const QString &S) {
  if (!S.contains(QChar(kCrSymbol)) && !S.contains(QChar(kLfSymbol))) return S;
  QString r = S;
  r.replace(QChar(kCrSymbol), QLatin1Char('\r'));
  r.replace(QChar(kLfSymbol), QLatin1Char('\n'));
  return r;
}

// Splits text at CR LF, CR and LF, as the platform's string lists do.
QStringList splitLines(const QString &Text) {
  QStringList lines;
  const int n = Text.size();
  int start = 0;
  for (int i = 0; i < n; ++i) {
    const QChar c = Text.at(i);
    if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
      lines.append(Text.mid(start, i - start));
      if (c == QLatin1Char('\r') && i + 1 < n && Text.at(i + 1) == QLatin1Char('\n')) ++i;
      start = i + 1;
    }
  }
  if (start < n) lines.append(Text.mid(start));
  return lines;
}

QString decodeFile(const QByteArray &Data, TIniEncoding &Encoding, bool &ReadAs1252) {
  ReadAs1252 = false;
  auto decode = [](QStringConverter::Encoding e, const QByteArray &bytes) {
    QStringDecoder dec(e, QStringConverter::Flag::Stateless);
    return QString(dec.decode(bytes));
  };
  if (Data.startsWith("\xEF\xBB\xBF")) {
    Encoding = TIniEncoding::Utf8;
    return decode(QStringConverter::Utf8, Data.mid(3));
  }
  if (Data.startsWith("\xFF\xFE")) {
    Encoding = TIniEncoding::Utf16LE;
    return decode(QStringConverter::Utf16LE, Data.mid(2));
  }
  if (Data.startsWith("\xFE\xFF")) {
    Encoding = TIniEncoding::Utf16BE;
    return decode(QStringConverter::Utf16BE, Data.mid(2));
  }
  switch (Encoding) {
    case TIniEncoding::Utf16LE: return decode(QStringConverter::Utf16LE, Data);
    case TIniEncoding::Utf16BE: return decode(QStringConverter::Utf16BE, Data);
    case TIniEncoding::Utf8:
    case TIniEncoding::Ansi:
    default: {
      // Text without mark: UTF-8 when valid, else Windows-1252 ("ANSI").
      bool utf8 = true;
      QString text = DecodeAnsiText(Data, &utf8);
      ReadAs1252 = !utf8;
      Encoding = TIniEncoding::Ansi;
      return text;
    }
  }
}

QByteArray encodeText(const QString &Text, TIniEncoding Encoding) {
  switch (Encoding) {
    case TIniEncoding::Utf8: return QByteArray("\xEF\xBB\xBF") + Text.toUtf8();
    case TIniEncoding::Utf16LE: {
      QStringEncoder enc(QStringConverter::Utf16LE);
      return QByteArray("\xFF\xFE") + QByteArray(enc.encode(Text));
    }
    case TIniEncoding::Utf16BE: {
      QStringEncoder enc(QStringConverter::Utf16BE);
      return QByteArray("\xFE\xFF") + QByteArray(enc.encode(Text));
    }
    case TIniEncoding::Ansi:
    default:
      return Text.toUtf8();
  }
}

}  // namespace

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

TMemIniFile::TMemIniFile(const QString &FileName, TIniEncoding Encoding)
    : FFileName(FileName), FEncoding(Encoding) {
  LoadValues();
}

TMemIniFile::TMemIniFile(TMemIniFile &&Other) noexcept = default;
TMemIniFile &TMemIniFile::operator=(TMemIniFile &&Other) noexcept = default;
TMemIniFile::~TMemIniFile() = default;

void TMemIniFile::LoadValues() {
  FSections.clear();
  FSectionIndexValid = false;
  FReadAs1252 = false;
  if (FFileName.isEmpty()) return;
  const QFileInfo fi(FFileName);
  if (!fi.exists() || fi.isDir()) return;
  QFile f(FFileName);
  if (!f.open(QIODevice::ReadOnly)) {
    const int code = ErrnoToWinError(errno ? errno : EACCES, FFileName);
    throw EFOpenError(SafeFormat(BvTrRes("Cannot open file \"%s\". %s"), FFileName, SystemErrorMessage(code)),
                      code);
  }
  errno = 0;
  const QByteArray data = f.readAll();
  if (f.error() != QFileDevice::NoError) {
    const int code = ErrnoToWinError(errno ? errno : EIO, FFileName);
    throw EFOpenError(SafeFormat(BvTrRes("Cannot open file \"%s\". %s"), FFileName, SystemErrorMessage(code)),
                      code);
  }
  const QString text = decodeFile(data, FEncoding, FReadAs1252);
  SetStrings(splitLines(text));
}

void TMemIniFile::SetStrings(const QStringList &Lines) {
  FSections.clear();
  FSectionIndexValid = false;
  TIniSection *current = nullptr;
  for (const QString &raw : Lines) {
    const QString s = TrimCtl(raw);
    if (s.isEmpty() || s.at(0) == QLatin1Char(';')) continue;
    if (s.at(0) == QLatin1Char('[') && s.at(s.size() - 1) == QLatin1Char(']')) {
      current = &AddSection(decodeBreaks(TrimCtl(s.mid(1, s.size() - 2))));
      continue;
    }
    if (!current) continue;  // lines before the first section
    TIniLine line;
    const int eq = s.indexOf(QLatin1Char('='));
    if (eq >= 0) {
      line.Name = decodeBreaks(TrimCtl(s.left(eq)));
      line.Value = decodeBreaks(TrimCtl(s.mid(eq + 1)));
    } else {
      line.Name = decodeBreaks(s);
      line.IsPair = false;
    }
    current->Lines.push_back(std::move(line));
  }
  Changed();
}

QStringList TMemIniFile::GetStrings() const {
  QStringList out;
  for (const TIniSection &sec : FSections) {
    out.append(QLatin1Char('[') + encodeBreaks(sec.Name) + QLatin1Char(']'));
    for (const TIniLine &l : sec.Lines)
      out.append(l.IsPair ? encodeBreaks(l.Name) + QLatin1Char('=') + encodeBreaks(l.Value) : encodeBreaks(l.Name));
    out.append(QString());
  }
  return out;
}

QByteArray TMemIniFile::SaveToBytes() const {
  QString text;
  for (const QString &l : GetStrings()) {
    text += l;
    text += QLatin1String("\r\n");
  }
  return encodeText(text, FEncoding);
}

void TMemIniFile::UpdateFile() {
  // The old file stays intact unless the whole new one is on disk.
  TAtomicWriteOptions options;
  if (FOwnerOnly) options.Mode = 0600;
  const int code = WriteFileAtomic(FFileName, SaveToBytes(), options);
  if (code != 0) throw EWriteError(SafeFormat(BvTrRes("Error writing to \"%s\""), FFileName), code);
}

void TMemIniFile::Rename(const QString &FileName, bool Reload) {
  FFileName = FileName;
  if (Reload) LoadValues();
}

const TMemIniFile::TIniSection *TMemIniFile::FindSection(const QString &Section) const {
  if (!FSectionIndexValid) {
    FSectionIndex.clear();
    for (int i = 0; i < int(FSections.size()); ++i) {
      const QString key = FSections[size_t(i)].Name.toCaseFolded();
      if (!FSectionIndex.contains(key)) FSectionIndex.insert(key, i);
    }
    FSectionIndexValid = true;
  }
  const auto it = FSectionIndex.constFind(Section.toCaseFolded());
  return it == FSectionIndex.constEnd() ? nullptr : &FSections[size_t(*it)];
}

TMemIniFile::TIniSection *TMemIniFile::FindSection(const QString &Section) {
  return const_cast<TIniSection *>(static_cast<const TMemIniFile *>(this)->FindSection(Section));
}

TMemIniFile::TIniSection &TMemIniFile::AddSection(const QString &Section) {
  FSections.push_back(TIniSection{Section, {}, {}, false});
  if (FSectionIndexValid) {
    const QString key = Section.toCaseFolded();
    if (!FSectionIndex.contains(key)) FSectionIndex.insert(key, int(FSections.size()) - 1);
  }
  return FSections.back();
}

int TMemIniFile::FindKey(const TIniSection &Sec, const QString &Ident) {
  if (!Sec.IndexValid) {
    Sec.Index.clear();
    for (int i = 0; i < int(Sec.Lines.size()); ++i) {
      const TIniLine &l = Sec.Lines[size_t(i)];
      if (!l.IsPair) continue;
      const QString key = l.Name.toCaseFolded();
      if (!Sec.Index.contains(key)) Sec.Index.insert(key, i);
    }
    Sec.IndexValid = true;
  }
  return Sec.Index.value(Ident.toCaseFolded(), -1);
}

QString TMemIniFile::ReadString(const QString &Section, const QString &Ident, const QString &Default) const {
  if (const TIniSection *sec = FindSection(Section)) {
    const int k = FindKey(*sec, Ident);
    if (k >= 0) return sec->Lines[size_t(k)].Value;
  }
  return Default;
}

void TMemIniFile::WriteString(const QString &Section, const QString &Ident, const QString &Value) {
  TIniSection *sec = FindSection(Section);
  if (!sec) sec = &AddSection(Section);
  const int k = FindKey(*sec, Ident);
  if (k >= 0) {
    TIniLine &l = sec->Lines[size_t(k)];
    l.Name = Ident;
    l.Value = Value;
  } else {
    sec->Lines.push_back(TIniLine{Ident, Value, true});
    sec->Index.insert(Ident.toCaseFolded(), int(sec->Lines.size()) - 1);
  }
  Changed();
}

int TMemIniFile::ReadInteger(const QString &Section, const QString &Ident, int Default) const {
  return StrToIntDef(ReadString(Section, Ident, QString()), Default);
}

void TMemIniFile::WriteInteger(const QString &Section, const QString &Ident, int Value) {
  WriteString(Section, Ident, QString::number(Value));
}

bool TMemIniFile::ReadBool(const QString &Section, const QString &Ident, bool Default) const {
  return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TMemIniFile::WriteBool(const QString &Section, const QString &Ident, bool Value) {
  WriteString(Section, Ident, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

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

bool TMemIniFile::SectionExists(const QString &Section) const { return FindSection(Section) != nullptr; }

bool TMemIniFile::ValueExists(const QString &Section, const QString &Ident) const {
  const TIniSection *sec = FindSection(Section);
  return sec && FindKey(*sec, Ident) >= 0;
}

void TMemIniFile::EraseSection(const QString &Section) {
  if (const TIniSection *sec = FindSection(Section)) {
    FSections.erase(FSections.begin() + (sec - FSections.data()));
    FSectionIndexValid = false;
    Changed();
  }
}

void TMemIniFile::DeleteKey(const QString &Section, const QString &Ident) {
  if (TIniSection *sec = FindSection(Section)) {
    const int k = FindKey(*sec, Ident);
    if (k < 0) return;
    sec->Lines.erase(sec->Lines.begin() + k);
    sec->IndexValid = false;
    Changed();
  }
}

void TMemIniFile::Clear() {
  FSections.clear();
  FSectionIndexValid = false;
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
  TUnicodeIniFile ini(FileName, false);
  if (ClearEntries) ini.Clear();
  ini.SetEncoding(TIniEncoding::Utf16LE);
  if (ClearEntries || !ini.ValueExists(kUnicodeSection, kEncodingKey))
    ini.WriteString(kUnicodeSection, kEncodingKey, QStringLiteral("UTF-16LE"));
  // A file opened for writing is always saved, changed or not.
  ini.FPending = true;
  return ini;
}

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
  if (FReadOnly || !FPending || FSaveFailed) return;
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
    FSaveFailed = true;
    throw;
  }
  FSaveFailed = false;
  FPending = false;
}

void TUnicodeIniFile::WriteProgramInfo(const QString &Ident, const QString &Value) {
  WriteString(kUnicodeSection, Ident, Value);
}

qint64 TMemIniFile::ReadInt64(const QString &Section, const QString &Ident, qint64 Default) const {
  return StrToInt64Def(ReadString(Section, Ident, QString()), Default);
}

void TMemIniFile::WriteInt64(const QString &Section, const QString &Ident, qint64 Value) {
  WriteString(Section, Ident, QString::number(Value));
}

void TMemIniFile::EraseSectionValues(const QString &Section) {
  if (TIniSection *sec = FindSection(Section)) {
    if (sec->Lines.empty()) return;
    sec->Lines.clear();
    sec->IndexValid = false;
    Changed();
  }
}

bool ReadBoolFromIni(const QString &FileName, const QString &Section, const QString &Ident, bool Default) {
  try {
    const TMemIniFile ini(FileName);
    return ini.ReadBool(Section, Ident, Default);
  } catch (const EBvError &) {
    return Default;
  }
}
