/*
 * Works out where a backup task's log file goes and converts between mounted paths and
 * volume-label paths. ReadTaskLogName takes the name from the task file, resolves the destination
 * when the name starts with it, fills the placeholders and puts a relative name under a folder.
 * ResolveVolumePath does the label lookup for the functions that expand, test and switch paths.
 * Its question, unless the caller passes its own, and the error text of SwitchVolumePath go
 * through the handlers in the shared VolumePathUi.
 */
#include "TaskLogs.h"

#include "BuConsts.h"
#include "BvUtils.h"
#include "Clock.h"
#include "platform/DriveUtils.h"
#include "GnuGetText.h"
#include "IniFileUtils.h"
#include "LangUtils.h"
#include "PathUtils.h"
#include "PlaceHolders.h"
#include "StringFormat.h"
#include "StringUtils.h"
#include "platform/Volumes.h"
#include "platform/WinApiUtils.h"

#include <QFileInfo>

namespace {

const QString DestToken = QStringLiteral("%dest%");

// The share part "//server/share" of a share path; empty for any other path
// (a Linux path has no drive part).
QString DrivePart(const QString &Path) {
  if (!Path.startsWith(QLatin1String("//")) && !Path.startsWith(QLatin1String("\\\\"))) return QString();
  // The second separator after the leading pair ends the share part: "//srv/share/x" stops at
  // index 11 and gives "//srv/share". With fewer separators the whole path is the share.
  int slashes = 0;
  for (int i = 2; i < Path.size(); ++i) {
    if (Path[i] == QLatin1Char('/') || Path[i] == QLatin1Char('\\')) {
      if (++slashes == 2) return Path.left(i);
    }
  }
  return Path;
}

// The mount point of the volume that holds Path, or empty.
QString MountPointOf(const QString &Path) {
  const QList<TMountEntry> mounts = ReadMountTable();
  const int k = FindMountIndex(mounts, NormalizeVolumePath(Path));
  return k < 0 ? QString() : mounts[k].MountPoint;
}

// A volume-label path yields its label only while that volume is mounted, and the user is not
// asked for it. Other paths must lie on a local drive, else the text is empty.
QString VolumeOfDest(const QString &Dest) {
  if (Dest.startsWith(QLatin1Char(':'))) {
    QString path = Dest;
    QString label;
    return ResolveVolumePath(path, label, false) == vpFound ? label : QString();
  }
  if (Dest.isEmpty() || !IsLocalDrive(Dest)) return QString();
  QString label;
  return GetVolumeLabel(Dest, label) ? label : QString();
}

}  // namespace

TVolumePathUi &VolumePathUi() {
  static TVolumePathUi ui;
  return ui;
}

// ---------------------------------------------------------------- task logs

QString GetLogDir() {
  if (!BvSettings.Directories.LogDir.isEmpty()) return AddTrailingDelimiter(BvSettings.Directories.LogDir);
  if (!IniDir.isEmpty()) return AddTrailingDelimiter(IniDir);
  return GetUserAppDataDir();
}

QString ExpandLogNamePlaceholders(const QString &Text, const QString &Dest, const QDateTime &Date) {
  if (!Text.contains(QLatin1Char('%'))) return Text;
  const QStringList &tokens = TaskLogPlaceholders();
  const QDate d = Date.date();
  // The case numbers are positions in TaskLogPlaceholders, so both must keep the same order. A
  // value is worked out only when its token is met, which spares names without "%volume%" the
  // volume lookup.
  const auto value = [&](int k) -> QString {
    switch (k) {
      case 0: return d.toString(QStringLiteral("yyyy-MM-dd"));
      case 1: return Date.time().toString(QStringLiteral("hhmmss"));
      // The year the ISO week belongs to, as in the file-name placeholders.
      case 2: return YearAndWeekText(d);
      case 3: return d.toString(QStringLiteral("yyyy-MM"));
      case 4: return d.toString(QStringLiteral("yyyy"));
      case 5: return GetLoginName();
      case 6: return GetComputerName();
      case 7: return Dest;
      case 8: return DrivePart(Dest);
      case 9: return VolumeOfDest(Dest);
    }
    return QString();
  };
  // One pass: a replaced value (a folder or a label with "%") is never scanned again.
  QString out;
  int i = 0;
  while (i < Text.size()) {
    const int p = Text.indexOf(QLatin1Char('%'), i);
    if (p < 0) {
      out += QStringView(Text).mid(i);
      break;
    }
    out += QStringView(Text).mid(i, p - i);
    int used = 0;
    for (int k = 0; k < tokens.size() && !used; ++k) {
      if (QStringView(Text).mid(p, tokens[k].size()).compare(tokens[k], Qt::CaseInsensitive) == 0) {
        out += value(k);
        used = int(tokens[k].size());
      }
    }
    // A "%" that starts no token is copied and the scan resumes one character later, so in
    // "%%date%" the second "%" still opens the date token.
    if (!used) {
      out += QLatin1Char('%');
      used = 1;
    }
    i = p + used;
  }
  return out;
}

