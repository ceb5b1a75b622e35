/*
 * Translates between a shortcut's option string and the settings record behind the dialog. Reading
 * splits the text into arguments, strips the switch and offers each word to readOption, which
 * either sets a field or declines it; declined words are collected in Other. Writing goes through
 * the fields in a fixed order and appends Other last. The two directions use separate word tables,
 * so a new action needs an entry in both.
 */
#include "sched/ui/DesktopIconOptions.h"

#include "StringUtils.h"
#include "sched/TaskCommandLine.h"
#include "suite/BvUtils.h"
#include "suite/StatusPrompt.h"

static_assert(ShortcutStatusCount == StatusPromptCount, "the dialog lists every status-window mode");

namespace {

// Values of "prompt" in the order they are tested when reading.
const int kStatusReadOrder[ShortcutStatusCount] = {ssQuiet, ssWait, ssError, ssDelay, ssSilent};
// Parallel to kEndActions: firstMatch returns a position here that picks the action there. The
// order decides abbreviations: "lo" gives logoff, and lockdown needs at least "loc".
const char *const kEndValues[] = {"logoff", "restart", "shutdown", "lockdown", "hybrid"};
const int kEndActions[] = {saLogoff, saRestart, saShutdown, saLockDown, saHybridDown};
const char *const kSuspendValues[] = {"standby", "hibernate"};
const int kSuspendActions[] = {saStandby, saHibernate};

struct TActionOption {
  const char *Name;
  const char *Value;
};
// Indexed by TShortcutAction, so the rows must follow that enum. The empty first row belongs to
// saNone, which BuildDesktopIconOptions skips.
const TActionOption kActionOptions[ShortcutActionCount] = {
    {"", ""},           {"suspend", "standby"}, {"suspend", "hibernate"}, {"end", "logoff"},
    {"end", "restart"}, {"end", "shutdown"},    {"end", "lockdown"},      {"end", "hybrid"},
};

// A value matches a word it begins; an empty value matches (the first word tested).
bool valueMatches(const QString &Value, const QString &Word) { return Value.isEmpty() || MatchesOption(Value, Word); }
bool valueMatches(const QString &Value, const char *Word) { return valueMatches(Value, QLatin1String(Word)); }

template <size_t N>
int firstMatch(const QString &Value, const char *const (&Words)[N]) {
  for (size_t i = 0; i < N; ++i)
    if (valueMatches(Value, Words[i])) return int(i);
  return -1;
}

// One option word (without its switch); false when the dialog does not handle it.
bool readOption(const QString &Word, TDesktopIconOptions &O) {
  QString v = Word;
  if (ReadOptionValue(v, QStringLiteral("end"))) {
    const int i = firstMatch(v, kEndValues);
    // An unknown value leaves Action as it was, yet the word counts as handled and does not reach
    // Other. "end" and "suspend" set the same field, so the later of the two wins.
    if (i >= 0) O.Action = kEndActions[i];
  } else if (ReadOptionValue(v, QStringLiteral("suspend"))) {
    const int i = firstMatch(v, kSuspendValues);
    if (i >= 0) O.Action = kSuspendActions[i];
  } else if (ReadOptionValue(v, QStringLiteral("prompt"))) {
    for (const int status : kStatusReadOrder)
      if (valueMatches(v, StatusPromptWord(StatusPromptListOrder[status]))) {
        O.Status = status;
        break;
      }
  } else if (ReadOptionValue(v, QStringLiteral("erractions"))) {
    O.ActErr = int(ReadNextInt(v, u' ', 0));
  } else if (MatchesOption(Word, QStringLiteral("hide"))) {
    O.NoSplash = true;
  } else if (MatchesOption(Word, QStringLiteral("parallel"))) {
    O.Parallel = true;
  } else if (MatchesOption(Word, QStringLiteral("noaction"))) {
    O.ActionChangeable = false;
  } else {
    return false;
  }
  return true;
}

// One option after a blank, quoted as a whole when it must be.
QString option(const QString &Argument) { return u' ' + JoinTaskArguments({Argument}); }

}  // namespace

void ParseDesktopIconOptions(const QString &Text, TDesktopIconOptions &O) {
  // Only Other is emptied; a field that no option names keeps the caller's value.
  O.Other.clear();
  for (const QString &item : ShortcutOptionArguments(Text)) {
    QString word;
    if (!IsOptionArgument(item, &word) || word.isEmpty()) continue;
    if (!readOption(word, O)) O.Other << word;
  }
}

QString BuildDesktopIconOptions(const TDesktopIconOptions &O) {
  QString s;
  if (O.Status >= 0 && O.Status < ShortcutStatusCount)
    s += option(BuildOptionValue(QStringLiteral("prompt"), StatusPromptWord(StatusPromptListOrder[O.Status])));
  if (O.Parallel) s += option(BuildOption(QStringLiteral("parallel")));
  if (O.NoSplash) s += option(BuildOption(QStringLiteral("hide")));
  // Beside "parallel" this option is left out, even when ActionChangeable is false.
  if (!O.ActionChangeable && !O.Parallel) s += option(BuildOption(QStringLiteral("noaction")));
  if (O.Action > saNone && O.Action < ShortcutActionCount)
    s += option(BuildOptionValue(QLatin1String(kActionOptions[O.Action].Name),
                                 QLatin1String(kActionOptions[O.Action].Value)));
  // A mask of 0 is expressed by leaving the option out.
  if (O.ActErr > 0) s += option(BuildOptionInt(QStringLiteral("erractions"), O.ActErr));
  for (const QString &word : O.Other) s += option(OptionArgument(word));
  return s;
}

QStringList ShortcutOptionArguments(const QString &Options) { return SplitTaskArguments(Options); }
