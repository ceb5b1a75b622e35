#pragma once
// What the tests of the built BvStarter share: the program started the way a
// scheduled task starts it (group names and "/force", no display), its
// settings in the test's own folder, the backup program's stand-in registered
// in the machine registry of the test's own folders, su's stand-in of
// tests/support/fake-su (through its test-only environment variable), and a
// mock login manager on a private bus.
#include "BorvaneStandIn.h"
#include "BuConsts.h"
#include "MockLogind.h"
#include "platform/Registry.h"
#include "platform/RunAsUser.h"
#include "starter/StarterSettings.h"
#include "starter/WindowList.h"
#include "suite/RunExit.h"
#include "SmtpTestServer.h"
#include "TestEnv.h"
#include "TestWindow.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>

#include <unistd.h>

namespace {

using bvtest::BorvaneStandIn;

const QString kProgram = QStringLiteral(BV_BIN_DIR "/BvStarter");
const QString kFakeSu = QStringLiteral(BV_FAKE_SU);

QString touch(const QString &path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  bvtest::writeFile(path, "[Global]\r\n");
  return path;
}

class BvStarterProgramFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = bvtest::newTempDir(QStringLiteral("starter"));
    cfg = dir + QStringLiteral("/cfg/");
    QDir().mkpath(cfg);
    suLog = dir + QStringLiteral("/su.log");
    qputenv(SuProgramTestVariable, QFile::encodeName(kFakeSu));
    qputenv("BV_TEST_SU_LOG", QFile::encodeName(suLog));
    qputenv("BV_TEST_SU_WRONG_PASSWORD", "wrong-one");
    registerBackupProgram(standIn.install(dir + QStringLiteral("/Borvane6 program")));

    logind = std::make_unique<bvtest::MockLogind>();
    ASSERT_TRUE(logind->isRunning()) << logind->error().toStdString();
    session = logind->addSession(QStringLiteral("c1"), getuid(), QStringLiteral("anna"));
    ASSERT_TRUE(logind->setSessionOfThisProcess(session));
    logind->bus().clearCalls(QStringLiteral("org.freedesktop.login1"), bvtest::MockLogind::managerPath());
  }

  static void registerBackupProgram(const QString &path) {
    TRegistry reg(HKEY_LOCAL_MACHINE);
    if (path.isEmpty()) {
      reg.DeleteKey(QLatin1Char('\\') + BvRegistryKey);
      return;
    }
    ASSERT_TRUE(reg.OpenKey(QLatin1Char('\\') + BvRegistryKey, true));
    reg.WriteString(BvBackupProgramValue, path);
  }

  TTaskProperties *addGroup(const QString &name, bool parallel, const QString &password = QStringLiteral("pw")) {
    TTaskProperties *g = settings.Groups.Add(name);
    g->User = QStringLiteral("backup");
    g->Pwd = password;
    g->PwdPrompt = password.isEmpty();
    g->ParProc = parallel;
    return g;
  }

  void saveSettings() { SaveToIni(cfg + QStringLiteral("BvStarter.ini"), settings); }

  // Runs BvStarter to its end with its settings in cfg.
  bvtest::RunResult start(QStringList args) {
    saveSettings();
    args << QStringLiteral("/ini:") + cfg;
    return bvtest::run(kProgram, args, {}, 120000, dir);
  }

  QString runLog() const {
    const QString name = cfg + QStringLiteral("BvStarter.log");
    return QFile::exists(name) ? QString::fromUtf8(bvtest::readFile(name)) : QString();
  }
  // The log's lines without the title and the two time lines.
  QStringList runLogBody() const {
    QStringList lines = runLog().split(QStringLiteral("\r\n"));
    QStringList body;
    for (const QString &l : lines)
      if (!l.startsWith(QLatin1String("BvStarter")) && !l.startsWith(QLatin1String("  ==> Start: ")) &&
          !l.startsWith(QLatin1String("  ==> End: ")) && !l.isEmpty())
        body << l;
    return body;
  }

  // What reached the login manager, without the questions asked before.
  QStringList actions() { return logind->machineActions(session); }

  QStringList suCalls() const {
    if (!QFile::exists(suLog)) return {};
    return QString::fromUtf8(bvtest::readFile(suLog)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }

  QString dir, cfg, suLog, session;
  BorvaneStandIn standIn;
  std::unique_ptr<bvtest::MockLogind> logind;
  TStarterSettings settings;
};

}  // namespace
