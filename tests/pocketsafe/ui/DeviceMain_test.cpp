// Pocketsafe's main window as a person uses it, on the offscreen platform:
// choosing the device, ticking folders, the file list and its sorting, the
// option controls, saving and loading task files, the desktop shortcut, the
// run started and stopped from the window, and the Tab order.
#include "PocketsafeWindowTest.h"

#include "DialogDriver.h"
#include "FakeDevice.h"
#include "FocusChain.h"
#include "pocketsafe/DeviceBackupRun.h"
#include "pocketsafe/DeviceTask.h"
#include "pocketsafe/DeviceTaskRun.h"
#include "pocketsafe/PocketsafeSettings.h"
#include "pocketsafe/ui/ElidedLabel.h"
#include "pocketsafe/ui/FilterDlg.h"

#include "Clock.h"
#include "ProgramIdentity.h"
#include "platform/WinShell.h"
#include "ui/controls/KxButtons.h"
#include "ui/controls/RangeEdit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QRadioButton>
#include <QStyleFactory>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

using namespace bvtest;

namespace {

const QString GoldenTask = QStringLiteral(BV_SOURCE_DIR "/tests/pocketsafe/data/Phone.dbj");

QStringList FileNames(const QTreeWidget *List) {
  QStringList names;
  for (int i = 0; i < List->topLevelItemCount(); ++i) names += List->topLevelItem(i)->text(0);
  return names;
}

// A click on a tree node with the keys a person holds.
void ClickNode(QTreeWidget *Tree, QTreeWidgetItem *Item, Qt::KeyboardModifiers Keys = Qt::NoModifier) {
  ASSERT_NE(Item, nullptr);
  Tree->scrollToItem(Item);
  QTest::mouseClick(Tree->viewport(), Qt::LeftButton, Keys, Tree->visualItemRect(Item).center());
}

class MainWindow : public PocketsafeWindowTest {
 protected:
  void SetUp() override {
    PocketsafeWindowTest::SetUp();
    FLocale = QLocale();
    // The golden task's dates are written as a German desktop writes them.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  }
  void TearDown() override {
    PocketsafeWindowTest::TearDown();
    QLocale::setDefault(FLocale);
  }
  QLocale FLocale;
};

TEST_F(MainWindow, ChoosingADeviceShowsItsFoldersWithTheStoragesSelected) {
  TMainForm &f = Open();
  EXPECT_TRUE(Log().contains(QStringLiteral("  Loading device list\n    1 portable device found")));
  ASSERT_EQ(f.lbDevices->count(), 1);
  QTest::mouseClick(f.lbDevices->viewport(), Qt::LeftButton, {},
                    f.lbDevices->visualItemRect(f.lbDevices->item(0)).center());
  EXPECT_EQ(f.gbDevice->title(), QStringLiteral("My Phone"));
  EXPECT_EQ(f.tvObjects->topLevelItem(0)->text(0), QStringLiteral("My Phone"));
  EXPECT_EQ(Selected(), (QStringList{"Internal storage", "SD card"}));
  EXPECT_TRUE(Log().contains(QStringLiteral("  Selected: My Phone")));
  EXPECT_TRUE(Log().contains(QStringLiteral("    4 directories found")));
  EXPECT_FALSE(f.imgWarning->isVisible());

  f.tvObjects->expandAll();
  ClickNode(f.tvObjects, Node(QStringLiteral("Internal storage/DCIM/Camera")));
  EXPECT_EQ(f.laFiles->text(), QStringLiteral("&Files (3)"));
  EXPECT_EQ(FileNames(f.lvFiles), (QStringList{"IMG_0001.JPG", "IMG_0002.JPG", "clip.mp4"}));
  EXPECT_EQ(f.lvFiles->topLevelItem(0)->text(2), QStringLiteral("39,1 KiB"));
  // A plain click chose that folder alone.
  EXPECT_EQ(Selected(), QStringList{QStringLiteral("Camera")});
  ClickNode(f.tvObjects, Node(QStringLiteral("SD card/Music")), Qt::ControlModifier);
  EXPECT_EQ(Selected(), (QStringList{"Camera", "Music"}));
}

// Names a device may hold that are no plain text (a line break, a byte that is
// not UTF-8) take one row each, readable, in the tree and in the file list.
TEST_F(MainWindow, NamesThatAreNoPlainTextTakeOneReadableRow) {
  const QByteArray folder = QFile::encodeName(phone + QStringLiteral("/Internal storage/Odd\nFolder"));
  ASSERT_TRUE(QDir().mkpath(QFile::decodeName(folder)));
  for (const QByteArray &name : {QByteArray("caf\xe9.txt"), QByteArray("two\nlines.txt")}) {
    const int fd = ::open((folder + '/' + name).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  TMainForm &f = OpenWithDevice();
  f.tvObjects->expandAll();
  QTreeWidgetItem *node = Node(QStringLiteral("Internal storage/Odd\\nFolder"));
  ASSERT_NE(node, nullptr);
  ClickNode(f.tvObjects, node);
  EXPECT_EQ(FileNames(f.lvFiles), (QStringList{QStringLiteral("caf\\xE9.txt"), QStringLiteral("two\\nlines.txt")}));
}

TEST_F(MainWindow, TheFileListSortsByNameDateAndSizeAsTheHeaderIsClicked) {
  TMainForm &f = OpenWithDevice();
  f.tvObjects->expandAll();
  ClickNode(f.tvObjects, Node(QStringLiteral("Internal storage/DCIM/Camera")));
  QHeaderView *h = f.lvFiles->header();
  const auto click = [&](int Column) {
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(Column) + 5, 5));
  };
  click(0);
  EXPECT_EQ(FileNames(f.lvFiles), (QStringList{"clip.mp4", "IMG_0001.JPG", "IMG_0002.JPG"}));
  click(0);
  EXPECT_EQ(FileNames(f.lvFiles), (QStringList{"IMG_0002.JPG", "IMG_0001.JPG", "clip.mp4"}));
  click(1);  // the oldest first
  EXPECT_EQ(FileNames(f.lvFiles), (QStringList{"clip.mp4", "IMG_0001.JPG", "IMG_0002.JPG"}));
  click(2);  // the largest first
  EXPECT_EQ(FileNames(f.lvFiles), (QStringList{"clip.mp4", "IMG_0001.JPG", "IMG_0002.JPG"}));
  click(2);
  EXPECT_EQ(FileNames(f.lvFiles), (QStringList{"IMG_0002.JPG", "IMG_0001.JPG", "clip.mp4"}));
  EXPECT_FALSE(f.lvFiles->headerItem()->icon(2).isNull());
  EXPECT_TRUE(f.lvFiles->headerItem()->icon(0).isNull());
}

// A desktop style that puts wide margins around the texts of item views.
class TWideItemMargins : public QProxyStyle {
 public:
  TWideItemMargins() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
  int pixelMetric(PixelMetric Metric, const QStyleOption *Option, const QWidget *Widget) const override {
    return Metric == PM_FocusFrameHMargin ? WideMargin : QProxyStyle::pixelMetric(Metric, Option, Widget);
  }
  static constexpr int WideMargin = 12;
};

// Every date and size of the file list is shown whole, within the margins
// the style puts around it, whatever the locale makes of the texts.
TEST_F(MainWindow, DatesAndSizesOfTheFileListAreShownWhole) {
  QLocale::setDefault(QLocale::c());  // long dates: "1 Jun 2025 14:00:00"
  TMainForm &f = OpenWithDevice();
  auto *style = new TWideItemMargins;
  style->setParent(&f);  // outlives the list, which goes first
  f.lvFiles->setStyle(style);
  f.tvObjects->expandAll();
  ClickNode(f.tvObjects, Node(QStringLiteral("Internal storage/DCIM/Camera")));
  ASSERT_EQ(f.lvFiles->topLevelItemCount(), 3);
  QHeaderView *h = f.lvFiles->header();
  for (const int column : {1, 2}) {
    EXPECT_LE(h->sectionViewportPosition(column) + h->sectionSize(column), f.lvFiles->viewport()->width()) << column;
    for (int row = 0; row < f.lvFiles->topLevelItemCount(); ++row) {
      QStyleOptionViewItem option;
      option.initFrom(f.lvFiles);
      option.widget = f.lvFiles;  // the list's own style measures
      const QModelIndex index = f.lvFiles->model()->index(row, column);
      EXPECT_GE(h->sectionSize(column), f.lvFiles->itemDelegate()->sizeHint(option, index).width())
          << f.lvFiles->topLevelItem(row)->text(column).toStdString();
    }
  }
}

TEST_F(MainWindow, CompressionTimeSlotAndResetBehaveAsShown) {
  TMainForm &f = OpenWithDevice();
  EXPECT_FALSE(f.cbZipComp->isVisible());
  QTest::mouseClick(f.cbComp, Qt::LeftButton);
  EXPECT_TRUE(f.cbZipComp->isVisible());
  EXPECT_TRUE(f.NoCompList->isVisible());
  EXPECT_GT(f.NoCompList->count(), 30);
  QTest::mouseClick(f.cbZipComp, Qt::LeftButton);
  QTest::mouseClick(f.cbComp, Qt::LeftButton);
  EXPECT_FALSE(f.cbZipComp->isVisible());
  QTest::mouseClick(f.cbComp, Qt::LeftButton);
  EXPECT_FALSE(f.cbZipComp->isChecked());  // shown again unticked

  // "Today from" makes the "from" picker a time picker; "Time period" a date
  // picker again, with "to" below it.
  f.cbTimeSlot->setFocus();
  f.cbTimeSlot->setCurrentIndex(tmToday);
  Q_EMIT f.cbTimeSlot->activated(tmToday);
  EXPECT_EQ(f.FromDate->displayFormat(), QStringLiteral("HH:mm"));
  EXPECT_TRUE(f.FromDate->isVisible());
  EXPECT_FALSE(f.ToDate->isVisible());
  f.cbTimeSlot->setCurrentIndex(tmSpan);
  Q_EMIT f.cbTimeSlot->activated(tmSpan);
  EXPECT_NE(f.FromDate->displayFormat(), QStringLiteral("HH:mm"));
  ASSERT_TRUE(f.ToDate->isVisible());
  EXPECT_GT(f.ToDate->y(), f.FromDate->y());
  f.ToDate->setDate(QDate(2026, 3, 1));
  f.FromDate->setDate(QDate(2026, 3, 5));  // after "to": "to" moves to the day after
  EXPECT_EQ(f.ToDate->date(), QDate(2026, 3, 6));
  f.ToDate->setDate(QDate(2026, 2, 1));  // before "from": "from" moves to it
  EXPECT_EQ(f.FromDate->date(), QDate(2026, 2, 1));
  f.cbTimeSlot->setCurrentIndex(tmLastDays);
  Q_EMIT f.cbTimeSlot->activated(tmLastDays);
  EXPECT_TRUE(f.reDays->isVisible());

  // Reset keeps the types, the destination and the archive bit.
  f.edDestDir->setEditText(QStringLiteral("/media/x"));
  QTest::mouseClick(f.cbArchive, Qt::LeftButton);
  QueueMessageAnswer(mrYes);
  f.bbReset->click();
  EXPECT_FALSE(f.cbComp->isChecked());
  EXPECT_EQ(f.cbTimeSlot->currentIndex(), int(tmAll));
  EXPECT_EQ(f.edDestDir->currentText(), QStringLiteral("/media/x"));
  EXPECT_TRUE(f.cbArchive->isChecked());
  EXPECT_GT(f.NoCompList->count(), 30);
}

TEST_F(MainWindow, TickedFoldersAndOptionsAreSavedAsATaskAndSavingFollowsTheEdits) {
  TMainForm &f = OpenWithDevice();
  f.tvObjects->expandAll();
  ClickNode(f.tvObjects, Node(QStringLiteral("SD card/Music")));
  ClickNode(f.tvObjects, Node(QStringLiteral("Internal storage/DCIM")), Qt::ControlModifier);
  QTest::mouseClick(f.cbComp, Qt::LeftButton);
  f.OverwriteButtons->button(owNone)->click();
  f.edDestDir->setFocus();
  f.edDestDir->lineEdit()->selectAll();
  QTest::keyClicks(f.edDestDir, dest + QStringLiteral("/%device%"));
  const QString file = f.TaskFolder + QStringLiteral("Evening");
  f.ChooseSaveFile = [&](const QString &Dir, const QString &, const QString &) {
    EXPECT_EQ(Dir, f.TaskFolder);
    return file;
  };
  EXPECT_FALSE(f.bbShortcut->isEnabled());
  f.bbSaveAs->click();
  EXPECT_EQ(f.TaskName, file + QStringLiteral(".dbj"));
  EXPECT_TRUE(f.windowTitle().contains(QStringLiteral("Evening")));
  EXPECT_TRUE(f.bbShortcut->isEnabled());
  EXPECT_FALSE(f.bbSave->isEnabled());

  TDeviceTask t;
  ReadDeviceTask(f.TaskName, t, Clock::Today());
  EXPECT_EQ(t.DeviceName, QStringLiteral("My Phone"));
  EXPECT_EQ(t.Dirs, (QStringList{"SD card\\Music", "Internal storage\\DCIM"}));
  EXPECT_EQ(t.Options.DestDir, dest + QStringLiteral("/%device%"));
  EXPECT_TRUE(t.Options.Compress);
  EXPECT_EQ(t.Options.Overwrite, owNone);

  // An edit makes the task savable again; the question on leaving offers it.
  QTest::mouseClick(f.cbArchive, Qt::LeftButton);
  EXPECT_TRUE(f.bbSave->isEnabled());
  QueueMessageAnswer(mrCancel);
  EXPECT_FALSE(f.close());
  EXPECT_TRUE(f.isVisible());
  QueueMessageAnswer(mrYes);
  EXPECT_TRUE(f.close());
  ReadDeviceTask(f.TaskName, t, Clock::Today());
  EXPECT_TRUE(t.Options.ArchiveBit);
  EXPECT_TRUE(Messages().contains(QStringLiteral("Save changed task to \"Evening.dbj\"?")));
}

TEST_F(MainWindow, TheGoldenTaskOpensWithItsFoldersAndOptions) {
  TMainForm &f = Open();
  f.ChooseOpenFile = [](const QString &, const QString &, const QString &) { return GoldenTask; };
  f.bbOpen->click();
  EXPECT_EQ(f.TaskName, GoldenTask);
  EXPECT_EQ(f.lbDevices->currentRow(), 0);
  EXPECT_EQ(Selected(), (QStringList{"Camera", "Documents", "Music"}));
  EXPECT_EQ(FileNames(f.lvFiles).size(), 3);  // the first folder's files
  EXPECT_EQ(f.edDestDir->currentText(), QStringLiteral("/media/backup/%device%/%date%"));
  EXPECT_TRUE(f.cbComp->isChecked());
  EXPECT_TRUE(f.cbZipComp->isChecked());
  EXPECT_TRUE(f.cbArchive->isChecked());
  EXPECT_EQ(f.OverwriteButtons->checkedId(), int(owAll));
  EXPECT_EQ(f.NoCompList->count(), 3);
  EXPECT_EQ(f.edFilterMask->text(), QStringLiteral("all except *.tmp|thumbs.db"));
  EXPECT_EQ(f.cbTimeSlot->currentIndex(), int(tmSpan));
  EXPECT_EQ(f.FromDate->date(), QDate(2026, 1, 15));
  EXPECT_EQ(f.ToDate->date(), QDate(2026, 2, 28));
  EXPECT_FALSE(f.bbSave->isEnabled());
  EXPECT_TRUE(f.bbShortcut->isEnabled());
}

// Cancel in the filter dialog changes nothing, the task's state included;
// OK after the chosen mode was clicked again keeps the filter.
TEST_F(MainWindow, TheFilterDialogsCancelLeavesTheTaskAsItWasAndOkKeepsTheChosenMode) {
  TMainForm &f = Open();
  ASSERT_TRUE(f.LoadDeviceTask(GoldenTask));
  const QString shown = QStringLiteral("all except *.tmp|thumbs.db");
  ASSERT_EQ(f.edFilterMask->text(), shown);
  ASSERT_FALSE(f.bbSave->isEnabled());
  {
    TDialogDriver<TFilterDialog> drive([](TFilterDialog &d) {
      QTest::mouseClick(d.IncMaskBtn, Qt::LeftButton);
      QTest::mouseClick(d.CancelBtn, Qt::LeftButton);
    });
    QTest::mouseClick(f.FilterBtn, Qt::LeftButton);
    EXPECT_TRUE(drive.Ran());
  }
  EXPECT_EQ(f.edFilterMask->text(), shown);
  EXPECT_FALSE(f.bbSave->isEnabled());
  EXPECT_EQ(f.EditStatus(), pocketsafe::esSaved);
  {
    TDialogDriver<TFilterDialog> drive([](TFilterDialog &d) {
      QTest::mouseClick(d.ExcMaskBtn, Qt::LeftButton);
      QTest::mouseClick(d.OKBtn, Qt::LeftButton);
    });
    QTest::mouseClick(f.FilterBtn, Qt::LeftButton);
    EXPECT_TRUE(drive.Ran());
  }
  EXPECT_EQ(f.edFilterMask->text(), shown);
  EXPECT_EQ(f.OptionsFromControls().Filter.Mode(), fmExclude);
  EXPECT_TRUE(f.bbSave->isEnabled());
}

// A device folder tells nothing of its power and gets no power line; a
// device on battery shows its level.
TEST_F(MainWindow, OnlyADeviceThatTellsItsPowerShowsAPowerLine) {
  auto fake = std::make_shared<TFakeDeviceState>();
  std::vector<std::unique_ptr<TDeviceBackend>> b;
  b.push_back(std::make_unique<TFolderDeviceBackend>(iniName));
  b.push_back(std::make_unique<TFakeBackend>(fake));
  form = std::make_unique<TMainForm>(
      QStringList(), std::make_unique<TDeviceSession>(std::make_unique<TPortableDeviceManager>(std::move(b))));
  TMainForm &f = *form;
  f.show();
  f.tmStart->stop();
  f.StartTimerFired();
  ASSERT_EQ(f.lbDevices->count(), 2);
  f.lbDevices->setCurrentRow(0);
  EXPECT_EQ(f.gbDevice->title(), QStringLiteral("My Phone"));
  EXPECT_FALSE(f.laPower->isVisible());
  EXPECT_FALSE(f.laPowerCaption->isVisible());
  EXPECT_FALSE(f.imgBattery->isVisible());
  f.lbDevices->setCurrentRow(1);
  EXPECT_EQ(f.gbDevice->title(), QStringLiteral("Fake Phone"));
  EXPECT_TRUE(f.laPower->isVisible());
  EXPECT_TRUE(f.laPowerCaption->isVisible());
  EXPECT_EQ(f.laPower->text(), QStringLiteral("Battery (0%)"));
  EXPECT_TRUE(f.imgBattery->isVisible());
}

// A device's description (a device folder's path) too long for its box is
// shortened in the middle, keeping where it starts and where it ends, with
// the whole text as its tool tip; where it fits, it is shown whole.
TEST_F(MainWindow, TheDescriptionIsShownWholeOrShortenedInTheMiddle) {
  const QString deep = newTempDir(QStringLiteral("long")) + QStringLiteral("/a folder with a rather long name/") +
                       QString(60, u'x') + QStringLiteral("/the phone at its end");
  QDir().mkpath(deep + QStringLiteral("/Card"));
  {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(iniName, true);
    ini.WriteString(QStringLiteral("Devices"), QStringLiteral("Long"), deep);
    ini.UpdateFile();
  }
  TMainForm &f = OpenWithDevice();
  ASSERT_EQ(f.gbDevice->title(), QStringLiteral("Long"));
  TElidedLabel *desc = f.laDesc;
  EXPECT_EQ(desc->FullText(), deep);
  EXPECT_EQ(desc->toolTip(), deep);
  const QString shown = desc->text();
  ASSERT_NE(shown, deep);
  const int cut = shown.indexOf(QChar(0x2026));
  ASSERT_GT(cut, 0) << shown.toStdString();
  EXPECT_TRUE(deep.startsWith(shown.left(cut))) << shown.toStdString();
  EXPECT_TRUE(deep.endsWith(shown.mid(cut + 1))) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith(QStringLiteral("its end"))) << shown.toStdString();
  EXPECT_LE(desc->fontMetrics().horizontalAdvance(shown), desc->contentsRect().width());
  // Room enough: the whole text.
  desc->resize(desc->fontMetrics().horizontalAdvance(deep) + 20, desc->height());
  EXPECT_EQ(desc->text(), deep);
}

// "force" ran the task before the window was made: the window shows that
// run's log and device, with its own settings, and does not load the task.
TEST_F(MainWindow, AfterARunWithForceTheWindowShowsTheRunWithItsOwnSettings) {
  TPocketsafeSettings own;
  own.Load(iniName, Clock::Today());
  own.DestHistory = {QStringLiteral("/media/window")};
  own.Options.Overwrite = owNone;
  own.Save(iniName);
  TDeviceTask t;
  t.DeviceName = QStringLiteral("My Phone");
  t.Options.DestDir = dest;
  t.Options.Compress = true;
  t.Dirs = {QStringLiteral("SD card\\Music")};
  const QString file = newTempDir() + QStringLiteral("/Phone.dbj");
  WriteDeviceTask(file, t);

  std::vector<std::unique_ptr<TDeviceBackend>> b;
  b.push_back(std::make_unique<TFolderDeviceBackend>(iniName));
  auto session = std::make_unique<TDeviceSession>(std::make_unique<TPortableDeviceManager>(std::move(b)));
  form = std::make_unique<TMainForm>(QStringList{file, QStringLiteral("/f")}, std::move(session));
  TMainForm &f = *form;
  // The run is in view while it runs: the window is up, its controls wait.
  bool shownWhileRunning = false;
  QObject::connect(&f.Session().Run(), &TDeviceBackupRun::Started, &f,
                   [&] { shownWhileRunning = f.isVisible() && !f.lbDevices->isEnabled() && !f.bbSave->isEnabled(); });
  int result = -1;
  f.ForcedRun = [&] { result = RunDeviceTaskFile(f.Session(), file, QString(), nullptr); };
  f.show();
  f.tmStart->stop();
  f.StartTimerFired();
  ASSERT_EQ(result, urDone) << f.Session().LogLines().join(u'\n').toStdString();
  EXPECT_TRUE(shownWhileRunning);
  EXPECT_TRUE(f.lbDevices->isEnabled());
  // The log takes lines in bursts, when the window next gets its turn.
  const auto finished = [&f] {
    return f.meProgress->toPlainText().contains(QStringLiteral("  1 file copied\n==> Backup finished: "));
  };
  EXPECT_TRUE(QTest::qWaitFor(finished, kWaitGuardMs)) << f.meProgress->toPlainText().toStdString();
  EXPECT_EQ(f.lbDevices->currentRow(), 0);
  EXPECT_EQ(f.gbDevice->title(), QStringLiteral("My Phone"));
  EXPECT_EQ(f.tvObjects->topLevelItem(0)->text(0), QStringLiteral("My Phone"));
  EXPECT_TRUE(f.TaskName.isEmpty());
  EXPECT_FALSE(f.windowTitle().contains(QStringLiteral("Phone")));
  EXPECT_EQ(f.edDestDir->currentText(), QStringLiteral("/media/window"));
  EXPECT_FALSE(f.cbComp->isChecked());
  EXPECT_EQ(f.OverwriteButtons->checkedId(), int(owNone));
  EXPECT_EQ(readFile(dest + QStringLiteral("/SD card/Music/song.mp3")), randomBytes(5000, 4));
}

// The device of a task is asked for until it is there or the person gives up.
TEST_F(MainWindow, ATaskWhoseDeviceIsMissingAsksAndNoLeavesTheWindowAsItWas) {
  TMainForm &f = OpenWithDevice();
  TDeviceTask t;
  t.DeviceName = QStringLiteral("Other Phone");
  t.Options.Compress = true;
  const QString file = newTempDir() + QStringLiteral("/Other.dbj");
  WriteDeviceTask(file, t);
  QueueMessageAnswer(mrYes);
  QueueMessageAnswer(mrNo);
  EXPECT_FALSE(f.LoadDeviceTask(file));
  const QStringList asked = Messages();
  EXPECT_EQ(asked.filter(QStringLiteral("Portable device \"Other Phone\" is not ready!")).size(), 2);
  EXPECT_FALSE(f.cbComp->isChecked());
  EXPECT_TRUE(Log().contains(QStringLiteral("Portable device \"Other Phone\" is not connected")));
}

TEST_F(MainWindow, TheDesktopShortcutIsValidAndItsCommandRunsTheTask) {
  if (run(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("command -v desktop-file-validate")}).exitCode != 0)
    GTEST_SKIP() << "desktop-file-validate is missing (scripts/install-deps installs it)";
  // The launcher names the program file: here the built Pocketsafe.
  InitProgramIdentity(QStringLiteral(BV_BIN_DIR "/Pocketsafe"));
  TMainForm &f = Open();
  TDeviceTask t;
  t.DeviceName = QStringLiteral("My Phone");
  t.Options.DestDir = dest;
  t.Dirs = {QStringLiteral("SD card")};
  const QString file = f.TaskFolder + QStringLiteral("Phone.dbj");
  QDir().mkpath(f.TaskFolder);
  WriteDeviceTask(file, t);
  ASSERT_TRUE(f.LoadDeviceTask(file));
  QueueMessageAnswer(mrYes);
  f.bbShortcut->click();
  InitProgramIdentity();
  const QString link = GetDesktopFolder() + QStringLiteral("/Bv-DevBu-Phone.desktop");
  ASSERT_TRUE(QFileInfo::exists(link)) << Messages().join(u'\n').toStdString();
  const RunResult v = run(QStringLiteral("desktop-file-validate"), {link});
  EXPECT_EQ(v.exitCode, 0) << v.out.toStdString() << v.err.toStdString();

