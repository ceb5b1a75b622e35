/*
 * Writes backup tasks, restore tasks and the profile list of a backup folder to disk, then checks
 * them through three readers: the raw UTF-16 text against golden files, TUnicodeIniFile, and
 * python's configparser as an independent judge. The fixture fills one TMailTaskSettings from a
 * copied Thunderbird profile; WriteBackupTask turns it into a file and ReadBackupTask turns that
 * file back into settings. Both clear the Changed flag when they succeed. Tests of a rewrite first
 * put a prepared file in place, because the writers merge into what is there.
 */
#include "mailkeep/TaskFiles.h"

#include "crypto/Crypt.h"
#include "IniFileUtils.h"
#include "MailkeepFixture.h"
#include "mailkeep/ProfileList.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

namespace {

using mkfix::modeBits;
using mkfix::pythonDump;

// Tasks only name this folder as text; no test here creates it, so it need not exist on the
// machine.
const QString Dest = QStringLiteral("/media/backup/Thunderbird");

// The text of a UTF-16LE file with byte-order mark; fails the test otherwise.
QString utf16Text(const QString &file) {
  const QByteArray bytes = bvtest::readFile(file);
  // A missing mark is recorded but does not stop the helper, so the caller's comparison still runs
  // and shows the text that was found.
  EXPECT_TRUE(bytes.startsWith("\xFF\xFE")) << file.toStdString();
  QStringDecoder dec(QStringConverter::Utf16LE);
  // The two mark bytes are cut off first, so the result can be compared with golden text that has
  // no mark.
  return dec.decode(bytes.mid(2));
}

// A golden file with its placeholders filled, in the line breaks of the suite's files.
QString golden(const QString &name, const QString &mailDir) {
  QString text = QString::fromUtf8(bvtest::readFile(mkfix::dataDir() + QStringLiteral("/golden/") + name));
  text.replace(QStringLiteral("@MAILDIR@"), mailDir);
  // Golden files must be stored with bare line feeds. One that already had CR LF would come out
  // with a doubled carriage return and match nothing.
  text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  return text;
}

QString writeUtf8(const QString &file, const QString &text) {
  bvtest::writeFile(file, text.toUtf8());
  return file;
}

// The value of one key as python's configparser reads the UTF-16 file.
QString pythonValue(const QString &file, const QString &sectionKey) {
  // The equals sign is part of the match, so asking for Global/Log would not pick up the line of
  // Global/LogFile.
  for (const QString &line : pythonDump(file, QStringLiteral("utf-16")).split(QLatin1Char('\n')))
    if (line.startsWith(sectionKey + QLatin1Char('='))) return line.mid(sectionKey.size() + 1);
  // A text of its own keeps an absent key apart from a key with an empty value.
  return QStringLiteral("<missing>");
}

// A task file written by another writer: UTF-16 with the given sections.
void writeTask(const QString &file, const QString &body) {
  // The body is split at line feeds only and handed over as the whole content. UpdateFile then
  // writes it, so the file on disk has the form the code under test will meet.
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(file, true);
  ini.SetStrings(body.split(QLatin1Char('\n')));
  ini.UpdateFile();
}

// Gives each test its own copy of the profile, an empty job folder and the settings a first backup
// needs. The drive id Drv? differs on purpose from the fallback Lw? that the tests hand to
// ReadBackupTask, so a wrong choice between stored and fallback value shows.
class TaskFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tb = mkfix::thunderbirdCopy();
    // A fatal failure here makes the test framework skip the test body, so no test runs with an
    // empty mailDir.
    ASSERT_TRUE(profiles.ReadUserProfiles(tb));
    jobDir = bvtest::newTempDir(QStringLiteral("jobs"));
    mailDir = profiles.GetFullPath(QStringLiteral("default-release"));
    s.DestDir = Dest;
    s.DriveId = QStringLiteral("Drv?");
    s.MailDir = mailDir;
    s.Version = QStringLiteral("6.0.0.1");
    // Only the name is formed here. The file itself appears when a test writes it.
    buj = GetTaskFileName(jobDir, QStringLiteral("default-release"));
  }

  QString tb, jobDir, mailDir, buj;
  TProfileList profiles;
  TMailTaskSettings s;
};

}  // namespace

// ---------------------------------------------------------------- names

