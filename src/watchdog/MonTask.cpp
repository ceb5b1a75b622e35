#include "MonTask.h"

#include "Exceptions.h"
#include "GnuGetText.h"
#include "IniFileUtils.h"
#include "PathUtils.h"
#include "StringFormat.h"
#include "StringUtils.h"
#include "suite/TaskLogs.h"
#include "files/LongPaths.h"

#include <QDir>
#include <QFileInfo>

#include <map>

namespace {

const QString SecGlobal = QStringLiteral("Global");

QString DirSection(int Nr) { return QStringLiteral("Dir") + QStringLiteral("%1").arg(Nr, 3, 10, QLatin1Char('0')); }

// The source sections "Dir" + NNN with NNN below DirCount, by number. Taken
// from the sections that are there, so that a huge "DirCount" costs nothing.
std::map<int, QString> SourceSections(const TMemIniFile &Ini) {
  const int dirCount = Ini.ReadInteger(SecGlobal, QStringLiteral("DirCount"), 0);
  std::map<int, QString> result;
  if (dirCount <= 0) return result;
  for (const QString &name : Ini.ReadSections()) {
    if (name.size() < 6 || !name.startsWith(QLatin1String("Dir"), Qt::CaseInsensitive)) continue;
    const QString digits = name.mid(3);
    bool ok = false;
    const int nr = digits.toInt(&ok);
    if (!ok || nr < 0 || nr >= dirCount || DirSection(nr).mid(3) != digits) continue;
    if (result.count(nr)) continue;  // a repeated section: reads address the first
    result.emplace(nr, Ini.ReadString(DirSection(nr), QStringLiteral("Source"), QString()));
  }
  return result;
}

bool UsableGlobals(const TMemIniFile &Ini) {
  const int destMode = Ini.ReadInteger(SecGlobal, QStringLiteral("DestMode"), 0);
  return !Ini.ReadBool(SecGlobal, QStringLiteral("FtpBackup"), false) && destMode >= 0 && destMode <= 1 &&
         Ini.ReadInteger(SecGlobal, QStringLiteral("Encrypt"), 0) == 0 &&
         !HasPlaceholders(Ini.ReadString(SecGlobal, QStringLiteral("Destination"), QString()));
}

QString SamePathForm(const QString &Path) { return QDir::cleanPath(Path); }

// The canonical form of a path that need not exist yet: its nearest existing
// folder resolved (links and all), the rest appended.
QString CanonicalPath(const QString &Path) {
  QString path = QDir::cleanPath(QFileInfo(Path).absoluteFilePath());
  QString rest;
  while (!path.isEmpty()) {
    const QString canon = QFileInfo(path).canonicalFilePath();
    if (!canon.isEmpty()) return QDir::cleanPath(rest.isEmpty() ? canon : canon + u'/' + rest);
    const int slash = path.lastIndexOf(u'/');
    if (slash < 0) break;
    const QString name = path.mid(slash + 1);
    rest = rest.isEmpty() ? name : name + u'/' + rest;
    path = slash == 0 ? (path.size() > 1 ? QStringLiteral("/") : QString()) : path.left(slash);
  }
  return QDir::cleanPath(Path);
}

// True when the copies of Dir's files would land inside Dir itself: the
// destination mirrors the whole source path below the destination folder.
bool CopiesIntoSource(const QString &DestDir, const QString &Dir) {
  QString dest = DestDir;
  QString label;
  // A volume that is not mounted now cannot be compared; it is looked at
  // again at the next check.
  if (ResolveVolumePath(dest, label, false) == vpNotFound) return false;
  // "%hour%" changes from run to run: the fixed folder in front of it counts.
  const int hour = dest.indexOf(QLatin1String("%hour%"), 0, Qt::CaseInsensitive);
  if (hour >= 0) dest = dest.left(dest.lastIndexOf(u'/', hour) + 1);
  if (dest.isEmpty()) return false;
  const QString source = CanonicalPath(Dir);
  const QString target = CanonicalPath(dest + u'/' + Dir);
  return target == source || target.startsWith(AddTrailingDelimiter(source));
}

void CallLog(const TMonLogProc &Log, const QString &Text) {
  if (Log) Log(Text);
}

int Fail(TMonTask &Task, const TMonLogProc &Log, const QString &Text) {
  CallLog(Log, Text);
  Task.SetInvalid(Text);
  return rtFailed;
}

TFilterMode FilterModeOf(int Mode) {
  switch (Mode) {
    case fmInclude: return fmInclude;
    case fmExclude: return fmExclude;
    default: return fmOff;
  }
}

void ResetFilter(TMonFilter &F) {
  F.IncludeSubDirs = false;
  F.IncludeExts = false;
  F.SubDirList.Clear();
  F.ExtList.Clear();
  F.SubDirFilter.Reset();
  F.FileFilter.Reset();
}

// Reads the file filter of a source section; a filter that cannot be used
// (an invalid mask or expression) is switched off rather than left to
// exclude everything.
void ReadFileFilter(const TMemIniFile &Ini, const QString &S, TTextFilter &Filter) {
  Filter.Reset();
  Filter.SetRegular(Ini.ReadBool(S, QStringLiteral("Regular"), false));
  Filter.SetMode(FilterModeOf(Ini.ReadInteger(S, QStringLiteral("FilterMode"), 0)));
  QString text = Ini.ReadString(S, QStringLiteral("Filter"), Filter.MatchAll());
  if (text == QLatin1String("*.*")) text = Filter.MatchAll();
  bool valid = true;
  try {
    Filter.SetFilter(text);
  } catch (const EFilterError &) {
    valid = false;
  }
  if (!valid || (!Filter.Regular() && text == QLatin1String("*"))) Filter.SetMode(fmOff);
}

void ReadDirFilter(const TMemIniFile &Ini, const QString &S, TTextFilter &Filter) {
  Filter.Reset();
  QString text = Ini.ReadString(S, QStringLiteral("DirFilter"), QString());
  if (text.isEmpty()) return;  // fmOff
  bool regular = false;
  if (text.startsWith(u'#')) {
    // "#" introduces an expression; "##" a mask that starts with "#".
    regular = text.size() >= 2 && text.at(1) != u'#';
    text.remove(0, 1);
  }
  text.replace(u',', u'|');
  Filter.SetRegular(regular);
  Filter.SetMode(fmInclude);
  try {
    Filter.SetFilter(text);
  } catch (const EFilterError &) {
    Filter.SetMode(fmOff);
  }
}

QString Dequoted(const QString &S) {
  if (S.size() >= 2 && S.startsWith(u'"') && S.endsWith(u'"')) return S.mid(1, S.size() - 2);
  return S;
}

}  // namespace

