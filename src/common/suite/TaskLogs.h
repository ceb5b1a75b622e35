#pragma once
// The log file of a backup task (the suite's log folder, the task file's
// values, the log-name placeholders) and volume-label paths.
//
// A volume-label path is ":" + label + ":" + "/" + the rest: it stands for the
// mounted volume whose label is that label (without regard to case), wherever
// it is mounted at the time, so a backup still finds a USB disk that is
// mounted under another name.
#include <QDateTime>
#include <QString>

#include <functional>

// What resolving and switching volume paths ask and tell the user. The
// programs set these to their message dialogs; without them a missing volume
// is not asked for and a message goes to the log.
struct TVolumePathUi {
  // True for Retry, false for Cancel.
  std::function<bool(const QString &Text)> AskRetry;
  // Shows an error at the mouse position.
  std::function<void(const QString &Text)> ShowError;
};
TVolumePathUi &VolumePathUi();

// ---------------------------------------------------------------- task logs

// The suite's log folder with trailing "/": the settings' log folder when set,
// else IniDir when set, else the user's application-data folder (without "/").
QString GetLogDir();
// The full name of the log file of a backup task, or empty (no task file, no
// log name). Missing values give empty texts, a date that cannot be read the
// current time; nothing raises.
QString ReadTaskLogName(const QString &TaskFile);
// How ReadTaskLogName completes a name: the placeholders' date (invalid: the
// task's last backup, else now), the name of a task that names none (empty:
// such a task has no log), the folder of a relative name (empty: GetLogDir).
struct TTaskLogNameRules {
  QDateTime Date;
  QString DefaultName;
  QString Folder;
};
QString ReadTaskLogName(const QString &TaskFile, const TTaskLogNameRules &Rules);
// Replaces "%date%", "%time%", "%yaw%" (the ISO week and the year that week
// belongs to), "%yam%", "%year%", "%username%", "%computername%", "%dest%",
// "%drive%" and "%volume%" in any case, in one pass from left to right.
QString ExpandLogNamePlaceholders(const QString &Text, const QString &Dest, const QDateTime &Date);
// "%volume%" by VolumeLabel, "%evar(NAME)%" by the environment variable NAME
// when it is set and not empty, then the name and date placeholders with the
// suite's format settings and ACount.
QString ExpandVolumePlaceholders(const QString &S, const QString &VolumeLabel, int ACount);

// ---------------------------------------------------------------- volume-label paths

enum : int {
  vpNoVolumePath = 0,  // not a volume-label path: nothing changed
  vpFound = 1,         // Path now begins with the volume's mount point
  vpNotFound = 2,      // empty Path, or the volume is not there (Path unchanged)
};
// The label of a volume-label path ":Label:/rest"; empty for any other path.
QString ExtractVolumeLabel(const QString &Path);
// ExtractVolumeLabel into Label; true when it is not empty.
bool GetVolumeLabelOfPath(const QString &Path, QString &Label);
// With Ask, a missing volume is asked for until it is there or the user cancels,
// through AskRetry when given (a program's own question), else VolumePathUi().
int ResolveVolumePath(QString &Path, QString &VolumeLabel, bool Ask,
                      const std::function<bool(const QString &Text)> *AskRetry = nullptr);
// The resolved path, or Path unchanged when the volume is not there.
QString ExpandVolumePath(const QString &Path, bool Ask);
// True for any ordinary non-empty path and for a volume-label path whose volume is there.
bool IsVolumeAvailable(const QString &Path);
// Toggles between the two forms: a volume-label path becomes its resolved path
// (asking for the medium); a path on a local or removable disk whose volume has
// a label becomes its volume-label path. Otherwise empty; a disk without label
// is reported through VolumePathUi().ShowError.
QString SwitchVolumePath(const QString &Path);

// The default pattern of the destination sub-folder that stands for a source
// drive: "Lw?" for German, else "Drv?" ("?" stands for the drive letter).
QString GetDefaultDriveId();
// The sub-folder for the drive of a source path: a share path "//srv/share/x"
// gives "srv/share/x/", a path without ":" the path itself, a drive path
// "c:..." DriveId with its "?" replaced by "C" (or "C" appended) and "/".
QString GetDriveDirName(const QString &DriveId, const QString &Drive);