TEST(TaskFileNames, FromProfileNames) {
  // Slash, colon and asterisk become underscores, while dots and letters beyond ASCII stay. The
  // restore name swaps just the last suffix: tb-my.profile.buj becomes tb-my.profile.rsj, not
  // tb-my.rsj, which could collide with my.other.
  struct Case {
    QString profile, backup, restore;
  };
  const Case cases[] = {
      {"default-release", "/jobs/tb-default-release.buj", "/jobs/tb-default-release.rsj"},
      // Names that differ only after a dot keep their own files.
      {"my.profile", "/jobs/tb-my.profile.buj", "/jobs/tb-my.profile.rsj"},
      {"my.other", "/jobs/tb-my.other.buj", "/jobs/tb-my.other.rsj"},
      {"trailing.", "/jobs/tb-trailing..buj", "/jobs/tb-trailing..rsj"},
      {"a/b:c*d", "/jobs/tb-a_b_c_d.buj", "/jobs/tb-a_b_c_d.rsj"},
      {QString::fromUtf8("J\xc3\xbcrgen"), QString::fromUtf8("/jobs/tb-J\xc3\xbcrgen.buj"),
       QString::fromUtf8("/jobs/tb-J\xc3\xbcrgen.rsj")},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(GetTaskFileName(QStringLiteral("/jobs"), c.profile), c.backup);
    // A job folder with a slash at its end must give the same name, without a doubled slash.
    EXPECT_EQ(GetTaskFileName(QStringLiteral("/jobs/"), c.profile), c.backup);
    EXPECT_EQ(GetRestoreTaskFileName(c.backup), c.restore);
  }
}

TEST(TaskFileNames, FolderMasks) {
  // Six masks are built in and come first. The user's own follow from index 6 on, which is why the
  // next checks skip six entries.
  EXPECT_EQ(GetFolderMasks(QString()).size(), 6);
  EXPECT_EQ(GetFolderMasks(QStringLiteral("temp*,old")).mid(6), (QStringList{"temp*", "old"}));
  // An empty part between two commas is kept as an empty mask, so the positions of the later ones
  // do not shift.
  EXPECT_EQ(GetFolderMasks(QStringLiteral("a,,b")).mid(6), (QStringList{"a", "", "b"}));
}

// ---------------------------------------------------------------- backup task

TEST_F(TaskFilesTest, FirstBackupTaskMatchesTheGoldenFile) {
  WriteBackupTask(buj, s, false);
  // Hidden files are listed too, so a temporary file left beside the task would fail this check.
  EXPECT_EQ(QDir(jobDir).entryList(QDir::Files | QDir::Hidden), QStringList{"tb-default-release.buj"});
  EXPECT_EQ(utf16Text(buj), golden(QStringLiteral("tb-default-release.buj.txt"), mailDir));
  // The note carries hashes where quotes are meant; ReadBackupTask turns them into quotes when it
  // loads the task.
  EXPECT_EQ(s.TaskNote, QStringLiteral("#Thunderbird mail backup#"));
  EXPECT_FALSE(s.Changed);
  // Stored passwords are for the owner's eyes only.
  EXPECT_EQ(modeBits(buj), 0600u);

  // python's configparser reads the same sections and values.
  const QString expected = writeUtf8(jobDir + QStringLiteral("/expected.txt"),
                                     golden(QStringLiteral("tb-default-release.buj.txt"), mailDir));
  // Both files go through the same parser, each in its own encoding, so the comparison covers
  // sections and values as another program sees them.
  EXPECT_EQ(pythonDump(buj, QStringLiteral("utf-16")), pythonDump(expected, QStringLiteral("utf-8")));
}

TEST_F(TaskFilesTest, TheProfilesLockFilesAreExcluded) {
  WriteBackupTask(buj, s, false);
  // The file patterns are joined with a vertical bar, unlike the folder masks, which are joined
  // with commas.
  const QStringList filter = TUnicodeIniFile::CreateForRead(buj).ReadString("Dir000", "Filter", "").split('|');
  // Every lock file Thunderbird leaves in the fixture profile is named.
  for (const QString &name : {QStringLiteral(".parentlock"), QStringLiteral("lock")}) {
    // The link test comes first because QFileInfo::exists follows links and reports false for one
    // whose target is gone, and the lock of a Mozilla profile is usually such a dangling link on
    // Linux.
    EXPECT_TRUE(QFileInfo(mailDir + QLatin1Char('/') + name).isSymLink() ||
                QFileInfo::exists(mailDir + QLatin1Char('/') + name))
        << name.toStdString();
    EXPECT_TRUE(filter.contains(name)) << name.toStdString();
  }
}

