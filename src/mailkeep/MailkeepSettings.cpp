/*
 * Turns Mailkeep's command line, its settings file and the main program's settings into the values
 * a run starts with. The command line fills a TMailkeepCommandLine, whose ini and task folder
 * options can then be passed to GetMailkeepIniName and GetMailkeepJobDir to find the files.
 * Reading is tolerant throughout: a value that is absent keeps its default and a folder that is
 * absent is replaced by a fallback. The exception is a forced run, where a doubtful option sets an
 * error that the caller has to look at before starting anything.
 */
#include "MailkeepSettings.h"

#include "BuConsts.h"
#include "IniFileUtils.h"
#include "PathUtils.h"
#include "StringUtils.h"
#include "suite/EndActionWords.h"
#include "suite/PlaceHolders.h"
#include "suite/UnattendedOptions.h"

#include <QFileInfo>

namespace {

const QString SecConfig = QStringLiteral("Config");
// Held without the dot, which has to be added wherever a name is joined by hand.
const QString IniExt = QStringLiteral("ini");

}  // namespace

// ---------------------------------------------------------------- command line

namespace {

// The options ParseMailkeepCommandLine reads, and "status", "hide" and
// "noaction", which Mailkeep's scheduled tasks and shortcuts hand it and
// which it passes over. "/e:x" fits "exclude", "end" and "erractions"; the
// order of the tests makes it "exclude" (folder masks), but not with a value
// of "end" ("/e:hybrid"): that end action would be lost.
const TProgramOptions &mailkeepOptions() {
  // Has to be kept in step with the tests in ParseMailkeepCommandLine: an option read there but
  // absent here would be unknown to the check made for a forced run.
  static const TProgramOptions options{{{"force", ofBare},
                                        {"ini", ofValued},
                                        {"taskdir", ofValued},
                                        {"backupdir", ofValued},
                                        {"logmode", ofValued},
                                        {"logdir", ofValued},
                                        {"dark", ofBare},
                                        {"exclude", ofValued},
                                        {"end", ofEndAction},
                                        {"suspend", ofEndAction},
                                        {"wait", ofValued},
                                        {"prompt", ofValued},
                                        {"erractions", ofValued},
                                        {"status", ofValued},
                                        {"hide", ofBare},
                                        {"noaction", ofBare}},
                                       {{"e", ofValued}},
                                       false};
  return options;
}

}  // namespace

