/*
 * Turns the argument list into a TPlanerCommandLine and works out the settings file name and
 * default options that go with it. The default name from GetPlanerIniName has to be in Cmd before
 * parsing, because ParsePlanerCommandLine replaces IniName only for an "ini" value.
 * BuildDefOptions comes last, as it takes the name that parsing settled.
 */
#include "PlanerOptions.h"

#include "BuConsts.h"
#include "PathUtils.h"
#include "StringUtils.h"
#include "platform/IniPath.h"
#include "suite/BvUtils.h"
#include "suite/PlaceHolders.h"
#include "suite/UnattendedOptions.h"

void ParsePlanerCommandLine(const QStringList &Args, const QString &AppPath, TPlanerCommandLine &Cmd) {
  for (const QString &arg : Args) {
    const TProgramArg a = ClassifyArgument(arg);
    if (a.Kind == TArgKind::akEmpty) continue;
    if (a.Kind == TArgKind::akPositional) {
      Cmd.SchedName = arg;
      continue;
    }
    // ReadOptionValue leaves the value in s, so the "delay" test starts again from a.Text.
    QString s = a.Text;
    if (ReadOptionValue(s, BvOpt::Ini)) {
      Cmd.IniName = MakeFileName(RemoveTrailingDelimiter(AppPath), ExpandFolderPlaceholders(s),
                                 QStringLiteral("ini"));
      Cmd.UseAltIni = true;
    } else if (s = a.Text; ReadOptionValue(s, BvOpt::Delay)) {
      Cmd.Wait = StrToIntDef(s.trimmed(), DefaultMessageDelay);
    } else if (MatchesOption(a.Text, QStringLiteral("interactive"))) {
      Cmd.IntAct = true;
    } else if (MatchesOption(a.Text, QStringLiteral("dark"))) {
      Cmd.UseDarkMode = true;
    } else {
      Cmd.OtherOptions << arg;
    }
  }
}

QString RefusedPlanerOption(const QStringList &Args) {
  // Keep these names in step with the options that ParsePlanerCommandLine tests.
  static const TProgramOptions options{
      {{"ini", ofValued}, {"delay", ofValued}, {"interactive", ofBare}, {"dark", ofBare}}, {}, true};
  return FindRefusedOption(options, Args).Message;
}

QString GetPlanerIniName(const QString &AppPath, const QString &PrgName) {
  const QString name = InitIniDir(AppPath) + PrgName + QStringLiteral(".ini");
  // The older settings are tried only when ImportAppDataSettings returns false.
  if (!ImportAppDataSettings(name)) ImportOldSettings(GetUserAppDataDir(), name);
  return name;
}

QStringList BuildDefOptions(const QString &IniName, bool UseAltIni) {
  QStringList o{BuildOption(BvOpt::Hide), BuildOptionValue(BvOpt::LogMode, QStringLiteral("1"))};
  if (UseAltIni) o << BuildOptionValue(BvOpt::Ini, IniName);
  return o;
}