// The first save uses the note with hashes, loading yields quotes, and the second save must store
// those quotes as they are. Anything that stripped or doubled them on the way would show in
// python's reading.
TEST_F(TaskFilesTest, NoteRoundTripHoldsQuotes) {
  WriteBackupTask(buj, s, false);
  TMailTaskSettings read;
  ASSERT_TRUE(ReadBackupTask(buj, read, QStringLiteral("Lw?")));
  EXPECT_EQ(read.TaskNote, QStringLiteral("\"Thunderbird mail backup\""));
  // The profile folder is set by hand before saving; it is what the task names as the source of
  // the mail.
  read.MailDir = mailDir;
  // Raised beforehand so that the check at the end proves the save cleared it.
  read.Changed = true;
  WriteBackupTask(buj, read, false);
  EXPECT_EQ(pythonValue(buj, QStringLiteral("Global/Note")), QStringLiteral("\"Thunderbird mail backup\""));
  EXPECT_FALSE(read.Changed);
}

// A rewrite treats sections differently. Unknown keys in Global, such as LastBackup, survive
// because other code owns them, while Mail and DirFilter are built anew, so Stale and Mask009 must
// disappear.
TEST_F(TaskFilesTest, RewriteKeepsForeignKeysAndRewritesTheMailSection) {
  const QString encoded = EncodePassword(QStringLiteral("smtp-secret"));
  writeTask(buj, QStringLiteral("[Global]\nLastBackup=2025-01-06 10:00:00\nBackupCount=7\nNote=old\n"
                                "[Mail]\nSMTP=mail.example.org\nPassword=%1\nRecipients=a@example.org\n"
                                "SendLog=1\nAttachment0=/logs/a b.txt\nAttachment3=/logs/c.txt\nStale=x\n"
                                "[DirFilter]\nMask000=x\nMask009=stale\nCount=10\n")
                     .arg(encoded));
  ::chmod(QFile::encodeName(buj).constData(), 0644);
  // As the program does: the task is read before it is written again.
  ASSERT_TRUE(ReadBackupTask(buj, s, QStringLiteral("Lw?")));
  // Set after the load, which would otherwise bring back the old note from the file.
  s.TaskNote = QStringLiteral("Mine");
  WriteBackupTask(buj, s, false);

  const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(buj);
  EXPECT_EQ(ini.ReadString("Global", "LastBackup", ""), QStringLiteral("2025-01-06 10:00:00"));
  EXPECT_EQ(ini.ReadString("Global", "BackupCount", ""), QStringLiteral("7"));
  EXPECT_EQ(ini.ReadString("Global", "Note", ""), QStringLiteral("Mine"));
  // The mail settings read back, with the defaults filled in, the old key
  // SendLog carried over as AttachLog and the attachments renumbered.
  const QString password = ini.ReadString("Mail", "Password", "");
  // The whole section is compared as a list, so an extra key, a lost key or a changed order all
  // fail. Attachment0 and Attachment3 close up to 0 and 1, and SendLog=1 turns into AttachLog=1.
  EXPECT_EQ(ini.ReadSectionValues("Mail"),
            (QStringList{"SMTP=mail.example.org", "Port=25", "Username=", "Password=" + password, "Sender=",
                         "ReplyTo=", "Recipients=a@example.org", "Subject=", "UseTLS=0", "AttachLog=1", "AsZip=0",
                         "Encrypt=", "Attachment0=/logs/a b.txt", "Attachment1=/logs/c.txt"}));
  // The stored text is taken from the file itself in the list above; what counts is that it still
  // decodes to the same password.
  EXPECT_EQ(DecodePassword(password), QStringLiteral("smtp-secret"));
  EXPECT_FALSE(ini.ValueExists("DirFilter", "Mask009"));
  // The old count of 10 gives way to the six built-in masks, as no folders were excluded by the
  // user.
  EXPECT_EQ(ini.ReadString("DirFilter", "Count", ""), QStringLiteral("6"));
  // An existing file that holds passwords loses its group and other bits.
  EXPECT_EQ(modeBits(buj), 0600u);
  EXPECT_EQ(pythonValue(buj, QStringLiteral("Mail/SMTP")), QStringLiteral("mail.example.org"));
  EXPECT_EQ(pythonValue(buj, QStringLiteral("Mail/Attachment0")), QStringLiteral("/logs/a b.txt"));
}

