#pragma once
// What makes the task runner run: one per-user systemd timer that starts
// "bv-taskrun --tick" every minute (unit files in
// $XDG_CONFIG_HOME/systemd/user, enabled with "systemctl --user" the first
// time a task is registered), or, where there is no systemd user instance,
// one marked line in the user's crontab; an autostart entry that runs
// "bv-taskrun --event logon"; and, for tasks that run whether the user is
// logged on or not, logind's linger, so that the user's manager keeps running
// after log-out. The user's other timers and crontab lines are left alone.
#include <QString>
#include <QStringList>

inline const QString kTaskRunnerName = QStringLiteral("bv-taskrun");
inline const QString kTaskTimerUnit = QStringLiteral("bv-taskrun.timer");
inline const QString kTaskServiceUnit = QStringLiteral("bv-taskrun.service");
// Marks the suite's crontab line.
inline const QString kCrontabMarker = QStringLiteral("# borvane-taskrun");
// How long systemctl, crontab and logind may take.
inline constexpr int kServiceCommandTimeoutMs = 30000;

// The runner beside this program (empty when it is not there), or the one
// set with SetTaskRunnerProgram.
QString TaskRunnerProgram();
// Names the runner to use (tests, whose programs live elsewhere); empty: beside this program.
void SetTaskRunnerProgram(const QString &Path);

// The folder of the unit files, and their texts for a runner.
QString UserUnitDir();
QString TaskServiceUnitText(const QString &Runner);
QString TaskTimerUnitText();
// The crontab line for a runner.
QString TaskCrontabLine(const QString &Runner);
// The autostart entry that reports the user's logon.
QString LogonAutostartFile();

// Makes sure the runner ticks every minute: writes the unit files (when they
// differ) and enables the timer, or adds the crontab line where systemd has
// no user instance; writes the logon autostart entry. True when one of the
// two ways is in place; else Error says why.
bool EnsureTaskService(QString &Error);

// Asks logind to keep this user's manager running after log-out, without
// asking for a password. True when linger is on (already, or now); else
// Error says why and what an administrator can do.
bool EnableUserLinger(QString &Error);