QString ExpandVolumePlaceholders(const QString &S, const QString &VolumeLabel, int ACount) {
  QString s = S;
  s.replace(QStringLiteral("%volume%"), VolumeLabel, Qt::CaseInsensitive);
  // "%evar(NAME)%": the value of an environment variable; an unset one stays as written.
  int from = 0;
  for (;;) {
    const int p = s.indexOf(QLatin1String("%evar"), from, Qt::CaseInsensitive);
    if (p < 0) break;
    // For "%evar(HOME)%" at p = 0, close is 11, the token is "%evar(HOME)", the brackets are at 5
    // and 10, and the name is the 4 characters from 6.
    const int close = s.indexOf(QLatin1Char('%'), p + 1);
    if (close < 0) break;
    const QString token = s.mid(p, close - p);
    const int open = token.indexOf(QLatin1Char('('));
    const int end = token.indexOf(QLatin1Char(')'), open + 1);
    QString v;
    if (open > 0 && end > open) v = qEnvironmentVariable(token.mid(open + 1, end - open - 1).toLocal8Bit().constData());
    if (v.isEmpty()) {
      // Resumes at the closing "%" itself, since it may be the opening one of the next
      // placeholder. It lies behind p, so the loop still moves forward.
      from = close;
      continue;
    }
    s.replace(p, close - p + 1, v);
    // Skipping the inserted value keeps a variable whose text contains "%evar(...)%" from being
    // expanded again, perhaps without end.
    from = p + int(v.size());
  }
  return ExpandNamePlaceholdersFmt(s, SuiteFormatSettings, ACount);
}

QString ReadTaskLogName(const QString &TaskFile) { return ReadTaskLogName(TaskFile, TTaskLogNameRules()); }

QString ReadTaskLogName(const QString &TaskFile, const TTaskLogNameRules &Rules) {
  if (TaskFile.isEmpty() || !QFileInfo(TaskFile).isFile()) return QString();
  try {
    const TMemIniFile ini(TaskFile);
    const QString global = QStringLiteral("Global");
    QString logName = ini.ReadString(global, QStringLiteral("LogName"), QString());
    if (logName.isEmpty()) logName = Rules.DefaultName;
    if (logName.isEmpty()) return QString();
    // The task name is filled in here because ExpandLogNamePlaceholders has no value for it. Only
    // the last suffix is dropped: "home.daily.ini" gives "home.daily".
    logName.replace(QStringLiteral("%taskname%"), QFileInfo(TaskFile).completeBaseName(), Qt::CaseInsensitive);
    QDateTime date = Rules.Date;
    if (!date.isValid()) date = TextToDateTime(ini.ReadString(global, QStringLiteral("LastBackup"), QString()));
    if (!date.isValid()) date = Clock::Now();
    QString dest = ini.ReadString(global, QStringLiteral("Destination"), QString());
    // Only a name that begins with "%dest%" needs the destination as a real folder. In other
    // names, or when the volume is not there, dest keeps the text of the task file.
    if (logName.startsWith(DestToken, Qt::CaseInsensitive) && IsVolumeAvailable(dest)) {
      const int count = ini.ReadInteger(global, QStringLiteral("BackupCount"), 1);
      const QString label = ini.ReadString(QStringLiteral("Dir000"), QStringLiteral("Volume"), QString());
      dest = ExpandVolumePath(dest, false);
      dest = ExpandVolumePlaceholders(dest, label, count);
    }
    const QString name = ExpandLogNamePlaceholders(logName, dest, date);
    if (IsAbsolutePath(name) || name.startsWith(DestToken, Qt::CaseInsensitive)) return name;
    return JoinPath(Rules.Folder.isEmpty() ? GetLogDir() : Rules.Folder, name);
  } catch (const EBvError &) {
    return QString();
  }
}

// ---------------------------------------------------------------- volume-label paths

QString ExtractVolumeLabel(const QString &Path) {
  if (!Path.startsWith(QLatin1Char(':'))) return QString();
  QString rest = Path;
  return ReadNextQuotedItem(rest, QLatin1Char('/'), QLatin1Char(':'));
}