// ---------------------------------------------------------------------------

TMonTask::TMonTask(const QString &ATask, const QString &ADir) : BuTask(ATask), Dir(ADir) {}

TMonTask::~TMonTask() {
  // The watch first: nothing may report into a task that is going away.
  DirWatch.reset();
  BuThread.reset();
}

TRunStatus TMonTask::GetRunStatus() const {
  if (!DirWatch) return rsOff;
  return BuThread ? rsBackup : rsWatch;
}

void TMonTask::SetInvalid(const QString &Reason) {
  MonStatus = mtInvalid;
  InvalidReason = Reason;
}

void TMonTask::SetUnavailable(const QString &Reason) {
  if (!Unavailable) EnabledWhenAvailable = MonStatus == mtEnabled;
  Unavailable = true;
  SetInvalid(Reason);
}

bool TMonTask::SavedEnabled() const { return MonStatus == mtEnabled || (Unavailable && EnabledWhenAvailable); }

// ---------------------------------------------------------------------------

bool HasPlaceholders(const QString &Destination) {
  // "*%*%*": two percent signs make a placeholder; "%hour%" is the only one
  // the watchdog fills itself.
  QString d = AddTrailingDelimiter(Destination);
  if (d.count(u'%') < 2) return false;
  d.remove(QStringLiteral("%hour%"), Qt::CaseInsensitive);
  return d.count(u'%') >= 2;
}