TEST_F(TaskFilesTest, ExcludedFoldersAndFiles) {
  s.ExcludedDirs = QStringLiteral("temp*,old");
  s.ExcludedFiles = QStringLiteral("parent.lock,global-messages-db.sqlite");
  WriteBackupTask(buj, s, false);
  const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(buj);
  // Six built-in masks plus temp* and old make 8, numbered from zero, so the user's two land in
  // Mask006 and Mask007 and Mask008 must not exist.
  EXPECT_EQ(ini.ReadString("DirFilter", "Count", ""), QStringLiteral("8"));
  EXPECT_EQ(ini.ReadString("DirFilter", "Mask006", ""), QStringLiteral("temp*"));
  EXPECT_EQ(ini.ReadString("DirFilter", "Mask007", ""), QStringLiteral("old"));
  EXPECT_FALSE(ini.ValueExists("DirFilter", "Mask008"));
  // The same masks are repeated here as one comma list, so both places must change together.
  EXPECT_EQ(ini.ReadString("Dir000", "DirFilter", ""),
            QStringLiteral("*cache*,log*,crash*,calendar-data,backup,datareporting,temp*,old"));
  // A list given by the user takes the place of the lock file names seen in the default filter; it
  // is not added to them. Its commas become vertical bars.
  EXPECT_EQ(ini.ReadString("Dir000", "Filter", ""), QStringLiteral("parent.lock|global-messages-db.sqlite"));
}

// Attended runs ignore BuDir and LogMode: the last row keeps Dest and stores LogFileIndex plus
// one, 0 + 1 = 1. Unattended runs prefer the options, but an empty folder falls back to Dest and a
// log mode of -1 falls back to the index, 1 + 1 = 2.
TEST_F(TaskFilesTest, UnattendedRunsUseTheirOptions) {
  struct Case {
    bool unattended;
    QString buDir;
    int logMode;
    int logFileIndex;
    QString destination;
    QString logFile;
  };
  const Case cases[] = {
      {true, "/mnt/usb/%date%", 0, 1, "/mnt/usb/%date%", "0"},
      {true, "", -1, 1, Dest, "2"},
      {true, "/mnt/usb", 3, 0, "/mnt/usb", "3"},
      {false, "/mnt/usb", 0, 0, Dest, "1"},
  };
  // The same file is rewritten in each round, so a value left over from the row before would be
  // noticed.
  for (const Case &c : cases) {
    s.BuDir = c.buDir;
    s.LogMode = c.logMode;
    s.LogFileIndex = c.logFileIndex;
    s.LogDir = QStringLiteral("/var/log/bv/");
    WriteBackupTask(buj, s, c.unattended);
    const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(buj);
    // Placeholders such as %date% are stored literally, not replaced when the task is saved.
    EXPECT_EQ(ini.ReadString("Global", "Destination", ""), c.destination);
    EXPECT_EQ(ini.ReadString("Global", "LogFile", ""), c.logFile);
    EXPECT_EQ(ini.ReadString("Global", "LogName", ""), QStringLiteral("/var/log/bv/%taskname%.log"));
  }
}

