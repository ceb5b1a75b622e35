/*
 * Turns the values of the options "end" and "suspend" into the modes for shutting down and
 * suspending. One table per option serves both the lookup and the list of accepted words in the
 * error message, so a new word is added in one place. A caller passes the same Choice and Error
 * for one option after another: a later known value replaces the earlier mode, while the first
 * error is kept.
 */
#include "EndActionWords.h"

#include "GnuGetText.h"
#include "StringFormat.h"
#include "StringUtils.h"

#include <iterator>

namespace {

struct TEndWord {
  const char *Word;
  TDownMode Down;
  bool Lock;
};
// "hybrid" is what the desktop-shortcut dialog writes for "Hybrid shutdown".
const TEndWord kEndWords[] = {
    {"shutdown", dmShutdown, false}, {"lockdown", dmShutdown, true},  {"logoff", dmLogOff, false},
    {"restart", dmRestart, false},   {"poweroff", dmPowerOff, false}, {"hybrid", dmHybridShutdown, false},
};

struct TSuspendWord {
  const char *Word;
  TSuspendMode Mode;
};
const TSuspendWord kSuspendWords[] = {{"standby", smStandby}, {"hibernate", smHibernate}};

template <typename T, size_t N>
const T *find(const T (&Words)[N], const QString &Value) {
  for (const T &w : Words)
    if (SameOptionWord(Value, QLatin1String(w.Word))) return &w;
  return nullptr;
}

template <typename T, size_t N>
QString wordList(const T (&Words)[N]) {
  QStringList words;
  for (const T &w : Words) words << QLatin1String(w.Word);
  return words.join(QStringLiteral(", "));
}

QString unknownValue(const QString &Option, const QString &Value, const QString &Accepted) {
  return SafeFormat(BvTr("Unknown value \"%s\" of the option \"/%s\". Accepted values: %s. Nothing was run."), Value,
                    Option, Accepted);
}

}  // namespace

bool ReadEndActionOption(const QString &Word, TEndActionChoice &Choice, QString &Error) {
  QString value = Word;
  if (ReadOptionValue(value, QStringLiteral("end"))) {
    value = value.trimmed();
    if (const TEndWord *w = find(kEndWords, value)) {
      Choice.Down = w->Down;
      // Once set, the lock stays: "lockdown" followed by "restart" gives dmRestart with LockScreen
      // still true.
      Choice.LockScreen = Choice.LockScreen || w->Lock;
    } else if (Error.isEmpty()) {
      Error = unknownValue(QStringLiteral("end"), value, wordList(kEndWords));
    }
    // True also for a refused value, since the option itself was recognised; only Error tells the
    // two cases apart.
    return true;
  }
  value = Word;
  if (ReadOptionValue(value, QStringLiteral("suspend"))) {
    value = value.trimmed();
    if (const TSuspendWord *w = find(kSuspendWords, value)) Choice.Suspend = w->Mode;
    else if (Error.isEmpty()) Error = unknownValue(QStringLiteral("suspend"), value, wordList(kSuspendWords));
    return true;
  }
  return false;
}
