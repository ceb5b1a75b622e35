/*
 * Moves the watchdog's settings between an ini file and the running program. Load fills Monitors
 * with entries that MonTaskOf turns into tasks; on the way back MonitorEntryOf takes an entry from
 * a task and Save writes the entries out. The interval functions convert between a number of
 * seconds, where -1 means off, and the value, unit and limits that the controls show.
 * ReadBorvaneKeys separately picks a few values from Borvane.ini and falls back to defaults where
 * it can.
 */
#include "WatchdogSettings.h"

#include "BuConsts.h"
#include "FileNameCodec.h"
#include "IniFileUtils.h"
#include "MonTask.h"
#include "PathUtils.h"
#include "StringUtils.h"
#include "files/LongPaths.h"

#include <QRegularExpression>

#include <algorithm>

const char *const WatchdogNoCompress =
    "7z,ace,arc,arj,bz2,cab,docx,epub,gif,gz,gze,jpeg,jpg,lha,lzh,mp3,mp4,mpg,odg,odp,ods,odt,otp,ots,ott,pdf,png,"
    "pptx,rar,webm,webp,xlsm,xlsx,xpi,zip,zipx";

namespace {

const QString SecConfig = QStringLiteral("Config");
const QString SecGlobal = QStringLiteral("Global");
const QString KeyLastRun = QStringLiteral("LastRun");

// The width of two is a minimum: 3 gives "Monitor03" and 100 gives "Monitor100".
QString MonitorSection(int Nr) {
  return QStringLiteral("Monitor") + QStringLiteral("%1").arg(Nr, 2, 10, QLatin1Char('0'));
}
QString FileKey(int Nr) { return QStringLiteral("File") + QStringLiteral("%1").arg(Nr, 3, 10, QLatin1Char('0')); }
QString EscapedFileKey(int Nr) { return QStringLiteral("Escaped") + FileKey(Nr); }

// Has to match whatever MonitorSection can produce, three digits and more included, because Save
// erases by this test; "Monitor1" does not match.
bool IsMonitorSection(const QString &Name) {
  static const QRegularExpression re(QStringLiteral("^Monitor\\d{2,}$"), QRegularExpression::CaseInsensitiveOption);
  return re.match(Name).hasMatch();
}

}  // namespace

// The current members serve as defaults, so a key that is absent leaves its setting unchanged.
// Monitors, in contrast, is emptied and built anew.
void TWatchdogSettings::Load(const QString &IniName) {
  const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(IniName);
  Top = ini.ReadInteger(SecConfig, QStringLiteral("Top"), Top);
  Left = ini.ReadInteger(SecConfig, QStringLiteral("Left"), Left);
  Height = ini.ReadInteger(SecConfig, QStringLiteral("Height"), Height);
  Width = ini.ReadInteger(SecConfig, QStringLiteral("Width"), Width);
  JobDir = ini.ReadString(SecConfig, QStringLiteral("JobDir"), JobDir);
  Interval = ini.ReadInteger(SecConfig, QStringLiteral("Interval"), Interval);
  SysTray = ini.ReadBool(SecConfig, QStringLiteral("SysTray"), SysTray);
  WriteLog = ini.ReadBool(SecConfig, QStringLiteral("WriteLog"), WriteLog);

  Monitors.clear();
  // Every counted directory is read back; there cannot be more than there are
  // sections, however large "Count" is.
  const int count = std::min(ini.ReadInteger(SecConfig, QStringLiteral("Count"), 0), int(ini.ReadSections().size()));
  for (int i = 0; i < count; ++i) {
    const QString sec = MonitorSection(i);
    TMonitorEntry e;
    e.BackupTask = ini.ReadString(sec, QStringLiteral("BackupTask"), QString());
    // A section without a task is skipped, not taken as the end: with Count 3 and no Monitor01,
    // entries 00 and 02 are still read, and the next Save numbers them 00 and 01.
    if (e.BackupTask.isEmpty()) continue;
    e.Directory = ini.ReadString(sec, QStringLiteral("Directory"), QString());
    e.RetainBak = std::clamp(ini.ReadInteger(sec, QStringLiteral("RetainBak"), 0), 0, 9);
    e.Enabled = ini.ReadBool(sec, QStringLiteral("Enabled"), true);
    // Limited like the outer count: each file takes one key, so there cannot be more files than
    // the section has keys. A negative count reads nothing.
    const int files = std::min(ini.ReadInteger(sec, QStringLiteral("Count"), 0), int(ini.ReadSection(sec).size()));
    for (int k = 0; k < files; ++k) {
      QString f = ini.ReadString(sec, FileKey(k), QString());
      // Save writes either the plain or the escaped key for a number, so the escaped one is looked
      // up only when the plain one gives nothing.
      if (f.isEmpty()) f = UnescapeFileName(ini.ReadString(sec, EscapedFileKey(k), QString()));
      if (!f.isEmpty()) e.Files << f;
    }
    // A missing or malformed time gives an invalid QDateTime, which Save in turn does not write.
    e.LastRun = QDateTime::fromString(ini.ReadString(sec, KeyLastRun, QString()), Qt::ISODateWithMs);
    Monitors << e;
  }
}

