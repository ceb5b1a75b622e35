#include "PlanerOptions.h"

#include "BuConsts.h"
#include "PathUtils.h"
#include "PlaceHolders.h"
#include "StringUtils.h"

namespace {

QString OptionText(const QString &Name) { return QStringLiteral("/") + Name; }
QString OptionValueText(const QString &Name, const QString &Value) {
  return QStringLiteral("/") + Name + QLatin1Char(':') + Value;
}

}  // namespace

void ParsePlanerCommandLine(const QStringList &Args, const QString &AppPath, TPlanerCommandLine &Cmd) {
  for (const QString &arg : Args) {
    const TProgramArg a = ClassifyArgument(arg);
    if (a.Kind == TArgKind::akEmpty) continue;
    if (a.Kind == TArgKind::akPositional) {
      Cmd.SchedName = arg;
      continue;
    }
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

QString GetPlanerIniName(const QString &AppPath, const QString &PrgName) {
  const QString name = InitIniDir(AppPath) + PrgName + QStringLiteral(".ini");
  if (!ImportAppDataSettings(name)) ImportOldSettings(GetUserAppDataDir(), name);
  return name;
}

QStringList BuildDefOptions(const QString &IniName, bool UseAltIni) {
  QStringList o{OptionText(BvOpt::Hide), OptionValueText(BvOpt::LogMode, QStringLiteral("1"))};
  if (UseAltIni) o << OptionValueText(BvOpt::Ini, IniName);
  return o;
}
