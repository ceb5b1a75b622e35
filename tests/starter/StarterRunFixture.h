#pragma once
// What the tests of BvStarter's run inside the test process share: a run
// whose su and backup program are the stand-ins of tests/support, groups of
// an account with a fixed password, and a record of what the run shows and
// asks.
#include "starter/StarterRun.h"

#include "BorvaneStandIn.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

// A named namespace: the fixture is one class in every file that uses it.
namespace startertest {

using bvtest::BorvaneStandIn;

inline const QString kFakeSu = QStringLiteral(BV_FAKE_SU);

inline QString touch(const QString &path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  bvtest::writeFile(path, "[Global]\r\n");
  return path;
}

// Options of a recorded call, each as it was written ("/name" or "/name:value").
inline QStringList optionsOf(const BorvaneStandIn::Call &c) {
  QStringList list;
  for (const QString &a : c.args)
    if (a.startsWith(QLatin1Char('/')) && !c.positional.contains(a)) list << a;
  return list;
}

class StarterRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = bvtest::newTempDir(QStringLiteral("run"));
    suLog = dir + QStringLiteral("/su.log");
    qputenv("BV_TEST_SU_LOG", QFile::encodeName(suLog));
    run.BvPath = standIn.install(dir + QStringLiteral("/bin"));
    run.StartSpacingMs = 0;
    run.LogRetryDelayMs = 0;
    run.Ui.ShowError = [this](const QString &Text) { shown << Text; };
    run.Ui.QueryPassword = [this](const QString &Prompt, QString &Password) {
      prompts << Prompt;
      if (answer.isNull()) return false;
      Password = answer;
      return true;
    };
  }

  TTaskProperties *addGroup(const QString &name, bool parallel) {
    TTaskProperties *g = run.Settings.Groups.Add(name);
    g->User = QStringLiteral("backup");
    g->Pwd = QStringLiteral("fixed pw");
    g->PwdPrompt = false;
    g->ParProc = parallel;
    return g;
  }

  QStringList suCalls() const {
    if (!QFile::exists(suLog)) return {};
    return QString::fromUtf8(bvtest::readFile(suLog)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }

  QString dir, suLog;
  bvtest::ScopedEnv su{SuProgramTestVariable, QFile::encodeName(kFakeSu)};
  bvtest::ScopedEnv log{"BV_TEST_SU_LOG", std::nullopt};
  bvtest::ScopedEnv wrong{"BV_TEST_SU_WRONG_PASSWORD", "wrong-one"};
  bvtest::ScopedEnv display{"DISPLAY", std::nullopt};
  BorvaneStandIn standIn;
  TStarterRun run;
  QStringList shown;
  QStringList prompts;
  QString answer;  // null: the password question is cancelled
};

}  // namespace startertest
