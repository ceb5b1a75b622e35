#include "PlanerShortcut.h"

#include "PathUtils.h"
#include "StringUtils.h"
#include "platform/WinShell.h"
#include "suite/BvUtils.h"

namespace {

const QString ShortcutPrefix = QStringLiteral("BvSched-");

}  // namespace

QString ScheduleShortcutName(const QString &SName) { return ShortcutPrefix + RemoveExt(SName); }

QString ScheduleShortcutFile(const QString &ShortcutName) {
  return ShortcutFileName(JoinPath(GetDesktopFolder(), ShortcutName + QStringLiteral(".lnk")));
}

QStringList ScheduleShortcutArguments(const QString &SName, const QString &Options) {
  QStringList args{SName};
  QString rest = Options;
  while (!rest.trimmed().isEmpty()) {
    const QString item = ReadNextQuotedItem(rest, QLatin1Char(' '), QLatin1Char('"'));
    if (!item.isEmpty()) args << item;
  }
  args << BuildOption(QStringLiteral("interactive"));
  return args;
}

int CreateScheduleShortcut(const QString &File, const QString &Program, const QString &SName, const QString &Options,
                           const QString &WorkDir, const QString &Description, bool RunAsAdmin) {
  return CreateShortcut(File, Program, ScheduleShortcutArguments(SName, Options), WorkDir, Description, RunAsAdmin);
}
