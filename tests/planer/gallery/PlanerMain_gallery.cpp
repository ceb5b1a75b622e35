// BvPlaner's main window with a few schedules (one of them run by a scheduled
// task, one named as no command line can name it), its first start, and the
// messages its buttons show.
#include "Gallery.h"

#include "BuConsts.h"
#include "IniFileUtils.h"
#include "ProgramIdentity.h"
#include "planer/PlanerProgram.h"
#include "planer/ui/PlanerReports.h"
#include "planer/ui/BvPlanerMain.h"
#include "platform/IniPath.h"
#include "sched/TaskCommandLine.h"
#include "sched/TaskDefinition.h"
#include "sched/TaskService.h"
#include "sched/TaskStore.h"
#include "ui/controls/KxButtons.h"
#include "ui/forms/ShowMessageDlg.h"
#include "ui/look/IconSets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {

QString BinDir() { return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../bin")); }

// The icon sets and the task runner the build makes next to the programs.
void Prepare() {
  const QString images = QDir(BinDir()).filePath(QStringLiteral("images"));
  if (QDir(images).exists())
    LoadZipImages(QDir(images).absolutePath(), {QStringLiteral("dialogs"), QStringLiteral("default")},
                  {QStringLiteral("/design:plain")});
  SetTaskRunnerProgram(QDir(BinDir()).absoluteFilePath(QStringLiteral("bv-taskrun")));
  PrgName = QStringLiteral("BvPlaner");
  PrgFileName = QDir(BinDir()).absoluteFilePath(QStringLiteral("BvPlaner"));
}

QString SettingsFile() { return InitIniDir(BvSettingsSubDir) + QStringLiteral("BvPlaner.ini"); }

TSchedTask Schedule(const QString &Name, const QString &Task, int Cycles, int Steps, int FirstDay, bool Diff) {
  TSchedTask s;
  s.SName = Name;
  s.Task = Task;
  s.Cycles = Cycles;
  s.Steps = Steps;
  s.FirstDay = FirstDay;
  s.Diff = Diff;
  return s;
}

// Five schedules of a household; the weekly one has a scheduled task.
void WriteFixture() {
  const QString jobs = QDir::homePath() + QStringLiteral("/Documents/Borvane/");
  QDir().mkpath(jobs);
  const QStringList tasks{QStringLiteral("Documents.buj"), QStringLiteral("Photos and videos.buj"),
                          QStringLiteral("Thunderbird mail.buj"), QStringLiteral("Server (nightly).buj")};
  for (const QString &t : tasks) {
    QFile f(jobs + t);
    if (f.open(QIODevice::WriteOnly)) f.write("[Global]\r\n");
  }
  TPlanerSettings st;
  st.JobDir = jobs;
  st.Schedules = {Schedule(QStringLiteral("Documents"), jobs + tasks[0], 3, 5, 0, true),
                  Schedule(QStringLiteral("Weekly photos"), jobs + tasks[1], 4, 7, 6, false),
                  Schedule(QStringLiteral("Mail every month"), jobs + tasks[2], 12, 30, 0, true),
                  Schedule(QStringLiteral("Server"), jobs + tasks[3], 2, 7, 1, true),
                  // Kept from before names were checked: no command line can name it.
                  Schedule(QStringLiteral("-Old"), jobs + tasks[3], 2, 5, 0, true)};
  st.Schedules[3].Silent = true;
  WritePlanerSettings(SettingsFile(), st);

  TTaskDefinition d;
  auto a = std::make_shared<TTaskActionData>();
  a->Path = PrgFileName;
  a->Arguments = JoinTaskArguments({QStringLiteral("Weekly photos"), QStringLiteral("/hide")});
  d.Actions << a;
  SaveTaskFile(TaskFolderDir(QStringLiteral("\\")) + QStringLiteral("/Schedule-Weekly photos.xml"), d);
}

struct Scene {
  TPlanerReporter Reporter;
  TPlanerProgram Program{&Reporter};
  std::unique_ptr<THauptForm> Form;

  explicit Scene(int Row) {
    Program.Create({});
    Form = std::make_unique<THauptForm>(Program);
    Form->move(60, 40);
    Form->show();
    (void)QTest::qWaitFor([this] { return Form->lvSchedules->topLevelItemCount() > 0; }, 5000);
    if (Row >= 0) Form->lvSchedules->setCurrentItem(Form->lvSchedules->topLevelItem(Row));
  }
  ~Scene() {
    // The shots leave the settings as they found them.
    Form->hide();
  }
};

void SnapMessageOf(TGallerySnap &s, TKxButton *Button, const QString &Name) {
  QueueMessageAction([&s, Name](TShowMsgDialog &d) {
    s.snap(&d, Name);
    d.done(mrNo);
  });
  Button->click();
}

void snapMainWindow(TGallerySnap &s) {
  Prepare();
  WriteFixture();
  Scene scene(1);
  s.snap(scene.Form.get(), QStringLiteral("planer-main"));
  SnapMessageOf(s, scene.Form->btnReplace, QStringLiteral("planer-replace-question"));
  SnapMessageOf(s, scene.Form->btInfo, QStringLiteral("planer-version-info"));
  // A schedule the editor refuses.
  scene.Form->ClearEditor();
  scene.Form->edName->setText(QStringLiteral("Weekly photos"));
  SnapMessageOf(s, scene.Form->btnAdd, QStringLiteral("planer-refused"));
  scene.Form->edName->setText(QStringLiteral("/Weekly"));
  SnapMessageOf(s, scene.Form->btnAdd, QStringLiteral("planer-option-name"));
}

// The first start: no schedules yet, the editor ready for a new one.
void snapFirstStart(TGallerySnap &s) {
  Prepare();
  QFile::remove(SettingsFile());
  Scene scene(-1);
  s.snap(scene.Form.get(), QStringLiteral("planer-first-start"));
}

}  // namespace

BV_GALLERY_SHOTS({"planer-main", snapMainWindow}, {"planer-first-start", snapFirstStart});