void TWatchdogSettings::Save(const QString &IniName) const {
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(IniName, false);
  ini.EraseSection(SecGlobal);
  ini.WriteProgramHeader(ProgramName, Version);
  ini.WriteInteger(SecConfig, QStringLiteral("Top"), Top);
  ini.WriteInteger(SecConfig, QStringLiteral("Left"), Left);
  ini.WriteInteger(SecConfig, QStringLiteral("Height"), Height);
  ini.WriteInteger(SecConfig, QStringLiteral("Width"), Width);
  ini.WriteString(SecConfig, QStringLiteral("JobDir"), JobDir);
  // Every value below 1 means off and is stored as the one value -1, as IntervalSeconds returns
  // it.
  ini.WriteInteger(SecConfig, QStringLiteral("Interval"), Interval < 1 ? -1 : Interval);
  ini.WriteBool(SecConfig, QStringLiteral("SysTray"), SysTray);
  ini.WriteBool(SecConfig, QStringLiteral("WriteLog"), WriteLog);
  ini.WriteInteger(SecConfig, QStringLiteral("Count"), int(Monitors.size()));
  // Sections of directories no longer listed go, and so do the waiting files
  // of those that are.
  for (const QString &name : ini.ReadSections())
    if (IsMonitorSection(name)) ini.EraseSection(name);
  // Comes after the erasing, which would otherwise remove the new sections too. A task that went
  // from five waiting files to two would, without it, keep File002 to File004 in the ini file.
  for (int i = 0; i < Monitors.size(); ++i) {
    const TMonitorEntry &e = Monitors.at(i);
    const QString sec = MonitorSection(i);
    ini.WriteString(sec, QStringLiteral("BackupTask"), e.BackupTask);
    ini.WriteString(sec, QStringLiteral("Directory"), e.Directory);
    ini.WriteInteger(sec, QStringLiteral("RetainBak"), e.RetainBak);
    ini.WriteBool(sec, QStringLiteral("Enabled"), e.Enabled);
    ini.WriteInteger(sec, QStringLiteral("Count"), int(e.Files.size()));
    for (int k = 0; k < e.Files.size(); ++k) {
      // A name that cannot stand as text in the file (bytes that are not
      // UTF-8, a line break) is kept in its escaped form under a key of its own.
      const QString &f = e.Files.at(k);
      // Both kinds of key share one numbering: a plain, an escaped and another plain name become
      // File000, EscapedFile001 and File002, and Count is 3.
      if (NeedsEscaping(f))
        ini.WriteString(sec, EscapedFileKey(k), EscapedFileName(f));
      else
        ini.WriteString(sec, FileKey(k), f);
    }
    // Written in UTC, so that a change of time zone between two runs does not shift the moment.
    if (e.LastRun.isValid()) ini.WriteString(sec, KeyLastRun, e.LastRun.toUTC().toString(Qt::ISODateWithMs));
  }
  ini.UpdateFile();
}

TMonitorEntry MonitorEntryOf(const TMonTask &Task) {
  TMonitorEntry e;
  e.BackupTask = Task.BuTask;
  e.Directory = Task.Dir;
  e.RetainBak = Task.RetainBak;
  e.Enabled = Task.SavedEnabled();
  e.Files = Task.FileList.Items();
  e.LastRun = Task.LastRun;
  // The files of a backup run still going count until they are copied, so that
  // a restart after a crash copies them again.
  if (Task.BuThread) {
    // Once the run is done, only the files it has to retry are still open; before that its whole
    // list counts, including files it may have copied already.
    const QStringList &pending =
        Task.BuThread->Done() ? Task.BuThread->RetryList() : Task.BuThread->FileList().Items();
    // A file that came up again during the run is in both lists and must be entered only once:
    // with "a" waiting and "a" and "b" in the run, the entry gets "a" and "b".
    for (const QString &f : pending)
      if (!Task.FileList.Contains(f)) e.Files << f;
  }
  return e;
}

// The reverse of MonitorEntryOf, except that no run is restored: files that were pending in one
// come back as ordinary waiting files. The caller owns the task.
std::unique_ptr<TMonTask> MonTaskOf(const TMonitorEntry &Entry) {
  auto task = std::make_unique<TMonTask>(Entry.BackupTask, Entry.Directory);
  // Clamped here as well, since an entry need not have come through Load.
  task->RetainBak = std::clamp(Entry.RetainBak, 0, 9);
  task->MonStatus = Entry.Enabled ? mtEnabled : mtDisabled;
  task->EnabledWhenAvailable = Entry.Enabled;
  task->LastRun = Entry.LastRun;
  for (const QString &f : Entry.Files)
    if (!f.isEmpty()) task->FileList.Add(f);
  return task;
}

