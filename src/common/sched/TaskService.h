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
// The suite's own code (in the Task Scheduler's range) for "nothing can start
// the runner every minute": neither the systemd user timer nor a crontab line
// could be set up. Its text comes with it (TTaskServiceState::Error).
inline constexpr int kNoTaskServiceCode = int(0x80041390u);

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

// What EnsureTaskService found.
struct TTaskServiceState {
  // 0: the runner ticks every minute. SCHED_E_SERVICE_NOT_RUNNING: the runner
  // is not beside the programs; kNoTaskServiceCode: neither way works.
  int Code = 0;
  QString Error;   // why not, and what to do (whole, for the user)
  QString Notice;  // it is set up, but the user should know more (no cron daemon runs)
  bool Ok() const { return Code == 0; }
};

// Makes sure the runner ticks every minute: writes the unit files (when they
// differ) and enables the timer, or, where systemd has no user instance, adds
// the crontab line (and removes again the unit files it wrote); writes the
// logon autostart entry. Nothing is left half written when neither works.
TTaskServiceState EnsureTaskService();
// A cron daemon runs on this computer (as far as this user can see).
bool CronDaemonRuns();

// Asks logind to keep this user's manager running after log-out, without
// asking for a password. True when linger is on (already, or now); else
// Error says why and what an administrator can do.
bool EnableUserLinger(QString &Error);