// Cmd comes in with its defaults, and a field whose option is not given keeps its value. Of
// several positional arguments the first is the profile and the rest are ignored; of a repeated
// valued option the last one counts.
void ParseMailkeepCommandLine(const QStringList &Args, TMailkeepCommandLine &Cmd) {
  bool haveProfile = false;
  // Starts from the values in Cmd, so that writing the three fields back after the loop changes
  // nothing when no end action was given.
  TEndActionChoice endAction{Cmd.LogOffMode, Cmd.SuspendMode, Cmd.LockScreen};
  for (const QString &arg : Args) {
    const TProgramArg a = ClassifyArgument(arg);
    if (a.Kind == TArgKind::akEmpty) continue;
    if (a.Kind == TArgKind::akPositional) {
      if (!haveProfile) {
        Cmd.ProfileName = a.Text;
        haveProfile = true;
      }
      continue;
    }
    // Each test starts from the whole word: a valued test that fails leaves it as it was.
    QString s = a.Text;
    // The first test that fits takes the argument, so the order of this chain decides what a
    // shortened word means. A valued test that succeeds leaves only the value in s.
    if (MatchesOption(s, QStringLiteral("force"))) {
      Cmd.Force = true;
    } else if (ReadOptionValue(s, BvOpt::Ini)) {
      Cmd.IniName = s;
    } else if (ReadOptionValue(s, QStringLiteral("taskdir"))) {
      Cmd.JobDir = s;
    } else if (ReadOptionValue(s, BvOpt::BackupDir)) {
      Cmd.BuDir = s;
    } else if (ReadOptionValue(s, BvOpt::LogMode)) {
      // Text that is not a number gives mode 0, not the mode Cmd came in with.
      Cmd.LogMode = StrToIntDef(s.trimmed(), 0);
    } else if (ReadOptionValue(s, BvOpt::LogDir)) {
      Cmd.LogDir = AddTrailingDelimiter(s);
    } else if (MatchesOption(s, QStringLiteral("dark"))) {
      Cmd.UseDarkMode = true;
    } else if (ReadOptionValue(s, QStringLiteral("exclude"))) {
      Cmd.ExcludedDirs = s;
    } else if (ReadEndActionOption(s, endAction, Cmd.Error)) {
      // The words every unattended run takes; an unknown one is refused.
    } else if (ReadOptionValue(s, BvOpt::Wait)) {
      Cmd.WaitDelay = StrToIntDef(s.trimmed(), DefaultWaitDelay);
    } else if (ReadOptionValue(s, BvOpt::Prompt)) {
      Cmd.StatusPrompt = StatusPromptFromWord(s.trimmed());
    } else if (ReadOptionValue(s, QStringLiteral("erractions"))) {
      // Read as the shortcut dialog reads the mask it wrote.
      Cmd.ErrActions = int(ReadNextInt(s, u' ', 0));
    }
  }
  Cmd.LogOffMode = endAction.Down;
  Cmd.SuspendMode = endAction.Suspend;
  Cmd.LockScreen = endAction.LockScreen;
  // Nobody watches an unattended run: an option it would pass over, or take
  // for another, is refused before anything runs.
  if (Cmd.Force) {
    // Checks the untouched argument list, not the fields already filled. Its message replaces one
    // left by a bad end action. The fields stay set even when the run is refused, so Cmd.Error is
    // the only sign of it.
    const TRefusedOption refused = FindRefusedOption(mailkeepOptions(), Args);
    if (refused.Reason != orNone) Cmd.Error = refused.Message;
  }
}

// ---------------------------------------------------------------- settings file

void ReadMailkeepConfig(const QString &IniName, TMailkeepConfig &Config) {
  // Without a file Config stays as the caller prepared it. The reads below work the same way: each
  // passes the present value as the default for a missing key.
  if (IniName.isEmpty() || !QFileInfo(IniName).isFile()) return;
  const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(IniName);
  TMailkeepConfig &c = Config;
  c.Top = ini.ReadInteger(SecConfig, QStringLiteral("Top"), c.Top);
  c.Left = ini.ReadInteger(SecConfig, QStringLiteral("Left"), c.Left);
  c.BackupDirectory = ini.ReadString(SecConfig, QStringLiteral("BackupDirectory"), c.BackupDirectory);
  c.MailProfile = ini.ReadString(SecConfig, QStringLiteral("MailProfile"), c.MailProfile);
  c.BackupCalendar = ini.ReadBool(SecConfig, QStringLiteral("BackupCalendar"), c.BackupCalendar);
  // A wait time out of range moves to the nearest limit, whereas a status window out of range
  // falls back to the default, since it is a choice and not an amount.
  c.WaitTime = qBound(MinWaitTime, ini.ReadInteger(SecConfig, QStringLiteral("WaitTime"), c.WaitTime), MaxWaitTime);
  c.StatusWindow = ini.ReadInteger(SecConfig, QStringLiteral("StatusWindow"), c.StatusWindow);
  if (c.StatusWindow < 0 || c.StatusWindow > MaxStatusWindow) c.StatusWindow = DefaultStatusPrompt;
  c.ExcludedFiles = ini.ReadString(SecConfig, QStringLiteral("ExcludedFiles"), c.ExcludedFiles);
  c.ExcludedTypes = ini.ReadString(SecConfig, QStringLiteral("ExcludedTypes"), c.ExcludedTypes);
}

