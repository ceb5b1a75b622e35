/*
 * Saves a small ini file and compares its bytes with the expected UTF-16LE text, then reads
 * integers from a hand-written file. There the fallback 7, equal to none of the stored numbers,
 * shows which texts were refused.
 */
#include "IniFileUtils.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

namespace {
QByteArray utf16le(const QString &s) {
  return QByteArray(reinterpret_cast<const char *>(s.utf16()), s.size() * 2);
}
}  // namespace

TEST(UnicodeIniFile, NewFileHasExactBytes) {
  const QString f = bvtest::newTempDir() + "/new.ini";
  {
    auto ini = TUnicodeIniFile::CreateForWrite(f, true);
    ini.WriteString("S", "X", "1");
    ini.UpdateFile();
  }
  EXPECT_EQ(bvtest::readFile(f),
            QByteArray("\xFF\xFE") + utf16le("[Unicode]\r\nEncoding=UTF-16LE\r\n\r\n[S]\r\nX=1\r\n\r\n"));
  auto rd = TUnicodeIniFile::CreateForRead(f);
  EXPECT_EQ(rd.ReadString("s", "x", "d"), "1");
  EXPECT_EQ(rd.Encoding(), TIniEncoding::Utf16LE);
}

TEST(UnicodeIniFile, ReadInt64) {
  const QString f = bvtest::newTempDir() + "/n.ini";
  bvtest::writeFile(f, "[N]\r\na=0x1F\r\nb=0X1f\r\nc=0x\r\nd=-12\r\ne=$10\r\nf=bad\r\n");
  auto ini = TUnicodeIniFile::CreateForRead(f);
  EXPECT_EQ(ini.ReadInt64("N", "a", 7), 31);
  EXPECT_EQ(ini.ReadInt64("N", "b", 7), 31);
  // A prefix without digits is no number and gives the fallback, as does "bad". With digits, "$10"
  // is hexadecimal and gives 16.
  EXPECT_EQ(ini.ReadInt64("N", "c", 7), 7);
  EXPECT_EQ(ini.ReadInt64("N", "d", 7), -12);
  EXPECT_EQ(ini.ReadInt64("N", "e", 7), 16);
  EXPECT_EQ(ini.ReadInt64("N", "f", 7), 7);
}
