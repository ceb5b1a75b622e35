#pragma once
// Mailkeep's task files for the main backup program: one backup task (".buj")
// and one restore task (".rsj") per Thunderbird profile in the task folder,
// both UTF-16 settings files, and the file "bu-profiles.ini" left in every
// backup folder so that a profile's data is found again at restore time.
//
// The window's task settings travel in TMailTaskSettings, so that the window
// and the unattended run write the same files.
#include "Exceptions.h"
#include "mail/BuMailData.h"

#include <QString>
#include <QStringList>

// A task file could not be read or written. The message names the file on its
// first line and gives the system's reason on the next.
BV_DECLARE_ERROR(ETaskFileError, EBvError)

// "tb-" + profile + ".buj" in the task folder.
inline const QString TaskFilePrefix = QStringLiteral("tb-");
// The profile list of a backup folder.
inline const QString BuProfilesIniName = QStringLiteral("bu-profiles.ini");
// Section of a backup task with the notification-mail settings (MailData),
// erased and rewritten whole with every save.
inline const QString TaskMailSection = QStringLiteral("Mail");

// Files that are never backed up: Thunderbird's lock files (".parentlock" and
// the link "lock" on Linux, "parent.lock" in profiles that came from Windows)
// and the search index that Thunderbird rebuilds by itself.
inline const QString DefaultExcludedFiles = QStringLiteral("parent.lock,.parentlock,lock,global-messages-db.sqlite");
// File types that are never backed up (database journals, caches, backups, locks).
inline const QString DefaultExcludedTypes = QStringLiteral("SQLITE-SHM,SQLITE-WAL,LZ4,BAK,LOCK");
// Folders of a profile that are never backed up: caches, logs, crash reports,
// the calendar data (a source folder of its own), backups and telemetry.
inline const QString DefaultFolderMasks = QStringLiteral("*cache*,log*,crash*,calendar-data,backup,datareporting");
// File types the backup program stores without compressing them again.
inline const QString NoCompressionTypes = QStringLiteral(
    "7z,ace,arc,arj,bz2,cab,docx,epub,gif,gz,gze,jpeg,jpg,lha,lzh,mp3,mp4,mpg,odg,odp,ods,odt,otp,ots,ott,"
    "pdf,png,pptx,rar,webm,webp,xlsm,xlsx,xpi,zip,zipx");

// What the two task files carry: the fields of the main window and the
// choices on its option pages.
struct TMailTaskSettings {
  QString DestDir;   // backup folder as entered (volume label and placeholders allowed)
  QString BuDir;     // backup folder of the option "backupdir" (unattended runs only)
  QString MailDir;   // the profile's folder
  QString TaskNote;  // description of the task
  QString DriveId;   // pattern of the destination subfolder standing for a source drive
  QString LogDir;    // log folder of the option "logdir" with trailing "/", or empty
  QString ExcludedFiles = DefaultExcludedFiles;  // comma list of file names
  QString ExcludedTypes = DefaultExcludedTypes;  // comma list of file types
  QString ExcludedDirs;                          // extra folder masks of the option "exclude"
  QString CryptPwd;                              // fixed encryption password, plain in memory
  // The stored text of a password that no longer decodes. It is written back
  // as it was while no new password is set: a damaged password must not
  // silently turn into an empty one.
  QString DamagedPassword;
  // The counter the backup program left in the task: the number of its last
  // backup of it (read only; 1 when the file holds none).
  int BackupCount = 0;
  // The file holds that counter, i.e. the backup program has run the task.
  bool BackupCountStored = false;
  int MailMode = 0;     // when the backup program mails: 0 never, 1 always, 2 on errors
  BuMailDlg::TMailData MailData;  // how it mails
  int CryptMode = 0;    // encryption mode (0 none)
  int SyncMode = 0;     // 1 when the backup folder is synchronised
  int LogMode = -1;     // log mode of the option "logmode", -1 when not given
  // Choices of the option pages.
  bool NoCompression = false;   // "No compression"
  bool IncludeCalendar = true;  // "Include calendar data"
  bool EncryptFiles = false;    // "Encrypt files"
  bool FixPassword = false;     // "Use fixed password"
  bool UseRecycler = false;     // "Use Recycle Bin"
  int LogFileIndex = 0;         // "Log file": 0 short, 1 long
  // The task settings differ from the file.
  bool Changed = false;
  // Written as the version of the files; empty: the program's own version.
  QString Version;

  // The number the backup program gives its next backup of the task, and so
  // the counter that names that backup's folder: one more than the stored
  // counter, 1 for the first backup.
  int NextBackupCount() const;
};

// The backup-task file of a profile: the task folder, "tb-", the profile name
// with every character not valid in a file name replaced by "_", and ".buj".
// The extension is appended, never put in place of one, so that profiles
// whose names differ only after a dot get task files of their own.
QString GetTaskFileName(const QString &JobDir, const QString &Profile);
// The restore-task file that belongs to a backup-task file.
QString GetRestoreTaskFileName(const QString &BackupTaskName);
// The folder masks of the backup task: DefaultFolderMasks, then ExcludedDirs,
// split at every "," (an empty item stays an empty mask).
QStringList GetFolderMasks(const QString &ExcludedDirs);

// Writes the backup-task file, keeping the keys of an existing file that are
// not written here; the section "Mail" is rewritten from MailData. An empty TaskNote becomes the
// default note first; Changed becomes false. The file is readable by its owner
// only (it holds encoded passwords). Raises ETaskFileError "Error saving task",
// also for an existing file that is damaged (see ReadBackupTask): that one is
// left as it is.
void WriteBackupTask(const QString &FileName, TMailTaskSettings &Settings, bool Unattended);
// Loads the settings of an existing backup-task file (DefaultDriveId stands in
// for a missing DriveId); false when the file does not exist or is empty, and
// nothing changes then. Raises ETaskFileError, changing nothing, when the file
// cannot be read, is damaged (no section "Global": garbage, or an encoding the
// engine did not recognise), or holds a password for encrypted backups that no
// longer decodes. A damaged password of a task without encryption is kept in
// DamagedPassword; the caller reports it.
bool ReadBackupTask(const QString &FileName, TMailTaskSettings &Settings, const QString &DefaultDriveId);
// "The encryption password stored in task "<FileName>" is damaged!": the
// first line of every report of a stored password that no longer decodes.
QString DamagedPasswordText(const QString &FileName);
// The log file of the backup task TaskFile: the one the file names, or, while
// there is no task file yet, the one its first backup will write.
QString BackupTaskLogName(const QString &TaskFile, const TMailTaskSettings &Settings);
// Writes the restore-task file: restore the copy in Source into DestDir.
// UnCompress: 3 zip archives, 1 gzip files (encrypted too), 0 plain copies.
// Raises ETaskFileError "Error saving task".
void WriteRestoreTask(const QString &FileName, const TMailTaskSettings &Settings, const QString &Source,
                      const QString &DestDir, int UnCompress, bool ClearDest);

// Records in "bu-profiles.ini" of the backup folder Dir that the profile
// Profile lies in ProfileDir, keeping the other profiles' sections. Raises
// EWriteError (or EFOpenError) when the file cannot be written.
void WriteProfileList(const QString &Dir, const QString &Profile, const QString &ProfileDir);
// The profile folder recorded for Profile in a "bu-profiles.ini"; empty when
// there is none or the file cannot be read.
QString ReadProfilePath(const QString &FileName, const QString &Profile);
