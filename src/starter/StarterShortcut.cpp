/*
 * Turns shortcut choices into an argument list and reads such a list back. ParseStarterShortcut
 * applies options as it meets them but only gathers group names, matching them with the configured
 * groups after the last argument. BuildStarterShortcut leaves out choices that equal the parser's
 * defaults. Both share the option names above them and ask CanTerminate before keeping Terminate.
 */
#include "StarterShortcut.h"

#include "StringUtils.h"
#include "suite/BvUtils.h"

namespace {

const QString kForce = QStringLiteral("force");
const QString kIni = QStringLiteral("ini");
const QString kLogMode = QStringLiteral("logmode");
const QString kLockScreen = QStringLiteral("lockscreen");
const QString kPrompt = QStringLiteral("prompt");
const QString kSuspend = QStringLiteral("suspend");
const QString kEnd = QStringLiteral("end");
const QString kTerm = QStringLiteral("term");
const QString kErrActions = QStringLiteral("erractions");

// The values are the program's own words, compared as the program compares them.
bool Is(const QString &Value, const char *Word) { return Value.compare(QLatin1String(Word), Qt::CaseInsensitive) == 0; }

int NumberOr(const QString &Value, int Default) {
  bool ok = false;
  const int n = Value.trimmed().toInt(&ok);
  return ok ? n : Default;
}

}  // namespace

// Relies on the enum's order: saStandby to saRestart must stay adjacent, with saNone and saPrompt
// before them.
bool CanTerminate(TStarterAction Action) { return Action >= saStandby && Action <= saRestart; }

TStarterShortcut ParseStarterShortcut(const QStringList &Args, const QStringList &ConfigList, bool AllowLock) {
  TStarterShortcut s;
  QStringList named;
  for (const QString &arg : Args) {
    const TProgramArg a = ClassifyArgument(arg);
    if (a.Kind == TArgKind::akEmpty) continue;
    if (a.Kind == TArgKind::akPositional) {
      named << a.Text.split(QLatin1Char(','), Qt::SkipEmptyParts);
      continue;
    }
    const QString &word = a.Text;
    // Goes into ReadOptionValue as the whole option and comes out as its value, so each later test
    // sets it to word again.
    QString value = word;
    // The order decides abbreviations: "/e:logoff" is taken by "end" before "erractions" is tried.
    if (MatchesOption(word, kPrompt)) {
      s.Action = saPrompt;
    } else if (ReadOptionValue(value, kSuspend)) {
      // An unknown word leaves an earlier action in place.
      if (Is(value, "standby"))
        s.Action = saStandby;
      else if (Is(value, "hibernate"))
        s.Action = saHibernate;
    } else if (ReadOptionValue(value = word, kEnd)) {
      if (Is(value, "logoff"))
        s.Action = saLogoff;
      else if (Is(value, "restart"))
        s.Action = saRestart;
      else if (Is(value, "poweroff") || Is(value, "shutdown"))
        s.Action = saShutdown;
    } else if (ReadOptionValue(value = word, kErrActions)) {
      s.ActErr = NumberOr(value, 0);
    } else if (MatchesOption(word, kTerm)) {
      s.Terminate = true;
    } else if (MatchesOption(word, kLockScreen)) {
      s.LockScreen = AllowLock;
    } else if (ReadOptionValue(value = word, kIni)) {
      s.IniPath = value;
    } else if (ReadOptionValue(value = word, kLogMode)) {
      // "/logmode:0" turns the log off; a value that is no number counts as 1.
      s.WriteLog = NumberOr(value, 1) != 0;
    }
  }
  // Looping over ConfigList outside gives its order and takes a group named twice once: "b, A"
  // with groups A and B yields A, B.
  for (const QString &group : ConfigList)
    for (const QString &n : named)
      if (n.trimmed().compare(group, Qt::CaseInsensitive) == 0) {
        s.Groups << group;
        break;
      }
  // Waits for the last argument, as "/term" may stand before its action.
  if (!CanTerminate(s.Action)) s.Terminate = false;
  return s;
}

QStringList BuildStarterShortcut(const TStarterShortcut &S) {
  QStringList args = S.Groups;
  args << BuildOption(kForce);
  if (!S.IniPath.isEmpty()) args << BuildOptionValue(kIni, S.IniPath);
  if (S.WriteLog) args << BuildOptionInt(kLogMode, 1);
  if (S.LockScreen) args << BuildOption(kLockScreen);
  switch (S.Action) {
    case saPrompt: args << BuildOption(kPrompt); break;
    case saStandby: args << BuildOptionValue(kSuspend, QStringLiteral("standby")); break;
    case saHibernate: args << BuildOptionValue(kSuspend, QStringLiteral("hibernate")); break;
    case saLogoff: args << BuildOptionValue(kEnd, QStringLiteral("logoff")); break;
    case saShutdown: args << BuildOptionValue(kEnd, QStringLiteral("shutdown")); break;
    case saRestart: args << BuildOptionValue(kEnd, QStringLiteral("restart")); break;
    case saNone: break;
  }
  if (S.Terminate && CanTerminate(S.Action)) args << BuildOption(kTerm);
  // Zero needs no argument, since the parser starts from it.
  if (S.ActErr > 0) args << BuildOptionInt(kErrActions, S.ActErr);
  return args;
}
