#pragma once
// What the tests of BvWatchdog's main window share (DirectMain*_test.cpp, as
// the window's source is split): task files written on the fly, a run the
// test drives by hand, and the fixture with its own settings file.
#include "watchdog/ui/DirectMain.h"

#include "IniFileUtils.h"
#include "platform/IniPath.h"
#include "TestEnv.h"
#include "platform/WinShell.h"
#include "ui/forms/ShowMessageDlg.h"
#include "ui/look/SvgIconList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace wdtest {

// A backup-task file with the given source folders, copying separate files
// with the whole folder structure to Dest.
inline void WriteTask(const QString &file, const QStringList &sources, const QString &dest, int compress = 0) {
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(file, true);
  ini.WriteString("Global", "Destination", dest);
  ini.WriteInteger("Global", "DestMode", 1);
  ini.WriteBool("Global", "Compress", compress > 0);
  ini.WriteBool("Global", "CompressAsZip", compress == 2);
  ini.WriteInteger("Global", "DirCount", sources.size());
  for (int i = 0; i < sources.size(); ++i) {
    const QString section = QStringLiteral("Dir%1").arg(i, 3, 10, QLatin1Char('0'));
    ini.WriteString(section, "Source", sources[i]);
    ini.WriteInteger(section, "BackupMode", 1);
  }
  ini.UpdateFile();
}

// A run driven by the test: no one-second timer, and a watch start that can be
// made to fail half-way.
class TestRun : public TMonitorRun {
 public:
  TestRun() { SetTimerDriven(false); }
  int FailAtWatch = 0;  // 1-based; 0: never
  int Started = 0;

 protected:
  void StartWatch(TDirectoryWatch &Watch) override {
    if (++Started == FailAtWatch) throw std::runtime_error("no more inotify watches");
    TMonitorRun::StartWatch(Watch);
  }
};

inline QStringList Messages() {
  QStringList out;
  for (const TMessageRequest &m : TakeMessageLog()) out << m.Message;
  return out;
}

// Whether a list item shows the given picture of the task icons.
inline bool ShowsIcon(TfrmBvWatchdog &form, int row, int index) {
  const QSize size(form.imlTasks->Width(), form.imlTasks->Height());
  return form.lbDirs->item(row)->icon().pixmap(size).toImage() == form.imlTasks->Icon(index).pixmap(size).toImage();
}

inline bool ContainsText(const QStringList &list, const QString &part) {
  for (const QString &s : list)
    if (s.contains(part)) return true;
  return false;
}

class DirectMainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetHeadlessMessages(hmOn);
    ClearMessageAnswers();
    TakeMessageLog();
    FBase = bvtest::newTempDir(QStringLiteral("wd"));
    FIni = InitIniDir(BvSettingsSubDir) + QStringLiteral("BvWatchdog.ini");
    QFile::remove(FIni);
    QFile::remove(ShortcutFileName(TfrmBvWatchdog::StartupLinkName()));
  }
  void TearDown() override {
    ClearMessageAnswers();
    SetHeadlessMessages(hmAuto);
  }

  QString MakeDir(const QString &name) {
    const QString d = FBase + QLatin1Char('/') + name;
    QDir().mkpath(d);
    return d;
  }
  QString MakeTask(const QString &name, const QStringList &sources) {
    const QString file = FBase + QLatin1Char('/') + name;
    WriteTask(file, sources, MakeDir(QStringLiteral("dest-") + QFileInfo(name).baseName()));
    return file;
  }
  // Settings naming the tasks; Enabled per entry.
  void WriteSettings(const QList<TMonitorEntry> &entries, int interval = 1800) {
    TWatchdogSettings s;
    s.Interval = interval;
    s.Monitors = entries;
    s.Save(FIni);
  }
  std::unique_ptr<TfrmBvWatchdog> MakeForm(TestRun **run = nullptr, const QStringList &args = {}) {
    auto r = std::make_unique<TestRun>();
    if (run) *run = r.get();
    auto form = std::make_unique<TfrmBvWatchdog>(args, std::move(r));
    form->BvPath.clear();
    return form;
  }

  QString FBase;
  QString FIni;
};

}  // namespace wdtest
