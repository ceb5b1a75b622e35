/*
 * Turns the settings of a mail backup into the INI files a backup program runs, and reads the
 * backup task back. Both task writers fill an INI object key by key, end with UpdateFile and
 * report failures through one helper, so every message has the same two-line form. An existing
 * backup task is checked before it is rewritten, since a file that cannot be understood must keep
 * its contents. Reading reverses the encodings used for writing (log index plus one, encryption
 * mode 0 for off, inverted compression flag), so a change on one side needs its counterpart on the
 * other. The last functions record where a profile lies and work out the name of a task's log
 * file.
 */
#include "TaskFiles.h"

#include "BuConsts.h"
#include "crypto/Crypt.h"
#include "ErrorCodes.h"
#include "GnuGetText.h"
#include "IniFileUtils.h"
#include "PathUtils.h"
#include "StringFormat.h"
#include "StringUtils.h"
#include "TextDecode.h"
#include "suite/TaskLogs.h"

#include <QFile>
#include <QFileInfo>

#include <limits>
#include <optional>

namespace {

const QString SecGlobal = QStringLiteral("Global");
const QString SecDirFilter = QStringLiteral("DirFilter");
// The two source sections. Their number is written as DirCount in WriteBackupTask, so a further
// section needs a higher count there.
const QString SecDir0 = QStringLiteral("Dir000");
const QString SecDir1 = QStringLiteral("Dir001");
const QString SecRestore = QStringLiteral("Restore");
const QString KeyPath = QStringLiteral("Path");

// The source folders of a backup task: each section has the same keys, in
// this order; "Filter" only where a file-name filter applies.
struct TDirSection {
  bool Enabled;
  QString Source;
  int FilterMode;
  // Without a value no "Filter" key is written at all, which differs from writing an empty one.
  // For the profile folder, WriteBackupTask passes the excluded file names with "|" for ",":
  // "parent.lock,lock" becomes "parent.lock|lock".
  std::optional<QString> Filter;
  QString Exclude;
  QString DirFilter;
};

// Only the six fields of TDirSection vary between the sources; the other keys get the same fixed
// values in both sections.
void WriteDirSection(TUnicodeIniFile &ini, const QString &Sec, const TDirSection &d) {
  ini.WriteBool(Sec, QStringLiteral("Enabled"), d.Enabled);
  ini.WriteString(Sec, QStringLiteral("Source"), d.Source);
  ini.WriteString(Sec, QStringLiteral("Volume"), QString());
  ini.WriteBool(Sec, QStringLiteral("Regular"), false);
  ini.WriteInteger(Sec, QStringLiteral("FilterMode"), d.FilterMode);
  if (d.Filter) ini.WriteString(Sec, QStringLiteral("Filter"), *d.Filter);
  ini.WriteBool(Sec, QStringLiteral("ExtRegular"), false);
  ini.WriteInteger(Sec, QStringLiteral("ExtFilterMode"), 0);
  ini.WriteString(Sec, QStringLiteral("ExtFilter"), QStringLiteral("*"));
  ini.WriteInteger(Sec, QStringLiteral("Attributes"), 0);
  ini.WriteInteger(Sec, QStringLiteral("SyncCount"), 0);
  ini.WriteInteger(Sec, QStringLiteral("BackupMode"), 1);
  ini.WriteString(Sec, QStringLiteral("Exclude"), d.Exclude);
  ini.WriteString(Sec, QStringLiteral("DirFilter"), d.DirFilter);
  ini.WriteBool(Sec, QStringLiteral("IncludeDirs"), false);
  ini.WriteInteger(Sec, QStringLiteral("SubCount"), 0);
}

// Number of items of the radio group "Log file".
constexpr int LogFileItems = 2;

// Goes into the task files unexpanded. Only BackupTaskLogName replaces it here, to predict the
// name of a log that does not exist yet.
const QString TaskNamePlaceholder = QStringLiteral("%taskname%");

// LogDir must end with "/" or be empty, as nothing is put between the parts. "/home/u/logs/" gives
// "/home/u/logs/%taskname%.log"; an empty LogDir gives the bare "%taskname%.log", which
// BackupTaskLogName takes as relative to GetLogDir().
QString LogName(const TMailTaskSettings &Settings) {
  return Settings.LogDir + TaskNamePlaceholder + QStringLiteral(".log");
}

// The system's text for the error code takes precedence; the message of the cause is used only
// when the code is 0. With neither, the text stays a single line. The code is passed on so that a
// caller can still examine it.
[[noreturn]] void RaiseSaveError(const QString &FileName, const EBvError &Cause) {
  QString text = SafeFormat(BvTr("Error saving task \"%s\"!"), FileName);
  if (Cause.ErrorCode() != 0)
    text += QLatin1Char('\n') + SystemErrorMessage(Cause.ErrorCode());
  else if (!Cause.Message().isEmpty())
    text += QLatin1Char('\n') + Cause.Message();
  throw ETaskFileError(text, Cause.ErrorCode());
}

// A file of no bytes, or of a byte-order mark and blanks only, holds nothing
// that a rewrite could lose: it is no task yet.
bool HoldsNothing(const QString &FileName) {
  const qint64 size = QFileInfo(FileName).size();
  if (size == 0) return true;
  // Larger files count as having contents without being opened, so at most 16 bytes are ever read
  // here.
  if (size > 16) return false;
  QFile f(FileName);
  // A file that cannot be opened counts as holding something. The caller then goes on to read it
  // and reports the real error, where "empty" would let it be overwritten.
  if (!f.open(QIODevice::ReadOnly)) return false;
  QByteArray bytes = f.readAll();
  int markSize = 0;
  if (TextBomCodePage(bytes, &markSize) != 0) bytes.remove(0, markSize);
  // Zero bytes count as blank because a UTF-16 blank contains one. The bytes FF FE 0D 00 0A 00
  // lose their two-byte mark, and the remaining 0D 00 0A 00 is just a line end, so the file holds
  // nothing.
  for (const char c : bytes)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\0') return false;
  return true;
}

// Every task the backup program or this program wrote has the section
// "Global". Without it the file is garbage or in an encoding that was not
// recognised: whatever it holds must not be replaced by defaults.
void CheckTaskSections(const TMemIniFile &Ini, const QString &FileName) {
  if (Ini.SectionExists(SecGlobal)) return;
  throw ETaskFileError(SafeFormat(BvTr("The task \"%s\" is damaged!"), FileName) + QLatin1Char('\n') +
                       BvTr("It holds no backup settings that can be read, and it was left as it is."));
}

// A rewrite must never replace a file that was not read properly.
void CheckExistingTask(const QString &FileName) {
  // Nothing can be lost where there is no file or only an empty one, so a first save passes
  // without a read.
  if (!QFileInfo(FileName).isFile() || HoldsNothing(FileName)) return;
  try {
    CheckTaskSections(TUnicodeIniFile::CreateForRead(FileName), FileName);
  } catch (const EBvError &e) {
    // The "damaged" error of CheckTaskSections is an EBvError too and is caught here, so the user
    // reads that the save failed and, below it, why.
    RaiseSaveError(FileName, e);
  }
}

}  // namespace

