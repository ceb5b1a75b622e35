/*
 * Fills in the date, default name and folder from which ReadTaskLogName works out a task's log.
 */
#include "TaskLogName.h"

#include "Clock.h"
#include "PathUtils.h"
#include "suite/TaskLogs.h"

#include <QFileInfo>

QString GetTaskLogName(const QString &TaskFile, const QString &BvPath, const QString &LogDir) {
  TTaskLogNameRules rules;
  rules.Date = Clock::Now();
  rules.DefaultName = QFileInfo(BvPath).completeBaseName() + QStringLiteral(".log");
  // Otherwise Folder keeps its own default.
  if (!LogDir.isEmpty() && QFileInfo(LogDir).isDir()) rules.Folder = AddTrailingDelimiter(LogDir);
  return ReadTaskLogName(TaskFile, rules);
}
