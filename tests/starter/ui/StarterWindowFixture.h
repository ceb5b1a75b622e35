/*
 * Gives each test a fresh folder, leads the su log variable and the registry value of the backup
 * program into it, and hands out a shown main window. A test fills settings, calls save() to write
 * them to ini, then open(), which names that same file on the command line; changes made to
 * settings after save() are not in the file. The window's file choosers are lambdas that note
 * their arguments in fileDialogs. They hold a pointer to the fixture, so the window must not use
 * them after the fixture is gone.
 */
#pragma once
// What the tests of BvStarter's window share: the window on the offscreen
// platform with its settings in the test's own folder, the stand-ins of su and
// of the backup program, file dialogs answered by the test.
#include "starter/ui/AppDlg.h"
#include "starter/ui/MailDlg.h"
#include "starter/ui/ShortcutDlg.h"
#include "starter/ui/StarterMain.h"

#include "BorvaneStandIn.h"
#include "BuConsts.h"
#include "DialogDriver.h"
#include "FocusChain.h"
#include "IniFileUtils.h"
#include "ProgramIdentity.h"
#include "TestEnv.h"
#include "crypto/Crypt.h"
#include "platform/Registry.h"
#include "platform/RunAsUser.h"
#include "platform/WinShell.h"
#include "sched/WinTask.h"
#include "starter/StarterShortcut.h"
#include "ui/controls/HListBox.h"
#include "ui/controls/KxButtons.h"
#include "ui/controls/RangeEdit.h"
#include "ui/input/InpText.h"
#include "ui/input/NewPwdDlg.h"
#include "ui/lists/EditHistListDlg.h"
#include "ui/viewer/ShowTextDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString kFakeSu = QStringLiteral(BV_FAKE_SU);
const QString kCaption = QStringLiteral("Start Borvane under different user account");

// A settings file's text whatever its encoding (a new one is UTF-16 with a mark).
QString FileText(const QString &path) {
  const QByteArray bytes = bvtest::readFile(path);
  // The two mark bytes are skipped and the rest is counted in 16-bit units, so a file of 10 bytes
  // gives (10 - 2) / 2 = 4 units.
  if (bytes.startsWith("\xFF\xFE"))
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + 2), (bytes.size() - 2) / 2);
  return QString::fromUtf8(bytes);
}

QStringList Messages() {
  QStringList out;
  for (const TMessageRequest &m : TakeMessageLog()) out << m.Message;
  return out;
}

class StarterWindowFixture : public TModalTest {
 protected:
  void SetUp() override {
    TModalTest::SetUp();
    dir = bvtest::newTempDir(QStringLiteral("window"));
    // Ends in a slash, so file names are appended to it directly.
    cfg = dir + QStringLiteral("/cfg/");
    QDir().mkpath(cfg);
    ini = cfg + QStringLiteral("BvStarter.ini");
    suLog = dir + QStringLiteral("/su.log");
    qputenv("BV_TEST_SU_LOG", QFile::encodeName(suLog));
    TRegistry reg(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(QLatin1Char('\\') + BvRegistryKey, true));
    reg.WriteString(BvBackupProgramValue, standIn.install(dir + QStringLiteral("/program")));
  }
  void TearDown() override {
    TModalTest::TearDown();
    qunsetenv("BV_TEST_SU_LOG");
  }

  QString touch(const QString &name) {
    const QString path = dir + QLatin1Char('/') + name;
    QDir().mkpath(QFileInfo(path).absolutePath());
    bvtest::writeFile(path, "[Global]\r\n");
    return path;
  }
  TTaskProperties *addGroup(const QString &name, const QString &user = QStringLiteral("backup")) {
    TTaskProperties *g = settings.Groups.Add(name);
    g->User = user;
    return g;
  }
  void save() { SaveToIni(ini, settings); }

  std::unique_ptr<TMainForm> open(const QStringList &more = {}) {
    auto form = std::make_unique<TMainForm>(QStringList{QStringLiteral("/ini:") + ini} + more);
    form->ChooseTaskFiles = [this](const QString &Dir, const QString &Title, const QString &Filter) {
      fileDialogs << Dir + QLatin1Char('|') + Title + QLatin1Char('|') + Filter;
      return chosenFiles;
    };
    // Answers with an empty name whatever chosenFiles holds. Its entry leaves out the filter, so
    // it has one bar where an entry for task files has two.
    form->ChooseLogFile = [this](const QString &Dir, const QString &Title, const QString &) {
      fileDialogs << Dir + QLatin1Char('|') + Title;
      return QString();
    };
    form->show();
    return form;
  }

  QStringList suCalls() const {
    // No log file means that no call was logged, so the list is empty rather than the read
    // failing.
    if (!QFile::exists(suLog)) return {};
    return QString::fromUtf8(bvtest::readFile(suLog)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }

  QString dir, cfg, ini, suLog;
  bvtest::ScopedEnv su{SuProgramTestVariable, QFile::encodeName(kFakeSu)};
  bvtest::BorvaneStandIn standIn;
  TStarterSettings settings;
  QStringList chosenFiles;
  QStringList fileDialogs;
};

}  // namespace
