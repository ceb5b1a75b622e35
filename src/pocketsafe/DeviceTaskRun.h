#pragma once
// A task file put to work without any window: the file read into the run's
// options, its device opened and its folders found through the session. The
// unattended run from the command line goes only through here, before any
// window exists, so nothing the window shows or keeps in its settings file
// decides what it copies, and nothing of the window changes by it. The
// window's "load task" takes the same first steps, then shows what they found.
#include "DeviceSession.h"
#include "DeviceTask.h"

#include <QDate>
#include <QString>
#include <QVector>

#include <functional>

// Asked while a task's device is not ready, with the question's text: true
// reads the device list again and tries anew.
using TAskDeviceRetry = std::function<bool(const QString &Question)>;

// What a task file starts from before it is read: every file, the default
// types never compressed, the default time slot of Today.
TDeviceRunOptions DefaultRunOptions(const QDate &Today);

// "Portable device ... is not ready! ... Continue?"
QString DeviceNotReadyQuestion(const QString &DeviceName);

enum TTaskOpenResult {
  toOpened,      // the device is open and read; Folders holds what it has of the task's
  toUnreadable,  // the file could not be read (the session's LastError says why)
  toNoDevice,    // the device is not there, and Ask gave up
};

// Reads the task file FileName over Task (whose options bring what the file
// leaves out), opens the task's device through Session, asking Ask while it
// is not ready, and gives the object indices of the task's folders that the
// device has, in the task's order. Every step logs into the session.
TTaskOpenResult OpenDeviceTask(TDeviceSession &Session, const QString &FileName, const TAskDeviceRetry &Ask,
                               TDeviceTask &Task, QVector<int> &Folders);

// The unattended run of the task file TaskName (empty: none was given): the
// device list after Header (when given), the task read over the defaults,
// its device and folders, the run with the task's own options.
TUnattendedResult RunDeviceTaskFile(TDeviceSession &Session, const QString &TaskName, const QString &Header,
                                    const TAskDeviceRetry &Ask);

// The end of an unattended run that ends the program: when it did not
// succeed, its error lines go to standard error (whoever started it learns
// why without opening the log); the log goes to RunLogFile (nothing for an
// empty name), a failure to write it to standard error too.
void ReportDeviceTaskRun(const TDeviceSession &Session, TUnattendedResult Result, const QString &RunLogFile);