QString DamagedPasswordText(const QString &FileName) {
  return SafeFormat(BvTr("The encryption password stored in task \"%s\" is damaged!"), FileName);
}

int TMailTaskSettings::NextBackupCount() const {
  // The flag decides, not the number: ReadBackupTask sets BackupCount to 1 when the file holds no
  // counter, and adding one to that would number the first backup 2. A stored 7 gives 8, a stored
  // 0 gives 1. At the largest int the value stays put, as adding one would overflow.
  if (!BackupCountStored || BackupCount < 0) return 1;
  return BackupCount < std::numeric_limits<int>::max() ? BackupCount + 1 : BackupCount;
}

// ---------------------------------------------------------------- names

QString GetTaskFileName(const QString &JobDir, const QString &Profile) {
  // For "a.b" in "/home/u/jobs" this gives "/home/u/jobs/tb-a.b.buj". Only the profile name passes
  // through MakeValidFileName; the folder is used as given.
  return AddTrailingDelimiter(JobDir) + TaskFilePrefix + MakeValidFileName(Profile) + QLatin1Char('.') +
         BvBackupTaskExt;
}

// Both tasks of a profile share folder and base name: "tb-work.buj" leads to "tb-work.rsj".
QString GetRestoreTaskFileName(const QString &BackupTaskName) {
  return ChangeExt(BackupTaskName, BvRestoreTaskExt);
}

