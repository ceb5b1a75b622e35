// The settings-file engine meets any bytes: a file of any encoding loads, and
// what a save writes loads back to the same lines (nothing lost, nothing
// added), for the plain engine and for the suite's UTF-16 settings file.
#include "FuzzSupport.h"

#include "Exceptions.h"
#include "IniFileUtils.h"

#include <QStringList>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  bvfuzz::TInput in(Data, Size);
  const quint8 mode = in.Byte();
  // An optional value to write, before the file's bytes.
  const QString value = (mode & 1) ? QString::fromUtf8(in.Until('\0')) : QString();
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
    if (back.ReadString(QStringLiteral("Fuzz"), QStringLiteral("Value"), QString()) != written)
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
    }
  } catch (const EBvError &) {
    // A clear error is an acceptable answer to a file that cannot be used.
  }
  return 0;
}
