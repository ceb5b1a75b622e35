/*
 * Takes a task file from its name to an exit result: defaults first, then the file's values over
 * them, then the device, its folders and the run. The session does the device work and collects
 * the log; a step that fails has logged its reason there before the function returns, and the
 * report at the end picks the error lines out of that same log.
 */
#include "DeviceTaskRun.h"

#include "DeviceBackupRun.h"

#include "Clock.h"
#include "Exceptions.h"
#include "GnuGetText.h"
#include "ProgramIdentity.h"
#include "StringFormat.h"
#include "StringUtils.h"

#include <QFileInfo>

#include <cstdio>

namespace {
void PrintError(const QString &Text) { std::fprintf(stderr, "%s: %s\n", qPrintable(PrgName), qPrintable(Text)); }
}  // namespace

TDeviceRunOptions DefaultRunOptions(const QDate &Today) {
  TDeviceRunOptions o;
  o.TimePeriod = DefaultTimePeriod(Today);
  return o;
}

QString DeviceNotReadyQuestion(const QString &DeviceName) {
  return SafeFormat(BvTr("Portable device \"%s\" is not ready!\r\nPlease connect it to the computer and activate "
                         "the device!\r\nContinue?"),
                    DeviceName);
}

TTaskOpenResult OpenDeviceTask(TDeviceSession &Session, const QString &FileName, const TAskDeviceRetry &Ask,
                               TDeviceTask &Task, QVector<int> &Folders) {
  Folders.clear();
  try {
    ReadDeviceTask(FileName, Task, Clock::Today());
  } catch (const EBvError &e) {
    Session.LogNotRun(e.Message());
    return toUnreadable;
  }
  const QString device = Task.DeviceName;
  // OpenTaskDevice logs the failure itself, so nothing is logged here; an empty Ask gives up at
  // once.
  if (!Session.OpenTaskDevice(device, [&Ask, &device] { return Ask && Ask(DeviceNotReadyQuestion(device)); }))
    return toNoDevice;
  // Finding no folder at all still counts as opened; RunTask turns the empty list into urNotRun.
  Folders = Session.FolderIndices(Task.Dirs);
  return toOpened;
}

TUnattendedResult RunDeviceTaskFile(TDeviceSession &Session, const QString &TaskName, const QString &Header,
                                    const TAskDeviceRetry &Ask) {
  // Must come first, since it clears the log and would wipe out the reasons logged below.
  Session.ReadDeviceList(Header);
  if (TaskName.isEmpty()) {
    Session.LogNotRun(BvTr("No backup task given"));
    return urNotRun;
  }
  if (!QFileInfo(TaskName).isFile()) {
    Session.LogNotRun(SafeFormat(BvTr("Backup task not found: %s"), TaskName));
    return urNotRun;
  }
  // What the file leaves out is the same on every run, whatever the window
  // was last set to.
  TDeviceTask task;
  task.Options = DefaultRunOptions(Clock::Today());
  QVector<int> folders;
  if (OpenDeviceTask(Session, TaskName, Ask, task, folders) != toOpened) return urNotRun;
  Session.Run().SetOptions(task.Options);
  return Session.RunTask(folders, TaskName);
}

void ReportDeviceTaskRun(const TDeviceSession &Session, TUnattendedResult Result, const QString &RunLogFile) {
  // The trim takes the mark's leading blanks off: "  *** text" is printed as "*** text".
  if (Result != urDone)
    for (const QString &line : Session.LogLines())
      if (line.startsWith(QLatin1String(LogErrorMark))) PrintError(line.trimmed());
  if (!RunLogFile.isEmpty() && !Session.SaveRunLog(RunLogFile))
    PrintError(SafeFormat(BvTr("The run log could not be written: %s"), RunLogFile));
}
