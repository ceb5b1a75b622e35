// The task files' mail settings in their settings-file section.
#include "mail/BuMailData.h"

#include "IniFileUtils.h"
#include "TestEnv.h"
#include "crypto/Crypt.h"

#include <gtest/gtest.h>

namespace {

using namespace BuMailDlg;

const QString Sec = QStringLiteral("Mail");

// Parses the lines in memory, with no file involved, and returns what ReadMailData makes of them.
// The header is a literal of its own and has to match Sec, or every case would see an empty
// section.
TMailData readSection(const QString &lines) {
  TMemIniFile ini(QString{});
  ini.SetStrings((QStringLiteral("[Mail]\n") + lines).split(QLatin1Char('\n')));
  TMailData d;
  ReadMailData(ini, Sec, d);
  return d;
}

TEST(BuMailData, DefaultsOfAnEmptySection) {
  const TMailData d = readSection(QString());
  EXPECT_EQ(d.Port, 25);
  EXPECT_EQ(d.SecureMode, stNone);
  EXPECT_EQ(d.LogMode, mmNone);
  EXPECT_EQ(d.ZipMode, zmNo);
  EXPECT_TRUE(d.SMTP.isEmpty() && d.Password.isEmpty() && d.Attachments.isEmpty() && d.CertFingerprint.isEmpty());
}

TEST(BuMailData, ReadingRules) {
  // Each row pairs section lines with its checks. `check` is a plain function pointer, so the
  // lambdas must not capture anything.
  struct Case {
    const char *name;
    QString lines;
    void (*check)(const TMailData &);
  } cases[] = {
      {"old SendLog", "SendLog=1", [](const TMailData &d) { EXPECT_EQ(d.LogMode, mmAlways); }},
      {"AttachLog wins", "AttachLog=2\nSendLog=1", [](const TMailData &d) { EXPECT_EQ(d.LogMode, mmError); }},
      {"encrypted zip without key", "AsZip=2\nEncrypt=", [](const TMailData &d) { EXPECT_EQ(d.ZipMode, zmYes); }},
      {"encrypted zip with key", "AsZip=2\nEncrypt=" + EncodePassword(QStringLiteral("k")),
       [](const TMailData &d) {
         // The key is stored encoded and comes back as plain text. In the row before, the same
         // AsZip=2 with an empty key falls back to zmYes.
         EXPECT_EQ(d.ZipMode, zmEncrypt);
         EXPECT_EQ(d.CryptKey, QStringLiteral("k"));
       }},
      {"out of range", "UseTLS=9\nAttachLog=-1\nAsZip=7\nPort=70000",
       [](const TMailData &d) {
         // Values outside their range turn into the defaults and are not clamped: port 70000 gives
         // 25, not 65535.
         EXPECT_EQ(d.SecureMode, stNone);
         EXPECT_EQ(d.LogMode, mmNone);
         EXPECT_EQ(d.ZipMode, zmNo);
         EXPECT_EQ(d.Port, 25);
       }},
      {"twelve attachments", [] {
         // Both %1 take the same number, so i = 3 gives "Attachment3=/a/3". Of the keys 0 to 11
         // ten are kept.
         QString s;
         for (int i = 0; i < 12; ++i) s += QStringLiteral("Attachment%1=/a/%1\n").arg(i);
         return s;
       }(),
       [](const TMailData &d) { EXPECT_EQ(AttachmentList(d.Attachments).size(), 10); }},
      {"attachments with gaps and blanks", "Attachment0=/logs/my log.txt\nAttachment5=/x,y.txt",
       [](const TMailData &d) {
         // The gap between 0 and 5 does not end the reading, and the comma in "/x,y.txt" does not
         // split the name, although commas separate the entries of Attachments.
         EXPECT_EQ(AttachmentList(d.Attachments), (QStringList{"/logs/my log.txt", "/x,y.txt"}));
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    c.check(readSection(c.lines));
  }
}

TEST(BuMailData, WrittenSectionReadsBackWithItsKeysInOrder) {
  TMailData d;
  d.SMTP = QStringLiteral("mail.example.org");
  d.Port = 587;
  d.Username = QStringLiteral("jürgen");
  // Typed in any script: nothing is lost on the way through the file.
  d.Password = QStringLiteral("pä€漢字🙂");
  d.CryptKey = QStringLiteral("ключ");
  d.Sender = QStringLiteral("Backup");
  d.ReplyTo = QStringLiteral("me@example.org");
  d.Recipients = QStringLiteral("a@example.org,#b@example.org,*c@example.org");
  d.Subject = QStringLiteral("%taskname% done");
  // The empty entry between the two commas has to vanish, and the quotes keep the comma in the
  // second name. Two files remain, numbered 0 and 1 without a gap.
  d.Attachments = QStringLiteral("/one file.txt,,\"/two,files.txt\"");
  d.SecureMode = stRequired;
  d.LogMode = mmError;
  d.ZipMode = zmEncrypt;
  d.CertFingerprint = QStringLiteral("AB:CD");
  const QString file = bvtest::newTempDir() + QStringLiteral("/task.buj");
  {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(file, true);
    // Left over from an earlier save with more attachments: WriteMailData must remove it, or the
    // removed file would come back on reading.
    ini.WriteString(Sec, QStringLiteral("Attachment7"), QStringLiteral("stale"));
    WriteMailData(ini, Sec, d);
    ini.UpdateFile();
  }
  // A fresh object reads the file, so the checks below see what UpdateFile wrote and not values
  // kept in memory.
  const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(file);
  QStringList keys;
  // Keeps the part before the first "=", so "Port=587" becomes "Port".
  for (const QString &line : ini.ReadSectionValues(Sec)) keys << line.section(QLatin1Char('='), 0, 0);
  // Comparing whole lists checks the order and also that no further key, such as Attachment7, is
  // there.
  EXPECT_EQ(keys, (QStringList{"SMTP", "Port", "Username", "Password", "Sender", "ReplyTo", "Recipients", "Subject",
                               "UseTLS", "AttachLog", "AsZip", "Encrypt", "Attachment0", "Attachment1",
                               "CertFingerprint"}));
  EXPECT_EQ(ini.ReadString(Sec, "Attachment0", ""), QStringLiteral("/one file.txt"));
  EXPECT_EQ(ini.ReadString(Sec, "Attachment1", ""), QStringLiteral("/two,files.txt"));
  // The password must not stand in the file as typed; the round trip below shows that it can still
  // be recovered.
  EXPECT_NE(ini.ReadString(Sec, "Password", ""), d.Password);
  TMailData back;
  ReadMailData(ini, Sec, back);
  EXPECT_EQ(back.Password, d.Password);
  EXPECT_EQ(back.CryptKey, d.CryptKey);
  EXPECT_EQ(back.Recipients, d.Recipients);
  EXPECT_EQ(back.Port, 587);
  EXPECT_EQ(back.SecureMode, stRequired);
  EXPECT_EQ(back.LogMode, mmError);
  EXPECT_EQ(back.ZipMode, zmEncrypt);
  EXPECT_EQ(back.CertFingerprint, d.CertFingerprint);
  EXPECT_EQ(AttachmentList(back.Attachments), (QStringList{"/one file.txt", "/two,files.txt"}));

  // Without an accepted certificate the section holds only the usual keys.
  d.CertFingerprint.clear();
  TMemIniFile again(QString{});
  WriteMailData(again, Sec, d);
  // The key is left out altogether, not written with an empty value.
  EXPECT_FALSE(again.ValueExists(Sec, QStringLiteral("CertFingerprint")));
}

TEST(BuMailData, RecipientPrefixes) {
  // No prefix means mmAlways, "#" mmError and "*" mmNone. The blank after the first comma is
  // dropped and so is the empty entry, which leaves three of four.
  const QList<TRecipient> list = RecipientList(QStringLiteral("a@example.org, #b@example.org,,*c@example.org"));
  ASSERT_EQ(list.size(), 3);
  EXPECT_EQ(list.at(0).Mode, mmAlways);
  EXPECT_EQ(list.at(1).Mode, mmError);
  EXPECT_EQ(list.at(1).Address, QStringLiteral("b@example.org"));
  EXPECT_EQ(list.at(2).Mode, mmNone);
  // The text form puts the prefixes back in front and joins without blanks.
  EXPECT_EQ(RecipientText(list), QStringLiteral("a@example.org,#b@example.org,*c@example.org"));
}

}  // namespace
