#include "TaskIdentity.h"

#include "suite/BvUtils.h"
#include "suite/StatusPrompt.h"
#include "GnuGetText.h"
#include "PathUtils.h"
#include "StringFormat.h"
#include "StringUtils.h"
#include "TaskCommandLine.h"

#include <QDir>
#include <QRegularExpression>

namespace {

struct TKindRow {
  const char *Word;
  const char *Extension;
  const char *Caption;
  const char *Label;  // "Tasks (%s):" is formatted with the caption
  const char *Filter;
};

const TKindRow kKinds[] = {
    {"Backup", ".buj", "Backup", "Tasks (%s):", "Backup tasks"},
    {"Restore", ".rsj", "Restore", "Tasks (%s):", "Restore tasks"},
    {"Cleanup", ".cuj", "Cleanup", "Tasks (%s):", "Cleanup tasks"},
    {"Schedule", "", "Alternating schedule", "Name of alternating schedule:", "Backup tasks"},
    {"Verify", ".vfj", "Verify", "Tasks (%s):", "Verify tasks"},
    {"Starter", "", "Start backups", "", "Backup tasks"},
    {"Mailkeep", ".buj", "Thunderbird mail backup", "Thunderbird mail profile:", "Backup tasks"},
};

// Values of "prompt" in the order they are tested when reading.
const int kPromptReadOrder[StatusPromptCount] = {spWait, spDelay, spError, spQuiet, spSilent};
constexpr int kDefaultWait = 5;
// An entry of the wizard's comma list is quoted when it holds a blank, a
// comma or a double quote, so that it reads back whole.

// One stored argument, quoted as the runner splits it (nothing for nothing).
QString storedArgument(const QString &Argument) {
  return Argument.isEmpty() ? Argument : JoinTaskArguments({Argument});
}
const QChar kBlank = u' ';

// One option, preceded by a blank and quoted as a whole when it must be.
QString opt(const QString &Name) { return kBlank + JoinTaskArguments({BuildOption(Name)}); }
QString opt(const QString &Name, const QString &Value) {
  return kBlank + JoinTaskArguments({BuildOptionValue(Name, Value)});
}

int readInt(QString Value, int Default) { return int(ReadNextInt(Value, kBlank, Default)); }

// The first-options table by kind.
QString firstOptions(TBvAction Action) {
  switch (Action) {
    case paBackup:
    case paMailkeep: return opt(QStringLiteral("force")) + opt(QStringLiteral("startapp"), QStringLiteral("scheduler"));
    case paRestore: return opt(QStringLiteral("restore"));
    case paCleanup: return opt(QStringLiteral("clean"));
    case paVerify: return opt(QStringLiteral("verify"));
    default: return QString(kBlank);
  }
}

// One option word of a stored command line; false when it is a user option.
bool parseOption(const QString &Word, TTaskProgramOptions &O) {
  QString v = Word;
  if (ReadOptionValue(v, QStringLiteral("end"))) {
    if (MatchesOption(v, QStringLiteral("logoff"))) O.EndAction = 3;
    else if (MatchesOption(v, QStringLiteral("restart"))) O.EndAction = 5;
    else if (MatchesOption(v, QStringLiteral("poweroff")) || MatchesOption(v, QStringLiteral("shutdown"))) O.EndAction = 4;
  } else if (ReadOptionValue(v, QStringLiteral("suspend"))) {
    if (MatchesOption(v, QStringLiteral("standby"))) O.EndAction = 1;
    else if (MatchesOption(v, QStringLiteral("hibernate"))) O.EndAction = 2;
  } else if (ReadOptionValue(v, QStringLiteral("erractions"))) {
    O.ActErr = readInt(v, 0);
  } else if (ReadOptionValue(v, QStringLiteral("speed"))) {
    if (MatchesOption(v, QStringLiteral("fast"))) O.Priority = 2;
    else if (MatchesOption(v, QStringLiteral("slow"))) O.Priority = 1;
  } else if (ReadOptionValue(v, QStringLiteral("ini"))) {
    O.IniFile = v;
  } else if (ReadOptionValue(v, QStringLiteral("wait"))) {
    O.Wait = readInt(v, kDefaultWait);
  } else if (ReadOptionValue(v, QStringLiteral("logmode"))) {
    O.LogMode = readInt(v, 0);
  } else if (ReadOptionValue(v, QStringLiteral("prompt"))) {
    for (const int mode : kPromptReadOrder)
      if (MatchesOption(v, StatusPromptWord(mode))) {
        O.Prompt = mode;
        break;
      }
  } else if (MatchesOption(Word, StatusPromptWord(spQuiet))) {
    O.Prompt = spQuiet;
  } else if (MatchesOption(Word, QStringLiteral("hide"))) {
    O.Hide = true;
  } else if (MatchesOption(Word, QStringLiteral("parallel"))) {
    O.Parallel = true;
  } else if (MatchesOption(Word, QStringLiteral("force")) && O.Action != paMailkeep) {
    O.Action = paBackup;
  } else if (MatchesOption(Word, QStringLiteral("clean"))) {
    O.Action = paCleanup;
  } else if (MatchesOption(Word, QStringLiteral("restore"))) {
    O.Action = paRestore;
  } else if (MatchesOption(Word, QStringLiteral("verify"))) {
    O.Action = paVerify;
  } else if (MatchesOption(Word, QStringLiteral("mode"))) {
    O.Action = paSchedule;
  } else if (MatchesOption(Word, QStringLiteral("sched")) || ReadOptionValue(v, QStringLiteral("startapp"))) {
    // dropped
  } else {
    return false;
  }
  return true;
}

}  // namespace