// ---------------------------------------------------------------------------

TIntervalDisplay IntervalUnitDefaults(TIntervalUnit Unit) {
  // Gives a unit's limits and starting value. Seconds end at 295 because from 300 on
  // IntervalDisplay no longer shows seconds.
  TIntervalDisplay d;
  d.Ticked = true;
  d.Unit = Unit;
  switch (Unit) {
    case iuSeconds:
      d.Min = 5, d.Max = 295, d.Step = 5, d.Value = 30;
      break;
    case iuHours:
      d.Min = 1, d.Max = 12, d.Step = 1, d.Value = 1;
      break;
    case iuMinutes:
    default:
      // Overwrites the unit passed in, so that an unknown one is shown as minutes and also
      // computed as minutes.
      d.Unit = iuMinutes;
      d.Min = 1, d.Max = 360, d.Step = 1, d.Value = 10;
      break;
  }
  d.Interval = IntervalSeconds(true, d.Value, d.Unit);
  return d;
}

TIntervalDisplay IntervalDisplay(int BuInterval) {
  // Off still needs something to show: the controls get the minute defaults (10 minutes), while
  // Interval stays -1 so that the shown value is not taken for a set one.
  if (BuInterval < 1) {
    TIntervalDisplay d = IntervalUnitDefaults(iuMinutes);
    d.Ticked = false;
    d.Interval = -1;
    return d;
  }
  int v = BuInterval;
  // Rounds down to what the larger unit can express: from 7200 s to whole hours, from 300 s to
  // whole minutes. So 9000 becomes 7200 (2 hours) and 400 becomes 360 (6 minutes), while 5400
  // stays 90 minutes and 90 stays 90 seconds.
  if (v > 7199)
    v -= v % 3600;
  else if (v > 299)
    v -= v % 60;
  TIntervalDisplay d;
  int value;
  // Hours are tested first, since a multiple of 3600 is one of 60 too: 3600 is shown as 1 hour,
  // not as 60 minutes.
  if (v % 3600 == 0) {
    d = IntervalUnitDefaults(iuHours);
    value = v / 3600;
  } else if (v % 60 == 0) {
    d = IntervalUnitDefaults(iuMinutes);
    value = v / 60;
  } else {
    d = IntervalUnitDefaults(iuSeconds);
    value = v;
  }
  // What the controls can show is what is saved again.
  d.Value = std::clamp(value, d.Min, d.Max);
  // Computed again from the clamped value, so it can differ from BuInterval: 3 becomes 5 seconds,
  // and 50000 is cut to 13 hours, then clamped to 12, giving 43200. Step is not applied: 47
  // seconds stay 47.
  d.Interval = IntervalSeconds(true, d.Value, d.Unit);
  return d;
}

// An unknown unit counts as minutes, which has to agree with the default case in
// IntervalUnitDefaults.
int IntervalSeconds(bool Ticked, int Value, TIntervalUnit Unit) {
  if (!Ticked) return -1;
  switch (Unit) {
    case iuSeconds: return Value;
    case iuHours: return Value * 3600;
    case iuMinutes:
    default: return Value * 60;
  }
}

// ---------------------------------------------------------------------------

TBorvaneKeys ReadBorvaneKeys(const QString &IniDir, const QString &DefDriveId) {
  // The defaults are set before the file is touched, so a missing file leaves them standing, and
  // an error part way keeps whatever was read up to then.
  TBorvaneKeys k;
  k.DriveId = DefDriveId;
  k.NoCompress = QString::fromLatin1(WatchdogNoCompress);
  const QString iniDir = AddTrailingDelimiter(IniDir);
  QString protDir;
  const QString name = iniDir + QStringLiteral("Borvane.ini");
  if (XlFileExists(name, true)) {
    try {
      const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(name);
      k.DriveId = ini.ReadString(SecConfig, QStringLiteral("DriveId"), k.DriveId);
      // The file's list is added to the built-in one and does not replace it: "iso" there extends
      // the list, but no built-in extension can be dropped this way.
      k.NoCompress = NormalizeCommaList(ini.ReadString(SecConfig, QStringLiteral("NoCompress"), QString()) +
                                        u',' + QString::fromLatin1(WatchdogNoCompress));
      protDir = ini.ReadString(SecConfig, QStringLiteral("ProtDir"), QString());
      k.ShowNotifications = ini.ReadBool(SecConfig, QStringLiteral("ShowNotifications"), true);
    } catch (const EBvError &) {
      // An unreadable file counts as missing.
    }
  }
  // A ProtDir that is empty or does not exist gives way to the ini folder. Both results end in a
  // delimiter, so a file name can be appended directly.
  k.LogDir = !protDir.isEmpty() && XlDirectoryExists(protDir, true) ? AddTrailingDelimiter(protDir) : iniDir;
  return k;
}