// The check for an empty ExcludedDirs avoids a trailing comma, which split would turn into an
// empty seventh mask. "tmp,old" gives eight masks, the six defaults first.
QStringList GetFolderMasks(const QString &ExcludedDirs) {
  QString masks = DefaultFolderMasks;
  if (!ExcludedDirs.isEmpty()) masks += QLatin1Char(',') + ExcludedDirs;
  return masks.split(QLatin1Char(','));
}

// ---------------------------------------------------------------- backup task

void WriteBackupTask(const QString &FileName, TMailTaskSettings &Settings, bool Unattended) {
  // The "#" signs stand for quotation marks, which ReadBackupTask puts in their place. The note is
  // set in the caller's settings and remains there even if the save fails.
  if (Settings.TaskNote.isEmpty())
    Settings.TaskNote = QLatin1Char('#') + BvTr("Thunderbird mail backup") + QLatin1Char('#');
  const QStringList masks = GetFolderMasks(Settings.ExcludedDirs);
  const TMailTaskSettings &s = Settings;
  // Has to come before the file is opened for writing. It stands outside the try block because its
  // error already carries the "Error saving task" line, which the handler below would add again.
  CheckExistingTask(FileName);
  // A stored password that no longer decodes stays as it is until a new one is set.
  const QString password =
      s.CryptPwd.isEmpty() && !s.DamagedPassword.isEmpty() ? s.DamagedPassword : EncodePassword(s.CryptPwd);

  try {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(FileName, false);
    // The file holds encoded passwords: every save leaves it to its owner alone.
    ini.SetOwnerOnly(true);
    ini.WriteProgramHeader(QStringLiteral(BV_PRODUCT_NAME), s.Version);

    ini.WriteBool(SecGlobal, QStringLiteral("FtpBackup"), false);
    // BuDir replaces the entered folder only in an unattended run that was given one; a save from
    // the window always writes DestDir.
    ini.WriteString(SecGlobal, QStringLiteral("Destination"),
                    Unattended && !s.BuDir.isEmpty() ? s.BuDir : s.DestDir);
    ini.WriteString(SecGlobal, QStringLiteral("Note"), s.TaskNote);
    ini.WriteString(SecGlobal, QStringLiteral("DriveId"), s.DriveId);
    ini.WriteInteger(SecGlobal, QStringLiteral("SendMail"), s.MailMode);
    BuMailDlg::WriteMailData(ini, TaskMailSection, s.MailData);
    ini.WriteBool(SecGlobal, QStringLiteral("DeleteFile"), false);
    ini.WriteInteger(SecGlobal, QStringLiteral("DeleteDirs"), 0);
    ini.WriteBool(SecGlobal, QStringLiteral("Verify"), false);
    ini.WriteBool(SecGlobal, QStringLiteral("UseVss"), false);
    ini.WriteBool(SecGlobal, QStringLiteral("Compress"), !s.NoCompression);
    ini.WriteBool(SecGlobal, QStringLiteral("CompressAsZip"), true);
    ini.WriteString(SecGlobal, QStringLiteral("NoCompTypes"), NoCompressionTypes);
    // The switch EncryptFiles has no key of its own: 0 means off, and ReadBackupTask derives the
    // switch from a mode above 0. CryptMode must therefore be above 0 for the switch to survive a
    // save, and a mode chosen while the switch is off is not kept in the file.
    ini.WriteInteger(SecGlobal, QStringLiteral("Encrypt"), s.EncryptFiles ? s.CryptMode : 0);
    ini.WriteBool(SecGlobal, QStringLiteral("FixPassword"), s.FixPassword);
    ini.WriteString(SecGlobal, QStringLiteral("Password"), password);
    // The file counts from 1, the radio group from 0: index 1 is stored as 2, and ReadBackupTask
    // subtracts the one again. LogMode is already in the file's numbering and goes in unshifted,
    // but only in an unattended run; -1 means it was not given.
    ini.WriteInteger(SecGlobal, QStringLiteral("LogFile"),
                     Unattended && s.LogMode >= 0 ? s.LogMode : s.LogFileIndex + 1);
    ini.WriteString(SecGlobal, QStringLiteral("LogName"), LogName(s));
    ini.WriteInteger(SecGlobal, QStringLiteral("Timespan"), 2);
    ini.WriteBool(SecGlobal, QStringLiteral("IgnoreDst"), true);
    for (const char *key : {"AllowJunctions", "FollowJunctions", "ScanDirectories", "NoWriteCache",
                            "TimestampFile", "SkipUnavailDir"})
      ini.WriteBool(SecGlobal, QLatin1String(key), false);
    ini.WriteInteger(SecGlobal, QStringLiteral("DestMode"), 0);
    ini.WriteInteger(SecGlobal, QStringLiteral("SyncMode"), s.SyncMode);
    ini.WriteBool(SecGlobal, QStringLiteral("UseRecycler"), s.UseRecycler);
    ini.WriteBool(SecGlobal, QStringLiteral("CopySummary"), false);
    ini.WriteBool(SecGlobal, QStringLiteral("CopyPermissions"), false);
    ini.WriteBool(SecGlobal, QStringLiteral("CreationTime"), true);
    ini.WriteBool(SecGlobal, QStringLiteral("EmptyDirs"), true);
    for (const char *key : {"ClearDest", "ArchBit", "UseArch", "OnlyArch"})
      ini.WriteBool(SecGlobal, QLatin1String(key), false);

    // Masks of a longer earlier list must not outlive their count.
    ini.EraseSection(SecDirFilter);
    // Numbers are padded to three digits: the first mask is "Mask000", the sixth "Mask005". Empty
    // masks get a key as well, so the keys run without gaps up to Count - 1.
    for (int i = 0; i < masks.size(); ++i)
      ini.WriteString(SecDirFilter, QStringLiteral("Mask%1").arg(i, 3, 10, QLatin1Char('0')), masks.at(i));
    ini.WriteInteger(SecDirFilter, QStringLiteral("Count"), int(masks.size()));
    // Dir001 is counted even when the calendar is left out; its Enabled key then switches it off.
    ini.WriteInteger(SecGlobal, QStringLiteral("DirCount"), 2);

    // The whole profile without the folders above.
    WriteDirSection(ini, SecDir0,
                    {true, RemoveTrailingDelimiter(s.MailDir), 2,
                     QString(s.ExcludedFiles).replace(QLatin1Char(','), QLatin1Char('|')), s.ExcludedTypes,
                     masks.join(QLatin1Char(','))});
    // The calendar data without its own backups.
    WriteDirSection(ini, SecDir1,
                    {s.IncludeCalendar, AddTrailingDelimiter(s.MailDir) + QStringLiteral("calendar-data"), 0,
                     std::nullopt, QString(), QStringLiteral("backup")});

    // Stays inside the try block so that a failed write is reported as ETaskFileError like the
    // errors before it.
    ini.UpdateFile();
  } catch (const EBvError &e) {
    RaiseSaveError(FileName, e);
  }
  // Reached only after a successful save. The damaged text is dropped once a new password is in
  // the file, and after a failure Changed still marks the settings as unsaved.
  if (!Settings.CryptPwd.isEmpty()) Settings.DamagedPassword.clear();
  Settings.Changed = false;
}

