// A backup-task file as BvWatchdog meets it (written by the main program, an
// editor, or damaged on a share): the check says usable, unusable, missing or
// unreadable; reading it either fills the task or marks it invalid with a
// reason. Nothing raises and nothing is written.
#include "FuzzSupport.h"

#include "watchdog/MonTask.h"

#include <QDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  const QByteArray bytes(reinterpret_cast<const char *>(Data), int(Size));
  bvfuzz::ResetScratch();
  const QString file = bvfuzz::WriteScratchFile(QStringLiteral("task.buj"), bytes);
  const QString scratchSource = bvfuzz::ScratchDir() + QStringLiteral("/src");
  QDir().mkpath(scratchSource);

  TTaskSources sources;
  const int rc = CheckTaskFile(file, &sources);
  if (rc < ctUsable || rc > ctNoSource) bvfuzz::Fail("an unknown check result");
  if (rc == ctUsable && sources.isEmpty()) bvfuzz::Fail("a usable task without sources");
  const int plain = CheckTaskFile(file);
  // With the list a usable file may still offer no source to choose from.
  const bool listOnly = rc == ctUsable || rc == ctUnusable || rc == ctNoSource;
  if (plain == ctUsable ? !listOnly : rc != plain) bvfuzz::Fail("the checks disagree");

  QStringList dirs{scratchSource};
  for (int i = 0; i < sources.size() && i < 8; ++i) dirs << sources[i].Dir;
  const TTaskDefaults defaults{QStringLiteral("Drv?"), QStringLiteral("gz,zip")};
  for (const QString &dir : dirs) {
    TMonTask task(file, dir);
    QStringList log;
    const int read = ReadTaskSettings(task, defaults, [&](const QString &s) { log << s; });
    if (read == rtOk) {
      if (task.MonStatus == mtInvalid) bvfuzz::Fail("a task read is invalid");
      if (!task.DestDir.endsWith(QLatin1Char('/'))) bvfuzz::Fail("a destination without delimiter");
      if (task.Compress < 0 || task.Compress > 2) bvfuzz::Fail("an unknown compression");
      for (const char *name : {"a.txt", "Makefile", ".hidden", "x.tar.gz"}) {
        (void)task.MonFilter.FileFilter.MatchesFilter(QString::fromLatin1(name));
        (void)task.MonFilter.SubDirFilter.MatchesFilter(QString::fromLatin1(name));
        (void)task.MonFilter.ExtList.Contains(QString::fromLatin1(name));
      }
      (void)MethodText(task.DestMode);
    } else if (read == rtFailed) {
      if (task.MonStatus != mtInvalid || task.InvalidReason.isEmpty() || log.isEmpty())
        bvfuzz::Fail("a failed reading is not marked and told");
    } else {
      bvfuzz::Fail("an unknown reading result");
    }
    (void)CheckMonTask(task, defaults, {});
  }
  if (bvfuzz::ReadScratchFile(QStringLiteral("task.buj")) != bytes) bvfuzz::Fail("the task file was changed");
  return 0;
}
