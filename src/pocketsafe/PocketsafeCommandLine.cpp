/*
 * Turns the argument list into a task file name and three switches, and derives the task folder
 * and the run log's name from what it is given. The task folder has to be known first, because a
 * relative task name is resolved against it. Beyond a constant option table nothing is kept
 * between calls.
 */
#include "PocketsafeCommandLine.h"

#include "BuConsts.h"
#include "DeviceTask.h"
#include "IniFileUtils.h"
#include "PathUtils.h"
#include "StringUtils.h"
#include "suite/PlaceHolders.h"
#include "suite/UnattendedOptions.h"

#include <QFileInfo>

namespace {
constexpr char RunLogPrefix[] = "db-";
constexpr char RunLogExt[] = "log";

const TProgramOptions &pocketsafeOptions() {
  static const TProgramOptions options{{{"dark", ofBare}, {"close", ofBare}, {"force", ofBare}}, {}, false};
  return options;
}
}  // namespace

TPocketsafeCommandLine ParsePocketsafeCommandLine(const QStringList &Args, const QString &TaskFolder) {
  TPocketsafeCommandLine cmd;
  for (const QString &arg : Args) {
    QString word;
    if (IsOptionArgument(arg, &word)) {
      if (MatchesOption(word, QStringLiteral("dark")))
        cmd.Dark = true;
      else if (MatchesOption(word, QStringLiteral("close")))
        cmd.Close = true;
      else if (MatchesOption(word, QStringLiteral("force")))
        cmd.Force = true;
      // Unknown options end here too, so no option word is taken for a task name.
      continue;
    }
    if (arg.isEmpty()) continue;
    const QString name = MakeAbsolutePath(RemoveTrailingDelimiter(TaskFolder), ExpandFolderPlaceholders(arg));
    cmd.TaskName = AddExt(name, QLatin1String(DeviceTaskExt), 0);
  }
  // Nobody watches an unattended run: an option it would pass over is
  // refused before anything runs.
  if (cmd.Force) cmd.Error = FindRefusedOption(pocketsafeOptions(), Args).Message;
  return cmd;
}

QString GetDeviceTaskFolder(const QString &UserPath, const QString &MainIniName) {
  QString dir = AddTrailingDelimiter(UserPath) + QStringLiteral("Borvane/");
  if (!MainIniName.isEmpty() && QFileInfo(MainIniName).isFile()) {
    try {
      const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(MainIniName);
      const QString jobDir = AddTrailingDelimiter(ini.ReadString(BvKey::Config, BvKey::JobDir, QString()));
      // Only the configured folder is checked for existence. The default is returned unchecked, so
      // a caller may get a folder that is not there yet.
      if (!jobDir.isEmpty() && QFileInfo(jobDir).isDir()) dir = jobDir;
    } catch (const EBvError &) {
      // An unreadable Borvane.ini leaves the default folder.
    }
  }
  return AddTrailingDelimiter(ExpandPath(dir));
}

// The task's own folder is dropped: tasks of the same file name in different folders share one
// log.
QString RunLogFileName(const QString &SettingsDir, const QString &TaskName) {
  return AddTrailingDelimiter(SettingsDir) + QLatin1String(RunLogPrefix) +
         ChangeExt(QFileInfo(TaskName).fileName(), QLatin1String(RunLogExt));
}