  QString target, workDir, description;
  QStringList args;
  ASSERT_EQ(ReadShortcut(link, target, args, workDir, description), true);
  EXPECT_EQ(description, QStringLiteral("Device backup: Phone"));
  EXPECT_EQ(args, (QStringList{file, "/f"}));
  const RunResult r = run(target, args, {}, 120000, workDir);
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_EQ(readFile(dest + QStringLiteral("/SD card/Music/song.mp3")), randomBytes(5000, 4));
}

// Start copies the selected folders; while it runs, what would change the
// device or the choices is off and Start stops the run.
TEST_F(MainWindow, StartRunsTheBackupAndStopsItWhenPressedAgain) {
  TMainForm &f = OpenWithDevice();
  f.edDestDir->setEditText(dest);
  bool offDuringRun = false;
  f.Session().Run().OnCopyStarted = [&] {
    offDuringRun = !f.bbRefresh->isEnabled() && !f.tvObjects->isEnabled() && !f.bbOpen->isEnabled() &&
                   f.bbStart->text() == QStringLiteral("&Stop backup");
  };
  f.bbStart->click();
  EXPECT_TRUE(offDuringRun);
  EXPECT_TRUE(f.bbRefresh->isEnabled());
  EXPECT_EQ(f.bbStart->text(), QStringLiteral("&Start backup"));
  EXPECT_EQ(readFile(dest + QStringLiteral("/SD card/Music/song.mp3")), randomBytes(5000, 4));
  EXPECT_TRUE(Log().contains(QStringLiteral("  4 files copied\n"))) << Log().toStdString();
  EXPECT_EQ(f.edFileCount->text(), QStringLiteral("1 file"));

  f.OverwriteButtons->button(owAll)->click();
  f.Session().Run().OnCopyStarted = [&] { f.bbStart->click(); };
  f.bbStart->click();
  EXPECT_TRUE(Log().contains(QStringLiteral("*** Terminated by user"))) << Log().toStdString();
}

TEST_F(MainWindow, EveryTabStopHasANameAndMnemonicsDoNotClash) {
  TMainForm &f = OpenWithDevice();
  QTest::mouseClick(f.cbComp, Qt::LeftButton);
  f.cbTimeSlot->setCurrentIndex(tmSpan);
  Q_EMIT f.cbTimeSlot->activated(tmSpan);
  const TFocusChain chain = FocusChain(&f);
  EXPECT_TRUE(chain.Unnamed().isEmpty()) << chain.Describe().toStdString();
  EXPECT_TRUE(chain.DuplicateMnemonics().isEmpty()) << chain.DuplicateMnemonics().join(u',').toStdString();
  const QList<QWidget *> w = chain.Widgets();
  EXPECT_LT(w.indexOf(f.lbDevices), w.indexOf(f.tvObjects));
  EXPECT_LT(w.indexOf(f.tvObjects), w.indexOf(f.edDestDir));
  EXPECT_LT(w.indexOf(f.cbComp), w.indexOf(f.FilterBtn));
  EXPECT_LT(w.indexOf(f.bbStart), w.indexOf(f.bbQuit));
}

}  // namespace
