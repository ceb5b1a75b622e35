#pragma once
// What the scheduled-task tests share: a task store and configuration folder
// of their own, the built runner, and stand-ins for systemctl, crontab and
// loginctl first on PATH, so the real user manager and crontab are never
// touched. The stand-ins log their arguments (one call per line) and answer
// as the test sets them up:
//   NoUserManager()  systemctl --user fails as without a systemd user instance
//   NoCron()         crontab is not installed (PATH holds the stand-ins only;
//                    they need nothing but the shell's builtins)
//   CrontabText()    what the stand-in crontab holds
#include "TestEnv.h"
#include "sched/TaskService.h"

#include <gtest/gtest.h>

#include <QFile>

namespace bvtest {

class SchedFixture : public ::testing::Test {
 protected:
  QString Fakes = newTempDir(QStringLiteral("fakes"));
  ScopedEnv DataHome{"XDG_DATA_HOME", newTempDir(QStringLiteral("data"))};
  ScopedEnv ConfigHome{"XDG_CONFIG_HOME", newTempDir(QStringLiteral("config"))};
  ScopedEnv Path{"PATH"};
  ScopedEnv FakeDir{"BV_FAKE_DIR", Fakes};

  void SetUp() override {
    const char *log = "echo \"${0##*/} $*\" >> \"$BV_FAKE_DIR/calls.log\"\n";
    writeFake(QStringLiteral("systemctl"),
              QByteArray(log) +
                  "[ -e \"$BV_FAKE_DIR/no-user-manager\" ] && { echo 'Failed to connect to bus: No medium found' >&2; exit 1; }\n"
                  "case \"$2\" in\n"
                  "  is-enabled) [ -e \"$BV_FAKE_DIR/enabled\" ]; exit $?;;\n"
                  "  enable) : > \"$BV_FAKE_DIR/enabled\";;\n"
                  "esac\nexit 0\n");
    writeFake(QStringLiteral("crontab"),
              QByteArray(log) +
                  "if [ \"$1\" = -l ]; then [ -e \"$BV_FAKE_DIR/crontab.table\" ] || { echo 'no crontab for user' >&2; exit 1; }; "
                  "cat \"$BV_FAKE_DIR/crontab.table\"; exit 0; fi\n"
                  "[ \"$1\" = - ] && cat > \"$BV_FAKE_DIR/crontab.table\"\n");
    writeFake(QStringLiteral("loginctl"), QByteArray(log) + "exit 1\n");
    Path.set(Fakes + u':' + qEnvironmentVariable("PATH"));
    SetTaskRunnerProgram(binDir() + QStringLiteral("/bv-taskrun"));
  }
  void TearDown() override { SetTaskRunnerProgram(QString()); }

  void NoUserManager() { writeFile(Fakes + QStringLiteral("/no-user-manager"), QByteArray()); }
  void NoCron() {
    QFile::remove(Fakes + QStringLiteral("/crontab"));
    Path.set(Fakes);
  }
  QByteArray CrontabText() const {
    QFile f(Fakes + QStringLiteral("/crontab.table"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  void SetCrontab(const QByteArray &Text) { writeFile(Fakes + QStringLiteral("/crontab.table"), Text); }
  // The calls of the stand-ins, "systemctl --user enable --now bv-taskrun.timer", ...
  QStringList Calls() const {
    QFile f(Fakes + QStringLiteral("/calls.log"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
  }

 private:
  void writeFake(const QString &Name, const QByteArray &Body) {
    const QString file = Fakes + u'/' + Name;
    writeFile(file, "#!/bin/sh\n" + Body);
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
};

}  // namespace bvtest
