#pragma once
// Drives the stand-in of the main backup program `Borvane` in tests.
//
// The stand-in is an executable that accepts Borvane's command lines (a task
// file and "/name" or "/name:value" options), records every call as one JSON
// file, keeps copies of the task files (.buj, .rsj) it was given, may write
// values back into them (section "Global": "LastBackup", "LogName", ...) and
// ends with the exit code the test chose, after an optional delay or once a
// release file appears.
//
// It finds its record folder through the environment variable
// BORVANE_STANDIN_DIR, else through the file "Borvane.standin" beside the path
// it was started as (first line: the record folder), so a copy or link in a
// program folder works even where the environment is not passed on.
// Record folder contents:
//   standin.json       configuration written by this class (optional)
//   call-0001.json     one record per call, numbered in start order; written
//                      at start ("finished": false) and again at the end
//   call-0001/         copies of the task files of that call
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include "TestEnv.h"

#include <optional>

namespace bvtest {

class BorvaneStandIn {
 public:
  struct Option {
    QString name;       // the word before the first ":" (without "/" or "-")
    QString value;      // the text after the first ":"
    bool hasValue = false;
  };

  struct Call {
    int number = 0;
    qint64 pid = 0;
    QString program;         // the path the stand-in was started as (argv[0])
    QStringList args;        // every argument after the program, as given
    QStringList positional;  // the arguments that are no options
    QList<Option> options;
    QString workDir;
    QDateTime start;
    QDateTime end;           // invalid while the call runs
    bool finished = false;
    int exitCode = -1;
    // Values of the environment variables the test asked for; a variable that
    // was not set is absent from the map.
    QMap<QString, QString> env;
    QStringList taskFiles;   // task files given (as absolute paths)
    QStringList taskCopies;  // their copies, in the same order (empty entry when the file did not exist)

    bool hasOption(const QString &name) const;           // name compared without case
    QString optionValue(const QString &name) const;      // empty when missing
    // The saved copy of the first task file, read completely (empty when none).
    QByteArray taskCopy(int index = 0) const;
  };

  // Uses recordDir (a new temporary folder when empty) and points
  // BORVANE_STANDIN_DIR of this process at it; the destructor restores it.
  explicit BorvaneStandIn(const QString &recordDir = QString());
  ~BorvaneStandIn();
  BorvaneStandIn(const BorvaneStandIn &) = delete;
  BorvaneStandIn &operator=(const BorvaneStandIn &) = delete;

  // The built stand-in executable.
  static QString program();
  QString recordDir() const { return FRecordDir; }

  // Places the stand-in in folder under the name "Borvane" (a symbolic link, or
  // a copy when copy is set) together with "Borvane.standin", and returns its
  // path. An existing entry of that name is replaced.
  QString install(const QString &folder, bool copy = false) const;

  // Behaviour for every call, or for calls whose task file has the given name
  // (file name with or without extension, compared without case).
  void setExitCode(int code, const QString &taskFile = QString());
  void setDelayMs(int ms, const QString &taskFile = QString());
  // The call waits until this file exists (at most timeoutMs, then it ends
  // with exit code 99), so a test decides when a run ends without sleeping.
  void setWaitForFile(const QString &path, const QString &taskFile = QString(), int timeoutMs = kWaitGuardMs);
  // Written into every task file of the call (UTF-16 settings file) at the end.
  void setWriteBack(const QString &section, const QString &key, const QString &value,
                    const QString &taskFile = QString());
  // Environment variables recorded for every call.
  void setRecordedEnvironment(const QStringList &names);

  // All calls so far, in start order.
  QList<Call> calls() const;
  // Polls until at least count calls exist (and are finished, when asked).
  bool waitForCalls(int count, bool finished = true, int timeoutMs = kWaitGuardMs) const;
  // Removes the records (not the configuration).
  void clearCalls() const;

 private:
  struct TaskSettings {
    std::optional<int> exitCode;
    std::optional<int> delayMs;
    QString waitForFile;
    std::optional<int> timeoutMs;
    QMap<QString, QMap<QString, QString>> writeBack;
  };
  TaskSettings &settingsFor(const QString &taskFile);
  void save() const;

  QString FRecordDir;
  ScopedEnv FRecordEnv;  // the record folder variable, pointed at FRecordDir
  TaskSettings FDefault;
  QMap<QString, TaskSettings> FTasks;
  QStringList FEnv;
};

}  // namespace bvtest