// Section and key names must match those in ReadMailkeepConfig, or a setting would be lost at the
// next start. Values are written as they are; the ranges are enforced on reading.
void WriteMailkeepConfig(const QString &IniName, const TMailkeepConfig &Config) {
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(IniName, false);
  const TMailkeepConfig &c = Config;
  ini.WriteProgramHeader(c.ProgramName, c.Version);
  ini.WriteInteger(SecConfig, QStringLiteral("Top"), c.Top);
  ini.WriteInteger(SecConfig, QStringLiteral("Left"), c.Left);
  ini.WriteString(SecConfig, QStringLiteral("BackupDirectory"), c.BackupDirectory);
  ini.WriteString(SecConfig, QStringLiteral("MailProfile"), c.MailProfile);
  ini.WriteBool(SecConfig, QStringLiteral("BackupCalendar"), c.BackupCalendar);
  ini.WriteInteger(SecConfig, QStringLiteral("WaitTime"), c.WaitTime);
  ini.WriteInteger(SecConfig, QStringLiteral("StatusWindow"), c.StatusWindow);
  ini.WriteString(SecConfig, QStringLiteral("ExcludedFiles"), c.ExcludedFiles);
  ini.WriteString(SecConfig, QStringLiteral("ExcludedTypes"), c.ExcludedTypes);
  ini.UpdateFile();
}

// ---------------------------------------------------------------- folders and files

QString GetMailkeepIniName(const QString &IniOption, const QString &SettingsDir, const QString &PrgName) {
  const QString dir = AddTrailingDelimiter(SettingsDir);
  if (IniOption.isEmpty()) {
    const QString name = dir + PrgName + QLatin1Char('.') + IniExt;
    // Older settings are brought in only for the default name, never for a file named by the
    // option. The second import is tried only when the first reports that it did nothing.
    if (!ImportAppDataSettings(name)) ImportOldSettings(GetUserAppDataDir(), name);
    return name;
  }
  const QString value = ExpandFolderPlaceholders(IniOption);
  if (IsAbsolutePath(value)) {
    // An absolute path is a folder if it ends in a slash or has no extension: "/data/mail" gives a
    // file named after PrgName inside that folder, while "/data/mail.ini" is used as it stands.
    if (value.endsWith(QLatin1Char('/')) || ExtractExt(value).isEmpty())
      return AddTrailingDelimiter(value) + PrgName + QLatin1Char('.') + IniExt;
    return value;
  }
  // A relative path with a folder part is expanded on its own; only a bare name such as "work" is
  // placed in the settings folder.
  if (value.contains(QLatin1Char('/'))) return ExpandPath(AddExt(value, IniExt));
  return dir + AddExt(value, IniExt);
}

// Picks the task folder in this order: the option's folder if it exists, the main program's if it
// is absolute and exists, else "Borvane/" below UserPath. That last one is not tested, so the
// caller may receive a folder that does not exist yet. ProtDir is a second result.
QString GetMailkeepJobDir(const QString &JobDirOption, const QString &UserPath, const QString &MainIniName,
                          QString &ProtDir) {
  ProtDir.clear();
  QString dir;
  if (!JobDirOption.isEmpty()) dir = ExpandPath(AddTrailingDelimiter(ExpandFolderPlaceholders(JobDirOption)));

  // The main program's settings name its task folder and the suite's log folder.
  QString mainJobDir;
  // Read even when the option already names a good folder, because ProtDir comes from here too. It
  // stays empty if the file is missing or cannot be read.
  if (!MainIniName.isEmpty() && QFileInfo(MainIniName).isFile()) {
    try {
      const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(MainIniName);
      mainJobDir = ini.ReadString(BvKey::Config, BvKey::JobDir, QString());
      ProtDir = ini.ReadString(BvKey::Config, BvKey::ProtDir, QString());
    } catch (const EBvError &) {
      // An unreadable Borvane.ini only costs its defaults.
    }
  }

  // An option folder that does not exist is neither created nor reported; the fallbacks take its
  // place.
  if (dir.isEmpty() || !QFileInfo(dir).isDir()) {
    dir = AddTrailingDelimiter(UserPath) + QStringLiteral("Borvane/");
    if (!mainJobDir.isEmpty() && IsAbsolutePath(mainJobDir) && QFileInfo(mainJobDir).isDir())
      dir = AddTrailingDelimiter(mainJobDir);
  }
  // The result ends in a delimiter, so a file name can be appended directly.
  return AddTrailingDelimiter(ExpandPath(dir));
}
