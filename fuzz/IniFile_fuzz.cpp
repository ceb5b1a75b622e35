// The settings-file engine meets any bytes: a file of any encoding loads, and
// what a save writes loads back to the same lines (nothing lost, nothing
// added), for the plain engine and for the suite's UTF-16 settings file. A
// value written to a settings file of the suite reads back exactly, line
// breaks and their symbols included.
#include "FuzzSupport.h"

#include "Exceptions.h"
#include "IniFileUtils.h"

#include <QStringList>

namespace {

bool hasBreak(const QString &S) { return S.contains(QLatin1Char('\r')) || S.contains(QLatin1Char('\n')); }

// What loading leaves of a value: blanks and control characters at its ends
// go, except line breaks, which are saved as symbols.
QString trimmedAsLoaded(const QString &S) {
  auto trimmed = [](QChar c) { return c.unicode() <= 0x20 && c != QLatin1Char('\r') && c != QLatin1Char('\n'); };
  qsizetype b = 0, e = S.size();
  while (b < e && trimmed(S.at(b))) ++b;
  while (e > b && trimmed(S.at(e - 1))) --e;
  return S.mid(b, e - b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  bvfuzz::TInput in(Data, Size);
  const quint8 mode = in.Byte();
  // An optional value to write, before the file's bytes; without the blanks at
  // its ends, which no load keeps.
  const QString value = (mode & 1) ? trimmedAsLoaded(QString::fromUtf8(in.Until('\0'))) : QString();
  const QByteArray bytes = in.Rest();
  bvfuzz::ResetScratch();
  const QString path = bvfuzz::WriteScratchFile(QStringLiteral("in.ini"), bytes);
  try {
    TMemIniFile ini(path);
    const QStringList sections = ini.ReadSections();
    for (const QString &section : sections.mid(0, 8)) {
      for (const QString &key : ini.ReadSection(section).mid(0, 8)) {
        (void)ini.ReadString(section, key, QString());
        (void)ini.ReadInteger(section, key, 0);
        (void)ini.ReadInt64(section, key, 0);
        (void)ini.ReadBool(section, key, false);
      }
    }
    if (mode & 1) ini.WriteString(QStringLiteral("Fuzz"), QStringLiteral("Value"), value);
    if ((mode & 2) && !sections.isEmpty()) ini.EraseSection(sections.first());
    const QString written = ini.ReadString(QStringLiteral("Fuzz"), QStringLiteral("Value"), QString());

    const QString saved = bvfuzz::WriteScratchFile(QStringLiteral("saved.ini"), ini.SaveToBytes());
    const TMemIniFile back(saved);
    if (back.GetStrings() != ini.GetStrings()) bvfuzz::Fail("a saved file loads back to other lines");
    // Another program's file has no way to keep a line break in a value.
    const bool suite = ini.ValueExists(QStringLiteral("Unicode"), QStringLiteral("Encoding"));
    if ((suite || !hasBreak(written)) &&
        back.ReadString(QStringLiteral("Fuzz"), QStringLiteral("Value"), QString()) != written)
      bvfuzz::Fail("a written value reads back changed after a save");

    if (mode & 4) {
      QStringList lines;
      {
        TUnicodeIniFile w = TUnicodeIniFile::CreateForWrite(path, false);
        if (mode & 1) w.WriteString(QStringLiteral("Fuzz"), QStringLiteral("Value"), value);
        w.UpdateFile();
        lines = w.GetStrings();
      }
      const TUnicodeIniFile r = TUnicodeIniFile::CreateForRead(path);
      if (r.GetStrings() != lines) bvfuzz::Fail("a settings file loads back to other lines");
      if ((mode & 1) && r.ReadString(QStringLiteral("Fuzz"), QStringLiteral("Value"), QString()) != value)
        bvfuzz::Fail("a value of a settings file reads back changed");
    }
  } catch (const EBvError &) {
    // A clear error is an acceptable answer to a file that cannot be used.
  }
  return 0;
}