// Destination, profile folder, log folder and exclusion lists are not read from the file: they
// keep the values the caller had in Settings, because the working copy starts from them.
bool ReadBackupTask(const QString &FileName, TMailTaskSettings &Settings, const QString &DefaultDriveId) {
  if (FileName.isEmpty() || !QFileInfo(FileName).isFile() || HoldsNothing(FileName)) return false;
  // Read into a copy: a file that turns out damaged half way changes nothing.
  TMailTaskSettings s = Settings;
  try {
    const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(FileName);
    CheckTaskSections(ini, FileName);
    s.TaskNote = ini.ReadString(SecGlobal, QStringLiteral("Note"), QString()).replace(QLatin1Char('#'), QLatin1Char('"'));
    s.DriveId = ini.ReadString(SecGlobal, QStringLiteral("DriveId"), DefaultDriveId);
    // The default -1 tells a missing counter from a stored 0, which counts as stored.
    const int count = ini.ReadInteger(SecGlobal, BvKey::BackupCount, -1);
    s.BackupCountStored = count >= 0;
    s.BackupCount = s.BackupCountStored ? count : 1;
    // A task without the key counts as compressed, the same as the default of NoCompression.
    s.NoCompression = ini.ReadInteger(SecGlobal, QStringLiteral("Compress"), 1) == 0;

    // Mail goes out only when the mail settings name a server and recipients.
    BuMailDlg::ReadMailData(ini, TaskMailSection, s.MailData);
    const bool mailReady = !s.MailData.SMTP.isEmpty() && !s.MailData.Recipients.isEmpty();
    // With server or recipients missing the mode becomes 0 whatever the file says, and the next
    // save writes that 0.
    s.MailMode = mailReady ? ini.ReadInteger(SecGlobal, QStringLiteral("SendMail"), 0) : 0;

    s.CryptMode = ini.ReadInteger(SecGlobal, QStringLiteral("Encrypt"), 0);
    s.EncryptFiles = s.CryptMode > 0;
    // Follows EncryptFiles: without encryption a stored 1 is ignored.
    s.FixPassword = s.EncryptFiles && ini.ReadInteger(SecGlobal, QStringLiteral("FixPassword"), 0) == 1;
    const QString stored = ini.ReadString(SecGlobal, QStringLiteral("Password"), QString());
    bool decoded = true;
    s.CryptPwd = DecodePassword(stored, &decoded);
    // The copy may still carry the damaged text of a task read earlier, which the next save would
    // write into this one.
    s.DamagedPassword.clear();
    if (!decoded) {
      // Encrypted backups would run with an empty password in place of the user's.
      if (s.EncryptFiles)
        throw ETaskFileError(DamagedPasswordText(FileName) + QLatin1Char('\n') +
                             BvTr("Encrypted backups cannot run without it: enter the password again."));
      // WriteBackupTask puts this text back unchanged for as long as CryptPwd is empty.
      s.DamagedPassword = stored;
    }

    const int logIndex = ini.ReadInteger(SecGlobal, QStringLiteral("LogFile"), 1) - 1;
    // Anything outside the radio group falls back to the first item: a stored 2 gives index 1,
    // while 0 and 3 give -1 and 2 and so become 0.
    s.LogFileIndex = logIndex < 0 || logIndex >= LogFileItems ? 0 : logIndex;

    // Any value other than 0 counts as synchronised, so the field holds just 0 or 1.
    s.SyncMode = ini.ReadInteger(SecGlobal, QStringLiteral("SyncMode"), 0) != 0 ? 1 : 0;
    s.UseRecycler = s.SyncMode != 0 && ini.ReadBool(SecGlobal, QStringLiteral("UseRecycler"), false);
  } catch (const ETaskFileError &) {
    // These errors already have their final text. This handler must precede the one for EBvError,
    // their base class, which would otherwise catch and rebuild them.
    throw;
  } catch (const EBvError &e) {
    throw ETaskFileError(e.Message(), e.ErrorCode());
  }
  s.Changed = false;
  // The single place where the caller's settings change; every error above leaves before it.
  Settings = s;
  return true;
}