QString InvalidTaskText(const QString &FileName) {
  return QStringList{
      SafeFormat(BvTr("The backup task \"%s\" has invalid settings!"), {FileName}),
      BvTr("The following conditions must be met for BvWatchdog:"),
      BvTr("Backup method") + QStringLiteral(": ") + BvTr("Separate files") + QStringLiteral(" - ") +
          BvTr("Separate directories for drives"),
      BvTr("or") + u' ' + BvTr("Original full directory structure") + QStringLiteral(", ") +
          BvTr("no FTP, no encryption, no placeholders"),
  }
      .join(QStringLiteral("\r\n"));
}

QString TaskCheckText(int Check, const QString &FileName, const QStringList &Missing) {
  switch (Check) {
    case ctUsable:
      return QString();
    case ctUnusable:
      return InvalidTaskText(FileName);
    case ctNotFound:
      return BvTr("Task file not found") + QStringLiteral(": ") + FileName;
    case ctNoSource: {
      // The folder the task would watch is gone: that, not the task's
      // settings, is what the user has to put right.
      QStringList lines;
      for (const QString &dir : Missing) lines << SafeFormat(BvTr("Directory \"%s\" not found!"), {dir});
      if (!lines.isEmpty()) return lines.join(QStringLiteral("\r\n"));
      return InvalidTaskText(FileName);
    }
    default:
      return BvTr("Error reading from backup task") + QStringLiteral(": ") + FileName;
  }
}

QString MethodText(int DestMode) {
  switch (DestMode) {
    case 0: return BvTr("Separate directories for drives");
    case 1: return BvTr("Full original directory structure");
    default: return BvTr("Invalid task configuration");
  }
}

int CheckTaskFile(const QString &FileName, TTaskSources *List, QStringList *Missing) {
  if (FileName.isEmpty() || !XlFileExists(FileName, true)) return ctNotFound;
  try {
    const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(FileName);
    if (!UsableGlobals(ini)) return ctUnusable;
    if (!List) return ctUsable;
    bool missing = false;
    for (const auto &[nr, source] : SourceSections(ini)) {
      if (source.isEmpty()) continue;
      if (XlDirectoryExists(source, true)) {
        List->append({source, nr});
      } else {
        missing = true;
        if (Missing) Missing->append(source);
      }
    }
    // No source to choose from: because a folder is gone, or none is named.
    if (List->isEmpty()) return missing ? ctNoSource : ctUnusable;
    return ctUsable;
  } catch (const EBvError &) {
    return ctReadError;
  } catch (const std::exception &) {
    return ctReadError;
  }
}