TEST_F(TaskFilesTest, OptionPagesRoundTrip) {
  s.NoCompression = true;
  s.IncludeCalendar = false;
  s.EncryptFiles = true;
  s.CryptMode = 2;
  s.FixPassword = true;
  // Letters beyond ASCII, one of them outside Latin-1, prove that the password is not squeezed
  // through a narrow encoding on its way to the file and back.
  s.CryptPwd = QString::fromUtf8("gehe\xc3\xafm \xe2\x82\xac");
  s.SyncMode = 1;
  s.UseRecycler = true;
  s.LogFileIndex = 1;
  s.MailMode = 2;
  WriteBackupTask(buj, s, false);
  {
    const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(buj);
    EXPECT_EQ(ini.ReadString("Global", "Compress", ""), QStringLiteral("0"));
    // One key holds two settings: the mode number is stored when encryption is on, and 0 means
    // off.
    EXPECT_EQ(ini.ReadString("Global", "Encrypt", ""), QStringLiteral("2"));
    EXPECT_EQ(ini.ReadString("Global", "SendMail", ""), QStringLiteral("2"));
    // Leaving out the calendar disables its folder section and does not remove it.
    EXPECT_EQ(ini.ReadString("Dir001", "Enabled", ""), QStringLiteral("0"));
    const QString stored = ini.ReadString("Global", "Password", "");
    // Never the plain text.
    EXPECT_FALSE(stored.isEmpty());
    EXPECT_FALSE(stored.contains(QStringLiteral("geh")));
    // The check above only shows that the text is disguised; this one shows that it can be
    // recovered in full.
    EXPECT_EQ(DecodePassword(stored), s.CryptPwd);
  }
  // The mail settings of the mail dialog make SendMail count.
  TUnicodeIniFile mail = TUnicodeIniFile::CreateForWrite(buj, false);
  mail.WriteString("Mail", "SMTP", "mail.example.org");
  mail.WriteString("Mail", "Recipients", "a@example.org");
  mail.UpdateFile();

  TMailTaskSettings r;
  ASSERT_TRUE(ReadBackupTask(buj, r, QStringLiteral("Lw?")));
  EXPECT_TRUE(r.NoCompression);
  EXPECT_TRUE(r.EncryptFiles);
  EXPECT_EQ(r.CryptMode, 2);
  EXPECT_TRUE(r.FixPassword);
  EXPECT_EQ(r.CryptPwd, s.CryptPwd);
  EXPECT_EQ(r.SyncMode, 1);
  EXPECT_TRUE(r.UseRecycler);
  EXPECT_EQ(r.LogFileIndex, 1);
  EXPECT_EQ(r.MailMode, 2);
  // The id stored in the task wins over the fallback argument.
  EXPECT_EQ(r.DriveId, QStringLiteral("Drv?"));
  EXPECT_EQ(r.BackupCount, 1);
}