QString BvActionWord(TBvAction Action) { return QLatin1String(kKinds[Action].Word); }
QString BvTaskPrefix(TBvAction Action) { return BvActionWord(Action) + u'-'; }
QString BvTaskExtension(TBvAction Action) { return QLatin1String(kKinds[Action].Extension); }
QString BvActionText(TBvAction Action) { return BvTr(kKinds[Action].Caption); }

QString BvTasksLabel(TBvAction Action) {
  const char *label = kKinds[Action].Label;
  if (!*label) return QString();
  return SafeFormat(BvTr(label), BvActionText(Action));
}

QString BvTaskFilter(TBvAction Action) {
  return BvTr(kKinds[Action].Filter) + QStringLiteral("|*") + BvTaskExtension(Action);
}

QString BvWizardCaption(TBvAction Action) {
  return BvTr("Scheduled Task Wizard") + QStringLiteral(" (") + BvActionText(Action) + u')';
}

QString BvTaskUserData(TBvAction Action, const QString &ATask) {
  if (Action == paSchedule || Action == paStarter || Action == paMailkeep) return BvActionWord(Action) + u'-' + ATask;
  return BvActionWord(Action);
}

bool BvHasProgramPage(TBvAction Action) { return Action != paStarter && Action != paMailkeep; }

QString BuildOptions(const TTaskProgramOptions &O, bool WithIni) {
  QString s = firstOptions(O.Action);
  if (O.Hide) s += opt(QStringLiteral("hide"));
  if (O.Parallel) s += opt(QStringLiteral("parallel"));
  if (O.Prompt >= 0 && O.Prompt < StatusPromptCount) s += opt(QStringLiteral("prompt"), StatusPromptWord(O.Prompt));
  if (O.Prompt == spDelay || O.Prompt == spError) s += opt(QStringLiteral("wait"), QString::number(O.Wait));
  if (O.ActErr > 0) s += opt(QStringLiteral("erractions"), QString::number(O.ActErr));
  if (O.Priority == 1) s += opt(QStringLiteral("speed"), QStringLiteral("slow"));
  if (O.Priority == 2) s += opt(QStringLiteral("speed"), QStringLiteral("fast"));
  if (WithIni && !O.IniFile.isEmpty()) s += opt(QStringLiteral("ini"), O.IniFile);
  if (O.LogMode > 0) s += opt(QStringLiteral("logmode"), QString::number(O.LogMode));
  static const char *const ends[][2] = {{"", ""},           {"suspend", "standby"}, {"suspend", "hibernate"},
                                        {"end", "logoff"},  {"end", "shutdown"},    {"end", "restart"}};
  if (O.EndAction > 0 && O.EndAction <= 5)
    s += opt(QLatin1String(ends[O.EndAction][0]), QLatin1String(ends[O.EndAction][1]));
  return s;
}