int ReadTaskSettings(TMonTask &Task, const TTaskDefaults &Defaults, const TMonLogProc &Log) {
  if (Task.BuTask.isEmpty() || !XlFileExists(Task.BuTask, true))
    return Fail(Task, Log, BvTr("Task not found") + QStringLiteral(": ") + Task.BuTask);
  try {
    const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(Task.BuTask);

    // The position of the monitored directory among the sources.
    int position = -1;
    const QString dir = SamePathForm(Task.Dir);
    for (const auto &[nr, source] : SourceSections(ini)) {
      if (!source.isEmpty() && SamePathForm(source) == dir) {
        position = nr;
        break;
      }
    }
    if (position < 0)
      return Fail(Task, Log, SafeFormat(BvTr("Directory \"%s\" not specified in %s!"), {Task.Dir, Task.BuTask}));
    if (!XlDirectoryExists(Task.Dir, true))
      return Fail(Task, Log, SafeFormat(BvTr("Directory \"%s\" not found!"), {Task.Dir}));

    const QString destination = ini.ReadString(SecGlobal, QStringLiteral("Destination"), QString());
    if (destination.trimmed().isEmpty())
      return Fail(Task, Log, SafeFormat(BvTr("The backup task \"%s\" has no destination!"), {Task.BuTask}));
    Task.DestDir = AddTrailingDelimiter(destination);
    Task.DestMode = ini.ReadInteger(SecGlobal, QStringLiteral("DestMode"), 0);
    Task.DrvId = Task.DestMode == 0 ? ini.ReadString(SecGlobal, QStringLiteral("DriveId"), Defaults.DriveId) : QString();
    if (!ini.ReadBool(SecGlobal, QStringLiteral("Compress"), false))
      Task.Compress = 0;
    else
      Task.Compress = ini.ReadBool(SecGlobal, QStringLiteral("CompressAsZip"), false) ? 2 : 1;
    const QString noComp = ini.ReadString(SecGlobal, QStringLiteral("NoCompTypes"), QString());
    if (noComp == QLatin1String("#"))
      Task.NoCompCommaText.clear();  // every file is compressed
    else if (noComp.isEmpty())
      Task.NoCompCommaText = Defaults.NoCompress;
    else
      Task.NoCompCommaText = noComp;

    const QString s = DirSection(position);
    TMonFilter &f = Task.MonFilter;
    ResetFilter(f);
    ReadFileFilter(ini, s, f.FileFilter);

    f.IncludeExts = ini.ReadInteger(s, QStringLiteral("BackupMode"), 0) == 0;
    f.ExtList.SetCommaText(ini.ReadString(s, f.IncludeExts ? QStringLiteral("Include") : QStringLiteral("Exclude"),
                                          QString()));
    f.ExtList.Remove(QString());

    f.IncludeSubDirs = ini.ReadBool(s, QStringLiteral("IncludeDirs"), false);
    // No more entries than the section has keys, however large "SubCount" is.
    const int subCount = std::min(ini.ReadInteger(s, QStringLiteral("SubCount"), 0),
                                  int(ini.ReadSection(s).size()));
    for (int i = 0; i < subCount; ++i) {
      const QString key = QStringLiteral("SubDir") + QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
      const QString sub = Dequoted(ini.ReadString(s, key, QString()));
      // Rooted entries cannot lie below the monitored directory; an empty
      // one would stand for every folder.
      if (sub.isEmpty() || sub.startsWith(u'/') || sub.startsWith(u'\\') || sub.contains(u':')) continue;
      f.SubDirList.Add(sub);
    }
    ReadDirFilter(ini, s, f.SubDirFilter);

    if (CopiesIntoSource(Task.DestDir, Task.Dir))
      return Fail(Task, Log,
                  SafeFormat(BvTr("The destination \"%s\" of the backup task \"%s\" lies inside the monitored "
                                  "directory \"%s\": its copies would be backed up again and again!"),
                             {Task.DestDir, Task.BuTask, Task.Dir}));
    return rtOk;
  } catch (const std::exception &e) {
    return Fail(Task, Log, Task.BuTask + QStringLiteral(": ") + ExceptionMessage(e));
  }
}

bool CheckMonTask(TMonTask &Task, const TTaskDefaults &Defaults, const TMonLogProc &Log) {
  if (Task.BuTask.isEmpty() || !XlFileExists(Task.BuTask, true)) {
    const QString text = BvTr("Task not found") + QStringLiteral(": ") + Task.BuTask;
    CallLog(Log, text);
    Task.SetUnavailable(text);
    return false;
  }
  if (!XlDirectoryExists(Task.Dir, true)) {
    const QString text = SafeFormat(BvTr("Directory \"%s\" not found!"), {Task.Dir});
    CallLog(Log, text);
    Task.SetUnavailable(text);
    return false;
  }
  const int rc = CheckTaskFile(Task.BuTask);
  if (rc == ctReadError) {
    // A share that is going away, a file being written: try again later.
    const QString text = BvTr("Error reading from backup task") + QStringLiteral(": ") + Task.BuTask;
    CallLog(Log, text);
    Task.SetUnavailable(text);
    return false;
  }
  const bool wasUnavailable = Task.Unavailable;
  Task.Unavailable = false;
  if (wasUnavailable) Task.MonStatus = Task.EnabledWhenAvailable ? mtEnabled : mtDisabled;
  const QString invalidText = SafeFormat(BvTr("The backup task \"%s\" has invalid settings!"), {Task.BuTask});
  if (rc != ctUsable) {
    Task.SetInvalid(invalidText);
    CallLog(Log, invalidText);
    return false;
  }
  if (ReadTaskSettings(Task, Defaults, Log) != rtOk) {
    CallLog(Log, invalidText);
    return false;
  }
  if (Task.MonStatus == mtInvalid) return false;  // left by ticking the item again
  Task.InvalidReason.clear();
  return true;
}