// Each row builds a small task from the text of two sections and checks the loaded settings with a
// lambda that captures nothing, as the plain function pointer requires. The rows cover missing
// values, values out of range and options that depend on others.
TEST_F(TaskFilesTest, ReadBackupTaskRules) {
  struct Case {
    const char *what;
    QString global;
    QString mail;
    void (*check)(const TMailTaskSettings &);
  };
  const Case cases[] = {
      {"defaults", "", "",
       [](const TMailTaskSettings &r) {
         // With no id in the file, the third argument of ReadBackupTask is used.
         EXPECT_EQ(r.DriveId, QStringLiteral("Lw?"));
         EXPECT_EQ(r.BackupCount, 1);
         EXPECT_FALSE(r.NoCompression);
         // The file counts log choices from 1 and the index from 0, so LogFile=2 loads as 1. A
         // missing value, 0 or 5 ends at index 0.
         EXPECT_EQ(r.LogFileIndex, 0);
         EXPECT_EQ(r.MailMode, 0);
         EXPECT_TRUE(r.TaskNote.isEmpty());
       }},
      {"log file out of range", "LogFile=5\n", "", [](const TMailTaskSettings &r) { EXPECT_EQ(r.LogFileIndex, 0); }},
      {"log file zero", "LogFile=0\n", "", [](const TMailTaskSettings &r) { EXPECT_EQ(r.LogFileIndex, 0); }},
      {"recycler needs sync", "SyncMode=0\nUseRecycler=1\n", "",
       [](const TMailTaskSettings &r) {
         EXPECT_EQ(r.SyncMode, 0);
         // The recycler option is dropped when sync is off, even though the file asks for it.
         EXPECT_FALSE(r.UseRecycler);
       }},
      {"any sync mode ticks the box", "SyncMode=3\nUseRecycler=1\n", "",
       [](const TMailTaskSettings &r) {
         // Any non-zero mode is reduced to 1 on loading, so a stored 3 does not reach the
         // settings.
         EXPECT_EQ(r.SyncMode, 1);
         EXPECT_TRUE(r.UseRecycler);
       }},
      {"fixed password needs encryption", "Encrypt=0\nFixPassword=1\n", "",
       [](const TMailTaskSettings &r) {
         EXPECT_FALSE(r.EncryptFiles);
         EXPECT_FALSE(r.FixPassword);
       }},
      {"mail without recipients", "SendMail=1\n", "SMTP=mail.example.org\n",
       [](const TMailTaskSettings &r) { EXPECT_EQ(r.MailMode, 0); }},
      {"mail without server", "SendMail=1\n", "Recipients=a@example.org\n",
       [](const TMailTaskSettings &r) { EXPECT_EQ(r.MailMode, 0); }},
      {"mail ready", "SendMail=1\n", "SMTP=mail.example.org\nRecipients=a@example.org\n",
       [](const TMailTaskSettings &r) { EXPECT_EQ(r.MailMode, 1); }},
      {"hashes become quotes", "Note=#a# b #c\nDriveId=X?\nBackupCount=12\n", "",
       [](const TMailTaskSettings &r) {
         // Hashes are replaced one by one, without looking for pairs, so the single one before c
         // becomes a quote as well.
         EXPECT_EQ(r.TaskNote, QStringLiteral("\"a\" b \"c"));
         EXPECT_EQ(r.DriveId, QStringLiteral("X?"));
         EXPECT_EQ(r.BackupCount, 12);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    writeTask(buj, QStringLiteral("[Global]\n") + c.global + QStringLiteral("[Mail]\n") + c.mail);
    TMailTaskSettings r;
    // Raised first, so the check after the load shows that reading resets it.
    r.Changed = true;
    ASSERT_TRUE(ReadBackupTask(buj, r, QStringLiteral("Lw?")));
    EXPECT_FALSE(r.Changed);
    c.check(r);
  }
}

// A task that does not exist is a normal case, reported by the return value and not by an
// exception. The settings passed in keep their values, the fallback drive id is not applied, and
// an empty file name counts as missing.
TEST_F(TaskFilesTest, MissingTaskFileChangesNothing) {
  s.Changed = true;
  EXPECT_FALSE(ReadBackupTask(jobDir + QStringLiteral("/tb-none.buj"), s, QStringLiteral("Lw?")));
  EXPECT_TRUE(s.Changed);
  EXPECT_EQ(s.DriveId, QStringLiteral("Drv?"));
  EXPECT_FALSE(ReadBackupTask(QString(), s, QStringLiteral("Lw?")));
}

// The byte arrays are given with explicit lengths because they contain zero bytes, at which the
// array would otherwise end. Both calls must throw, and the file must stay as it was.
TEST_F(TaskFilesTest, ATaskFileWithoutItsMainSectionIsReportedAndNeverRewritten) {
  // What no reader can take for a task: binary garbage, a file whose
  // sections are all there but the main one.
  const QByteArray cases[] = {
      QByteArray("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\xcb\x48\xcd\xc9\xc9\x07\x00", 17),
      QByteArray("\xFF\xFE[\0M\0a\0i\0l\0]\0\r\0\n\0S\0M\0T\0P\0=\0x\0", 30),
  };
  for (const QByteArray &bytes : cases) {
    SCOPED_TRACE(bytes.toHex().toStdString());
    bvtest::writeFile(buj, bytes);
    TMailTaskSettings r;
    r.Changed = true;
    try {
      ReadBackupTask(buj, r, QStringLiteral("Lw?"));
      // Reached only if the call returns. It records the failure and goes on, so the write below
      // is still checked for the same bytes.
      ADD_FAILURE() << "read without complaint";
    } catch (const ETaskFileError &e) {
      EXPECT_TRUE(e.Message().startsWith(QStringLiteral("The task \"%1\" is damaged").arg(buj))) << e.what();
    }
    // The load must fail before it resets the flag, or unsaved changes would pass for saved.
    EXPECT_TRUE(r.Changed);
    try {
      WriteBackupTask(buj, s, false);
      ADD_FAILURE() << "written over";
    } catch (const ETaskFileError &e) {
      EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Error saving task \"%1\"!\n").arg(buj))) << e.what();
    }
    // Compared byte for byte, as a damaged file may be all that is left of the user's task.
    EXPECT_EQ(bvtest::readFile(buj), bytes);
  }
  // An empty file holds nothing to keep: it is no task yet.
  bvtest::writeFile(buj, QByteArray());
  // Unlike the damaged files above, an empty one yields false without an exception, and the save
  // that follows may fill it.
  EXPECT_FALSE(ReadBackupTask(buj, s, QStringLiteral("Lw?")));
  WriteBackupTask(buj, s, false);
  EXPECT_EQ(pythonValue(buj, QStringLiteral("Dir000/Source")), mailDir);
}