bool GetVolumeLabelOfPath(const QString &Path, QString &Label) {
  Label = ExtractVolumeLabel(Path);
  return !Label.isEmpty();
}

int ResolveVolumePath(QString &Path, QString &VolumeLabel, bool Ask,
                      const std::function<bool(const QString &Text)> *AskRetry) {
  const std::function<bool(const QString &)> &ask = AskRetry ? *AskRetry : VolumePathUi().AskRetry;
  // Cleared before any return, so the label is filled only together with vpFound.
  VolumeLabel.clear();
  if (Path.isEmpty()) return vpNotFound;
  if (!Path.startsWith(QLatin1Char(':'))) return vpNoVolumePath;
  // ":My Disk:/Backup/x": the label is read like an item quoted with ":".
  QString rest = Path;
  const QString label = ReadNextQuotedItem(rest, QLatin1Char('/'), QLatin1Char(':'));
  // The label is read once, but each round searches the mounted volumes afresh, so a medium
  // inserted before Retry is found.
  for (;;) {
    const QString mount = FindDriveByLabel(label);
    if (!mount.isEmpty()) {
      Path = AddTrailingDelimiter(mount) + rest;
      VolumeLabel = label;
      return vpFound;
    }
    // The middle test covers a handler that was never set: calling an empty std::function would
    // throw.
    if (!Ask || !ask || !ask(SafeFormat(BvTr("Volume %s not found!\r\nPlease insert medium!"), QuotedStr(label))))
      return vpNotFound;
  }
}

QString ExpandVolumePath(const QString &Path, bool Ask) {
  QString path = Path;
  QString label;
  // Compared with vpNotFound rather than vpFound, which works for ordinary paths too, as
  // ResolveVolumePath leaves them unchanged.
  return ResolveVolumePath(path, label, Ask) == vpNotFound ? Path : path;
}

bool IsVolumeAvailable(const QString &Path) {
  QString path = Path;
  QString label;
  return ResolveVolumePath(path, label, false) != vpNotFound;
}

QString SwitchVolumePath(const QString &Path) {
  if (Path.startsWith(QLatin1Char(':'))) {
    QString path = Path;
    QString label;
    return ResolveVolumePath(path, label, true) == vpFound ? path : QString();
  }
  if (Path.isEmpty() || !IsLocalDrive(Path)) return QString();
  const QString mount = MountPointOf(Path);
  QString label;
  // A volume that cannot be determined or read ends silently; only one that was read and has an
  // empty label is reported below.
  if (mount.isEmpty() || !GetVolumeLabel(Path, label)) return QString();
  if (label.isEmpty()) {
    const QString text = BvTr("No volume name available for ") + mount;
    if (VolumePathUi().ShowError)
      VolumePathUi().ShowError(text);
    else
      qWarning("%s", qPrintable(text));
    return QString();
  }
  // The mount point was found for the normalized path, so its length may be cut only from that
  // form. With the label "Stick" on "/media/usb", "/media/usb/Docs" becomes ":Stick:/Docs".
  const QString normalized = NormalizeVolumePath(Path);
  QString rest = normalized.mid(mount.size());
  // For the mount point "/" the cut also takes the leading slash, leaving "home/u" of "/home/u",
  // and for the mount point itself nothing is left. Both need the slash that follows the label.
  if (!rest.startsWith(QLatin1Char('/'))) rest.prepend(QLatin1Char('/'));
  return QLatin1Char(':') + label + QLatin1Char(':') + rest;
}

QString GetDefaultDriveId() {
  return CurrentLanguage.startsWith(QLatin1String("de"), Qt::CaseInsensitive) ? QStringLiteral("Lw?")
                                                                               : QStringLiteral("Drv?");
}

QString GetDriveDirName(const QString &DriveId, const QString &Drive) {
  if (Drive.startsWith(QLatin1String("//")) || Drive.startsWith(QLatin1String("\\\\")))
    return AddTrailingDelimiter(Drive.mid(2));
  const int colon = Drive.indexOf(QLatin1Char(':'));
  if (colon < 0) return Drive;
  // A colon in first place, as in a volume-label path, has no letter before it, so "Drv?" then
  // gives "Drv/". For "c:/x" the letter is "C": "Drv?" gives "DrvC/" and a pattern without "?",
  // such as "Disk", gives "DiskC/".
  const QString letter = colon > 0 ? Drive.left(1).toUpper() : QString();
  QString name = DriveId;
  if (name.contains(QLatin1Char('?')))
    name.replace(QLatin1Char('?'), letter);
  else
    name += letter;
  return AddTrailingDelimiter(name);
}