void ParseOptions(const QString &CmdLine, const QString &Path, TTaskProgramOptions &O) {
  QStringList tasks;
  QString user;
  // No argument of a started program can hold a NUL, and control characters
  // in a task's text are damage, not names: they go before the text is read,
  // so that what is stored reads back the same.
  QString text = CmdLine;
  text.remove(QRegularExpression(QStringLiteral("[\\x00-\\x08\\x0b\\x0c\\x0e-\\x1f\\x7f]")));
  for (const QString &item : SplitTaskArguments(text)) {
    QString word;
    // "/home/u/task.buj" is a task file, "/force" an option.
    if (IsOptionArgument(item, &word)) {
      // Kept as an argument of its own: quoted when it holds a blank, and
      // with a switch that leaves it an option.
      if (!parseOption(word, O)) user += u' ' + JoinTaskArguments({OptionArgument(word)});
    } else {
      // A schedule's name (or a task file) is kept whole, quoted as the
      // runner splits it: the list's reader drops blanks and line breaks
      // that lead an unquoted entry. A file's path without doubled slashes:
      // below the folder it must not look absolute ("/x").
      const QString file = IsAbsolutePath(item) ? QDir::cleanPath(item) : item;
      tasks << storedArgument(O.Action == paSchedule ? item : MakeRelativePath(AddTrailingDelimiter(Path), file));
    }
  }
  O.Tasks = tasks.join(u',');
  O.UserOptions = user.trimmed();
}

QString NewTaskArguments(TBvAction Action, const QString &APath, const QString &ATask, const QString &AOptions) {
  const QString path = AddTrailingDelimiter(APath);
  switch (Action) {
    case paSchedule: return storedArgument(ATask) + kBlank + AOptions;
    case paStarter:
    case paMailkeep: return AOptions;
    case paBackup: {
      QStringList entries;
      QString list = ATask;
      while (!list.isEmpty()) {
        const QString entry = ReadNextQuotedItem(list, u',', u'"');
        if (!entry.isEmpty()) entries << storedArgument(MakeRelativePath(path, entry));
      }
      return entries.join(kBlank) + kBlank + AOptions;
    }
    default: return storedArgument(MakeRelativePath(path, ATask)) + kBlank + AOptions;
  }
}

QString StoredTaskArguments(const TTaskProgramOptions &O, const QString &Path) {
  QString args;
  QString list = O.Tasks;
  if (O.Action == paSchedule) {
    // The schedule's name whole, even with commas or blanks in it.
    args = storedArgument(ReadNextQuotedItem(list, u',', u'"'));
  } else {
    while (!list.isEmpty()) {
      const QString entry = ReadNextQuotedItem(list, u',', u'"');
      if (!entry.isEmpty()) args += storedArgument(MakeAbsolutePath(RemoveTrailingDelimiter(Path), entry)) + kBlank;
    }
  }
  args += BuildOptions(O, true);
  if (!O.UserOptions.isEmpty()) args += kBlank + O.UserOptions;
  return args;
}

QString NewTaskName(TBvAction Action, const QString &ATask) {
  switch (Action) {
    case paSchedule:
    case paStarter:
    case paMailkeep: return BvTaskPrefix(Action) + ATask;
    case paBackup: {
      QString list = ATask;
      const QString first = ReadNextQuotedItem(list, u',', u'"');
      return BvTaskPrefix(Action) + RemoveExt(first.mid(first.lastIndexOf(u'/') + 1));
    }
    default: return BvTaskPrefix(Action) + RemoveExt(ATask.mid(ATask.lastIndexOf(u'/') + 1));
  }
}

int GetUserTask(TWinTaskFolder &Folder, TBvAction Action, const QString &UserId) {
  const QString wanted = BvActionWord(Action) + u'-' + UserId;
  for (int i = 0; i < Folder.TaskCount(); ++i)
    if (Folder.Tasks(i).Definition().UserData().compare(wanted, Qt::CaseInsensitive) == 0) return i + 1;
  return 0;
}

int GetActiveTasks(TWinTaskFolder &Folder, const QString &AFilter, QStringList &Names, QVector<int> &Positions) {
  Names.clear();
  Positions.clear();
  for (int i = 0; i < Folder.TaskCount(); ++i) {
    TWinRegisteredTask &t = Folder.Tasks(i);
    if (t.IndexOfApp(AFilter) < 0) continue;
    Names << t.TaskName();
    Positions << i;
  }
  return 0;
}

QString GetTaskStatusText(TWinTaskFolder &Folder, int AIndex) {
  if (AIndex < 1 || AIndex > Folder.TaskCount()) return QString();
  TWinRegisteredTask &t = Folder.Tasks(AIndex - 1);
  return BvTr("Status") + QStringLiteral(": ") + t.StatusAsString() + QStringLiteral("\r\n") + BvTr("Last run time") +
         QStringLiteral(": ") + t.LastRunTimeAsString() + QStringLiteral("\r\n") + BvTr("Next run time") +
         QStringLiteral(": ") + t.NextRunTimeAsString();
}