TEST_F(TaskFilesTest, AStoredPasswordThatNoLongerDecodesIsNeverReplacedSilently) {
  s.CryptPwd = QStringLiteral("my backup secret");
  s.EncryptFiles = true;
  s.CryptMode = 1;
  WriteBackupTask(buj, s, false);
  // One character of the stored text changed: the sealed record fails its check.
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(buj, false);
  QString stored = ini.ReadString("Global", "Password", "");
  // Guards the access to index 10 below; a shorter text would stop the test here.
  ASSERT_GT(stored.size(), 20);
  // Picks a letter that differs from the present one, so the text is changed whatever was there.
  stored[10] = stored[10] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
  ini.WriteString("Global", "Password", stored);
  ini.UpdateFile();
  // Taken after the tampering, so it shows that the failed load writes nothing.
  const QByteArray before = bvtest::readFile(buj);

  // Encrypted backups would run without the user's password: the task is damaged.
  TMailTaskSettings r;
  try {
    ReadBackupTask(buj, r, QStringLiteral("Lw?"));
    ADD_FAILURE() << "read without complaint";
  } catch (const ETaskFileError &e) {
    EXPECT_TRUE(e.Message().startsWith(QStringLiteral("The encryption password stored in task \"%1\" is damaged")
                                           .arg(buj)))
        << e.what();
  }
  EXPECT_EQ(bvtest::readFile(buj), before);

  // Without encryption the backup may run; the stored text is kept as it was.
  {
    TUnicodeIniFile off = TUnicodeIniFile::CreateForWrite(buj, false);
    // Switching encryption off is the only change; the damaged text stays in the file.
    off.WriteInteger("Global", "Encrypt", 0);
    off.UpdateFile();
  }
  TMailTaskSettings plain;
  ASSERT_TRUE(ReadBackupTask(buj, plain, QStringLiteral("Lw?")));
  EXPECT_TRUE(plain.CryptPwd.isEmpty());
  // The unreadable text travels in a field of its own while CryptPwd stays empty. That is how the
  // next save can put it back unchanged instead of storing an empty password.
  EXPECT_EQ(plain.DamagedPassword, stored);
  plain.MailDir = mailDir;
  WriteBackupTask(buj, plain, false);
  EXPECT_EQ(pythonValue(buj, QStringLiteral("Global/Password")), stored);
  // A password set anew replaces it.
  plain.CryptPwd = QStringLiteral("new secret");
  // DamagedPassword is not cleared by the test, so this also shows that a non-empty CryptPwd takes
  // precedence over it.
  WriteBackupTask(buj, plain, false);
  EXPECT_EQ(DecodePassword(pythonValue(buj, QStringLiteral("Global/Password"))), QStringLiteral("new secret"));
}

TEST_F(TaskFilesTest, FailedSavesAreReportedAndLeaveNothing) {
  // A task folder below a regular file cannot exist, also for root.
  bvtest::writeFile(jobDir + QStringLiteral("/file"), "x");
  // The name itself is valid; only its folder cannot be made, so the failure comes from saving.
  const QString bad = GetTaskFileName(jobDir + QStringLiteral("/file"), QStringLiteral("default"));
  try {
    WriteBackupTask(bad, s, false);
    FAIL() << "no error";
  } catch (const ETaskFileError &e) {
    EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Error saving task \"%1\"!\n").arg(bad))) << e.what();
    // The error carries a code besides its message, which tells the caller that a cause was
    // recorded.
    EXPECT_NE(e.ErrorCode(), 0);
  }
  // The restore writer has to report the same failure with the same exception type.
  EXPECT_THROW(WriteRestoreTask(GetRestoreTaskFileName(bad), s, Dest, mailDir, 0, false), ETaskFileError);

  // A save that fails half way leaves no empty task file behind.
  {
    // The limit object lives only in this block, so it is gone before the folder is examined.
    bvtest::FileSizeLimit limit(64);
    EXPECT_THROW(WriteBackupTask(buj, s, false), ETaskFileError);
  }
  // Only the helper file from above may remain: no task, no hidden temporary file.
  EXPECT_EQ(QDir(jobDir).entryList(QDir::Files | QDir::Hidden), QStringList{"file"});
}

// ---------------------------------------------------------------- restore task