// ---------------------------------------------------------------- restore task

void WriteRestoreTask(const QString &FileName, const TMailTaskSettings &Settings, const QString &Source,
                      const QString &DestDir, int UnCompress, bool ClearDest) {
  try {
    // An existing restore task is not checked first as a backup task is: its settings come from
    // the arguments, and none are read back from it here.
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(FileName, false);
    // Whatever an existing file holds in this section and in DirPrefix would otherwise stay beside
    // the new keys.
    ini.EraseSection(SecGlobal);
    ini.DeleteKey(SecRestore, QStringLiteral("DirPrefix"));
    ini.WriteProgramHeader(QStringLiteral(BV_PRODUCT_NAME), Settings.Version);

    ini.WriteString(SecRestore, QStringLiteral("Source"), Source);
    ini.WriteString(SecRestore, QStringLiteral("DestDir"), DestDir);
    ini.WriteInteger(SecRestore, QStringLiteral("Origin"), 0);
    ini.WriteInteger(SecRestore, QStringLiteral("Overwrite"), 0);
    ini.WriteInteger(SecRestore, QStringLiteral("RestoreMode"), 0);
    // With this set, an unreadable Source would cost the user the mail in DestDir.
    // BackupCopyReadable tells beforehand whether the copy can be read.
    ini.WriteBool(SecRestore, QStringLiteral("ClearDest"), ClearDest);
    // Shifted by one as in the backup task, but the option LogMode has no influence on a restore.
    ini.WriteInteger(SecRestore, QStringLiteral("LogFile"), Settings.LogFileIndex + 1);
    ini.WriteString(SecRestore, QStringLiteral("LogName"), LogName(Settings));
    ini.WriteBool(SecRestore, QStringLiteral("CreationTime"), true);
    for (const char *key : {"CopyPermissions", "AllowJunctions", "CopySummary"})
      ini.WriteBool(SecRestore, QLatin1String(key), false);
    ini.WriteBool(SecRestore, QStringLiteral("EmptyDirs"), false);
    // Takes the values of TBackupKind and is written unchecked, so the caller must rule out bkNone
    // (-1) first.
    ini.WriteInteger(SecRestore, QStringLiteral("UnCompress"), UnCompress);
    ini.WriteBool(SecRestore, QStringLiteral("NoDecrypt"), false);
    // A password held in Settings.CryptPwd is not passed on to the restore task.
    ini.WriteString(SecRestore, QStringLiteral("Password"), QString());
    ini.WriteBool(SecRestore, QStringLiteral("SecurityCopies"), false);
    ini.WriteInteger(SecRestore, QStringLiteral("BakSecMode"), 0);
    ini.WriteBool(SecRestore, QStringLiteral("BakDirs"), true);
    ini.WriteBool(SecRestore, QStringLiteral("BakFiles"), true);
    ini.WriteString(SecRestore, QStringLiteral("BakPrefix"), QStringLiteral("~"));
    ini.WriteString(SecRestore, QStringLiteral("BakSuffix"), QStringLiteral("bak"));
    ini.WriteInteger(SecRestore, QStringLiteral("SyncSecMode"), 0);
    ini.WriteBool(SecRestore, QStringLiteral("SyncDirs"), true);
    ini.WriteBool(SecRestore, QStringLiteral("SyncFiles"), true);
    ini.WriteString(SecRestore, QStringLiteral("SyncPrefix"), QStringLiteral("_"));
    ini.WriteString(SecRestore, QStringLiteral("SyncSuffix"), QStringLiteral("sync"));
    ini.WriteString(SecRestore, QStringLiteral("DriveId"), Settings.DriveId);
    ini.WriteInteger(SecRestore, QStringLiteral("Timespan"), 2);
    ini.WriteBool(SecRestore, QStringLiteral("IgnoreDst"), true);
    ini.WriteBool(SecRestore, QStringLiteral("FtpBackup"), false);
    ini.UpdateFile();
  } catch (const EBvError &e) {
    RaiseSaveError(FileName, e);
  }
}