TEST_F(TaskFilesTest, RestoreTaskMatchesTheGoldenFile) {
  const QString rsj = GetRestoreTaskFileName(buj);
  s.LogFileIndex = 1;
  s.LogDir = QStringLiteral("/var/log/borvane/");
  // A fixed path, since the golden file has a placeholder for the mail folder alone. The target
  // folder comes from the fixture and changes with each run.
  const QString source = Dest + QStringLiteral("/DrvX/home/user/.thunderbird/cd34ef56.default-release");
  WriteRestoreTask(rsj, s, source, mailDir, 3, true);
  EXPECT_EQ(utf16Text(rsj), golden(QStringLiteral("tb-default-release.rsj.txt"), mailDir));
  const QString expected = writeUtf8(jobDir + QStringLiteral("/expected.txt"),
                                     golden(QStringLiteral("tb-default-release.rsj.txt"), mailDir));
  EXPECT_EQ(pythonDump(rsj, QStringLiteral("utf-16")), pythonDump(expected, QStringLiteral("utf-8")));
}

// An existing restore file is merged, not replaced: the Global section and DirPrefix go, an
// unknown key in Restore stays, and UnCompress falls from 1 to the 0 that belongs to this call.
TEST_F(TaskFilesTest, RestoreTaskDropsGlobalAndDirPrefix) {
  const QString rsj = GetRestoreTaskFileName(buj);
  writeTask(rsj, QStringLiteral("[Global]\nDestination=x\n[Restore]\nDirPrefix=old\nKeptKey=yes\nUnCompress=1\n"));
  WriteRestoreTask(rsj, s, Dest, mailDir, 0, false);
  const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(rsj);
  EXPECT_FALSE(ini.SectionExists("Global"));
  EXPECT_FALSE(ini.ValueExists("Restore", "DirPrefix"));
  EXPECT_EQ(ini.ReadString("Restore", "KeptKey", ""), QStringLiteral("yes"));
  EXPECT_EQ(ini.ReadString("Restore", "UnCompress", ""), QStringLiteral("0"));
  EXPECT_EQ(ini.ReadString("Restore", "ClearDest", ""), QStringLiteral("0"));
}

// ---------------------------------------------------------------- bu-profiles.ini

TEST_F(TaskFilesTest, ProfileListOfABackupFolder) {
  const QString dest = bvtest::newTempDir(QStringLiteral("dest"));
  const QString other = profiles.GetFullPath(QStringLiteral("default"));
  WriteProfileList(dest, QStringLiteral("default-release"), mailDir);
  // The slash at the end must lead to the same list file, or the entry would be missing below.
  WriteProfileList(dest + QLatin1Char('/'), QStringLiteral("default"), other);
  // Backing up again replaces the entry, the other one stays.
  WriteProfileList(dest, QStringLiteral("Default-Release"), mailDir + QStringLiteral("-moved"));

  const QString file = dest + QLatin1Char('/') + BuProfilesIniName;
  EXPECT_EQ(ReadProfilePath(file, QStringLiteral("default-release")), mailDir + QStringLiteral("-moved"));
  EXPECT_EQ(ReadProfilePath(file, QStringLiteral("DEFAULT")), other);
  // An unknown profile and a missing list file both give an empty path, not an error.
  EXPECT_EQ(ReadProfilePath(file, QStringLiteral("nobody")), QString());
  EXPECT_EQ(ReadProfilePath(dest + QStringLiteral("/none.ini"), QStringLiteral("default")), QString());
  // Python tells upper from lower case in section names, so this shows that the second save, made
  // as Default-Release, updated the old section and kept its spelling.
  EXPECT_EQ(pythonValue(file, QStringLiteral("default-release/Path")), mailDir + QStringLiteral("-moved"));
  EXPECT_EQ(pythonValue(file, QStringLiteral("default/Path")), other);
  EXPECT_EQ(pythonValue(file, QStringLiteral("Unicode/Encoding")), QStringLiteral("UTF-16LE"));

  // A folder that cannot exist: the write error reaches the caller.
  bvtest::writeFile(dest + QStringLiteral("/plain"), "x");
  // The list writer passes on EWriteError, whereas the task writers report ETaskFileError, so
  // callers must catch them separately.
  EXPECT_THROW(WriteProfileList(dest + QStringLiteral("/plain/sub"), QStringLiteral("default"), other), EWriteError);
}