// ---------------------------------------------------------------- bu-profiles.ini

void WriteProfileList(const QString &Dir, const QString &Profile, const QString &ProfileDir) {
  // Errors leave here unwrapped, as EFOpenError or EWriteError, unlike those of the two task
  // writers.
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(AddTrailingDelimiter(Dir) + BuProfilesIniName, false);
  ini.WriteProgramHeader();
  // The profile name is the section, so recording the same profile again replaces its path.
  ini.WriteString(Profile, KeyPath, ProfileDir);
  ini.UpdateFile();
}

QString ReadProfilePath(const QString &FileName, const QString &Profile) {
  try {
    // A missing section or key gives the same empty result as an unreadable file; the caller
    // cannot tell them apart.
    return TUnicodeIniFile::CreateForRead(FileName).ReadString(Profile, KeyPath, QString());
  } catch (const EBvError &) {
    return QString();
  }
}

QString BackupTaskLogName(const QString &TaskFile, const TMailTaskSettings &Settings) {
  TTaskLogNameRules rules;
  // Handed to ReadTaskLogName as the name to fall back on, built by the same LogName that fills
  // the task files.
  rules.DefaultName = LogName(Settings);
  const QString name = ReadTaskLogName(TaskFile, rules);
  // Without a task file name there is nothing to put in place of the placeholder, so the empty
  // result is returned as it is.
  if (!name.isEmpty() || TaskFile.isEmpty()) return name;
  QString future = LogName(Settings);
  // Only the last extension is cut off: "tb-a.b.buj" gives "tb-a.b". With an empty LogDir the name
  // becomes "tb-a.b.log", which the next line places in GetLogDir(); with an absolute LogDir it is
  // already complete.
  future.replace(TaskNamePlaceholder, QFileInfo(TaskFile).completeBaseName(), Qt::CaseInsensitive);
  return IsAbsolutePath(future) ? future : JoinPath(GetLogDir(), future);
}
