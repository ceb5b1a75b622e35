// The folder chooser as a user meets it (typing a path, Up, new folder,
// delete permanently and to the trash, Enter and Esc, the history and the
// settings section). The tree delete it uses has its own tests
// (files/DeleteTree_test.cpp).
#include "DialogDriver.h"
#include "FocusChain.h"
#include "IniFileUtils.h"
#include "ui/input/InputString.h"
#include "ui/controls/KxButtons.h"
#include "NumberUtils.h"
#include "ui/forms/SelectDlg.h"
#include "ui/folders/ShellDirDlg.h"
#include "ui/forms/ShowMessageDlg.h"
#include "ui/look/SvgIconList.h"
#include "TestEnv.h"
#include "platform/WinShell.h"
#include "ui/forms/WinUtils.h"
#include "platform/Volumes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <unistd.h>

#include <functional>

using bvtest::newTempDir;
using bvtest::writeFile;

namespace {

// Keeps the message boxes of one test apart from the next. Tests queue their answers beforehand
// and read what was asked from a log, so each test must begin with no answer waiting and an empty
// log; the checks on the log's size count on that.
class ShellDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearMessageAnswers();
    // Called for its side effect: taking the log empties it.
    TakeMessageLog();
  }
  void TearDown() override {
    ClearMessageAnswers();
    // The new-folder test switches this mode off. Putting it back here rather than in the test
    // also covers a test that an ASSERT ends early.
    SetHeadlessMessages(hmAuto);
  }
};

// Makes each folder of subs below base, parents included; an empty entry makes base itself. A
// failed ASSERT leaves this helper but not the calling test, which goes on without the remaining
// folders.
void mkdirs(const QString &base, const QStringList &subs) {
  for (const QString &s : subs) ASSERT_TRUE(QDir().mkpath(base + QLatin1Char('/') + s)) << s.toStdString();
}

// Replaces the path by key strokes instead of setText, so the dialog reacts to every intermediate
// text as it does for a user. The focus stays in the edit field, where a following pressEnter then
// sends its key.
void typePath(TShellDirDialog &d, const QString &path) {
  QLineEdit *e = d.cbxSelectedDir->lineEdit();
  e->setFocus();
  // Without emptying the field first, the keys would go into the old path at the cursor.
  e->selectAll();
  QTest::keyClick(e, Qt::Key_Delete);
  QTest::keyClicks(e, path);
}

// Sends Enter to the widget that has the focus, so that the key takes the user's way through the
// dialog; the dialog itself gets it when nothing is focused.
void pressEnter(QDialog &d) {
  QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : &d;
  QTest::keyClick(target, Qt::Key_Return);
}

// ---- the dialog -----------------------------------------------------------------

TEST_F(ShellDirTest, TypedPathIsChosenWithEnterAndComesBackWithADelimiter) {
  const QString t = newTempDir(QStringLiteral("type"));
  mkdirs(t, {QStringLiteral("Alpha/Beta")});
  TShellDirDialog d;
  QString dir = t;
  // Both flags start with the value that fails the checks below, so steps that never ran cannot
  // pass for a success.
  bool okEnabledForMissing = true;
  bool stayedOpen = false;
  // The steps are handed over before Execute because Execute returns only when the dialog has
  // closed; they run while it is open and have to end it themselves.
  WhenShown(&d, [&]() {
    // "Bet" is the beginning of the existing "Beta" but no folder itself, so a mere prefix match
    // must not enable OK.
    typePath(d, t + QStringLiteral("/Alpha/Bet"));
    okEnabledForMissing = d.OKBtn->isEnabled();
    pressEnter(d);  // OK is disabled: Enter must not end the dialog
    stayedOpen = d.isVisible();
    typePath(d, t + QStringLiteral("/Alpha/Beta"));
    EXPECT_TRUE(d.OKBtn->isEnabled());
    EXPECT_EQ(d.SelectedPath(), t + QStringLiteral("/Alpha/Beta"));
    EXPECT_FALSE(d.laVolHint->text().isEmpty());
    pressEnter(d);
  });
  ASSERT_TRUE(d.Execute(QStringLiteral("Pick"), false, false, true, QString(), dir));
  EXPECT_FALSE(okEnabledForMissing);
  EXPECT_TRUE(stayedOpen);
  // The result carries a trailing slash, while SelectedPath() above gives the same folder without
  // one.
  EXPECT_EQ(dir, t + QStringLiteral("/Alpha/Beta/"));
  EXPECT_EQ(d.windowTitle(), QStringLiteral("Pick"));
}

// A typed folder is the one chosen, also when the history holds a longer folder
// that begins with it: nothing of the history is put in place of what was typed
// (the drop-down list still offers it).
TEST_F(ShellDirTest, TypedFolderIsNotCompletedFromTheHistory) {
  const QString t = newTempDir(QStringLiteral("complete"));
  const QString me = t + QStringLiteral("/home/me");
  // The history entry begins with the whole of the path typed below, which is the case where an
  // inline completion would append the rest.
  const QString profile = me + QStringLiteral("/.thunderbird/x1y2.default-release");
  mkdirs(t, {QStringLiteral("home/me/.thunderbird/x1y2.default-release")});
  TShellDirDialog d;
  d.DirList = QStringList{profile};
  QString dir = t;
  QString shown;
  int offered = 0;
  WhenShown(&d, [&]() {
    typePath(d, me);
    shown = d.cbxSelectedDir->currentText();
    offered = d.cbxSelectedDir->count();
    pressEnter(d);
  });
  ASSERT_TRUE(d.Execute(QStringLiteral("Restore to"), true, false, true, QString(), dir));
  EXPECT_EQ(shown, me);
  // The list holds just the one history entry while the dialog is open; the typed folder joins the
  // history when it is chosen.
  EXPECT_EQ(offered, 1);
  EXPECT_EQ(dir, me + QLatin1Char('/'));
  // The new choice goes in front of the older entry, and both are stored without a trailing slash.
  EXPECT_EQ(d.DirList, (QStringList{me, profile}));
}

// A folder deep down is in sight when the dialog opens, also after the tree has
// read the folders above it in the background.
TEST_F(ShellDirTest, StartFolderIsInSight) {
  const QString t = newTempDir(QStringLiteral("sight"));
  QStringList many;
  // Names run from f00 to f59. The two digits make the order by name the same as by number, so f59
  // is the last of sixty rows and far below the top of the tree.
  for (int i = 0; i < 60; ++i) many << QStringLiteral("f%1").arg(i, 2, 10, QLatin1Char('0'));
  mkdirs(t, many);
  mkdirs(t, {QStringLiteral("f59/inner")});
  TShellDirDialog d;
  QString dir = t + QStringLiteral("/f59/inner");
  bool inSight = false;
  WhenShown(&d, [&]() {
    // Polled, since rows that arrive later can push the selected one out of view again until the
    // tree scrolls back to it.
    inSight = QTest::qWaitFor(
        [&]() {
          // visualRect is in the viewport's coordinates and is invalid for a row that is not laid
          // out, for example below a collapsed folder. The row must lie in the viewport entirely,
          // not just touch it.
          const QRect r = d.ShellTreeView->visualRect(d.ShellTreeView->currentIndex());
          return r.isValid() && d.ShellTreeView->viewport()->rect().contains(r);
        },
        bvtest::kWaitGuardMs);
    d.done(mrCancel);
  });
  d.Execute(QString(), false, false, true, QString(), dir);
  EXPECT_TRUE(inSight);
  EXPECT_EQ(d.SelectedPath(), t + QStringLiteral("/f59/inner"));
}

// With the focus in the tree, Enter must end the dialog with the selected folder instead of being
// used up by the tree. The history gets the path without the slash that the returned folder has.
TEST_F(ShellDirTest, EnterOnTheTreeChoosesTheSelectedFolder) {
  const QString t = newTempDir(QStringLiteral("enter"));
  mkdirs(t, {QStringLiteral("Alpha/Beta")});
  TShellDirDialog d;
  QString dir = t + QStringLiteral("/Alpha");
  WhenShown(&d, [&]() {
    d.ShellTreeView->setFocus();
    QTest::keyClick(d.ShellTreeView, Qt::Key_Return);
  });
  ASSERT_TRUE(d.Execute(QStringLiteral("Pick"), false, false, true, QString(), dir));
  EXPECT_EQ(dir, t + QStringLiteral("/Alpha/"));
  EXPECT_EQ(d.DirList, QStringList{t + QStringLiteral("/Alpha")});
}

TEST_F(ShellDirTest, EscapeCancelsAndLeavesTheFolder) {
  const QString t = newTempDir(QStringLiteral("esc"));
  mkdirs(t, {QStringLiteral("x")});
  TShellDirDialog d;
  QString dir = t + QStringLiteral("/x");
  WhenShown(&d, [&]() {
    EXPECT_EQ(d.cbxSelectedDir->currentText(), t + QStringLiteral("/x"));
    // A valid other folder is typed before Esc, so the checks show that a pending change is
    // dropped: the caller's path stays as it was, without an added slash, and the history stays
    // empty.
    typePath(d, t);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  });
  EXPECT_FALSE(d.Execute(QString(), false, false, true, QString(), dir));
  EXPECT_EQ(dir, t + QStringLiteral("/x"));
  EXPECT_TRUE(d.DirList.isEmpty());
}

TEST_F(ShellDirTest, MissingStartFolderOpensDocuments) {
  const QString docs = GetDocumentsFolder();
  // The documents folder has to exist, as it is what the dialog falls back to here.
  ASSERT_TRUE(QDir().mkpath(docs));
  TShellDirDialog d;
  // The temporary folder above "not/there" does exist. The expected result is still the documents
  // folder, not the nearest existing parent.
  QString dir = newTempDir(QStringLiteral("gone")) + QStringLiteral("/not/there");
  d.NavigateTo(dir);
  // Although the documents folder has a quick root of its own, the fallback selects it within the
  // whole file system.
  EXPECT_EQ(d.Root(), rfMyComputer);
  EXPECT_EQ(d.SelectedPath(), QDir::cleanPath(docs));
  EXPECT_EQ(d.cbxSelectedDir->currentText(), QDir::cleanPath(docs));
}

// A start folder on a network mount opens under "Network", whose root holds
// the mounts; one on a local disk under "Computer".
TEST_F(ShellDirTest, StartFolderOnANetworkMountOpensUnderNetwork) {
  const QString t = newTempDir(QStringLiteral("net"));
  mkdirs(t, {QStringLiteral("net/nas/projects"), QStringLiteral("net/cloud"), QStringLiteral("local/x"),
             QStringLiteral("sys/proc/self")});
  // A mount table in the format of /proc/self/mountinfo: the fifth field is the mount point and
  // the type follows the hyphen. The root is a local ext4 volume; net/nas (nfs4) and net/cloud
  // (fuse.sshfs) are network mounts. All of them are plain folders below t, so nothing is really
  // mounted.
  writeFile(t + QStringLiteral("/sys/proc/self/mountinfo"),
            QStringLiteral("21 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
                           "40 21 0:50 / %1/net/nas rw,relatime - nfs4 srv:/export rw\n"
                           "41 21 0:51 / %1/net/cloud rw - fuse.sshfs user@host: rw\n")
                .arg(t)
                .toUtf8());
  SetVolumeSystemRoot(t + QStringLiteral("/sys"));
  // Undoes the replaced system root on every way out of the test, a failed ASSERT included; later
  // tests would otherwise read this mount table.
  struct Reset {
    ~Reset() { SetVolumeSystemRoot(QString()); }
  } reset;
  // The two mounts are net/nas and net/cloud, and the folder that holds both is net.
  EXPECT_EQ(NetworkRootFolder(), t + QStringLiteral("/net"));

  TShellDirDialog d;
  d.NavigateTo(t + QStringLiteral("/net/nas/projects"));
  EXPECT_EQ(d.Root(), rfNetwork);
  EXPECT_TRUE(d.spbNetwork->Down());
  EXPECT_FALSE(d.spbComputer->Down());
  EXPECT_EQ(d.SelectedPath(), t + QStringLiteral("/net/nas/projects"));
  // The tree starts at the folder holding the mounts, not at the mount that contains the start
  // folder, so the neighbouring mounts can be reached too.
  EXPECT_EQ(d.ShellTreeView->rootIndex(), d.DirModel->index(t + QStringLiteral("/net")));

  // This folder lies below neither network mount, so the local ext4 entry for "/" applies, and the
  // dialog has to leave the network root again.
  d.NavigateTo(t + QStringLiteral("/local/x"));
  EXPECT_EQ(d.Root(), rfMyComputer);
  EXPECT_TRUE(d.spbComputer->Down());
  EXPECT_FALSE(d.spbNetwork->Down());
  EXPECT_EQ(d.SelectedPath(), t + QStringLiteral("/local/x"));
}

// The free space line against the system's own figures (python's statvfs).
TEST_F(ShellDirTest, FreeSpaceLineNamesTheVolumesFreeAndTotalBytes) {
  const QString t = newTempDir(QStringLiteral("space"));
  // Total size is the number of blocks times the fragment size. It is compared instead of the free
  // space because other programs can change the free space between two readings.
  const bvtest::RunResult r = bvtest::runPython(
      QStringLiteral("import os,sys\ns=os.statvfs(sys.argv[1])\nprint(s.f_blocks*s.f_frsize)\n"), {t});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  const qint64 total = r.out.trimmed().toLongLong();
  ASSERT_GT(total, 0);
  const QString text = FreeSpaceText(t);
  // Just the end of the text is compared; the free figure in front of " free of " is left open.
  EXPECT_TRUE(text.endsWith(QStringLiteral(" free of ") + FormatByteSize(false, false, QChar(), total)))
      << text.toStdString();
  // For a missing folder two answers are accepted: no text, or the figures of the volume it would
  // be on.
  EXPECT_TRUE(FreeSpaceText(t + QStringLiteral("/missing/deeper")).isEmpty() ||
              FreeSpaceText(t + QStringLiteral("/missing/deeper")) == text);
  EXPECT_TRUE(FreeSpaceText(QString()).isEmpty());

  TShellDirDialog d;
  d.NavigateTo(t);
  EXPECT_EQ(d.laVolHint->text(), FreeSpaceText(t));
}

TEST_F(ShellDirTest, HiddenFoldersOnlyWhenAsked) {
  const QString t = newTempDir(QStringLiteral("hidden"));
  mkdirs(t, {QStringLiteral(".secret"), QStringLiteral("plain")});
  // Going back to false after true shows that the setting does not stick: the dialog is new in
  // each pass, so it would have to be kept outside of it.
  for (const bool hidden : {false, true, false}) {
    TShellDirDialog d;
    QString dir = t;
    QStringList names;
    WhenShown(&d, [&]() {
      const QModelIndex root = d.DirModel->index(t);
      // Expanding the folder makes the model read its entries; rowCount stays 0 until they have
      // arrived.
      d.ShellTreeView->expand(root);
      // The folder's entries come from the model's reader in one batch: once
      // the rows that must show are there, a hidden one would be there too.
      EXPECT_TRUE(QTest::qWaitFor([&]() { return d.DirModel->rowCount(root) >= (hidden ? 2 : 1); },
                                  bvtest::kWaitGuardMs));
      // Delivers events that are already queued, so that a pending change to the rows is in before
      // the names are collected.
      QCoreApplication::sendPostedEvents();
      for (int i = 0; i < d.DirModel->rowCount(root); ++i) names << d.DirModel->fileName(d.DirModel->index(i, 0, root));
      d.done(mrCancel);
    });
    d.Execute(QString(), hidden, false, true, QString(), dir);
    // Sorted so that the comparison does not depend on the order of the model's rows.
    names.sort();
    EXPECT_EQ(d.cbxSelectedDir->currentText(), t);
    const QStringList expected =
        hidden ? QStringList{QStringLiteral(".secret"), QStringLiteral("plain")} : QStringList{QStringLiteral("plain")};
    EXPECT_EQ(names, expected);
  }
}

// A hidden start folder while hidden folders are not shown is still the
// folder in the path box, and OK chooses it.
TEST_F(ShellDirTest, HiddenStartFolderCanBeChosenByItsPath) {
  const QString t = newTempDir(QStringLiteral("hiddenstart"));
  mkdirs(t, {QStringLiteral(".config/app")});
  TShellDirDialog d;
  QString dir = t + QStringLiteral("/.config");
  // Nothing is typed or selected here: the start folder must be accepted just as the dialog opened
  // with it.
  WhenShown(&d, [&]() {
    EXPECT_EQ(d.cbxSelectedDir->currentText(), t + QStringLiteral("/.config"));
    pressEnter(d);
  });
  ASSERT_TRUE(d.Execute(QString(), false, false, true, QString(), dir));
  EXPECT_EQ(dir, t + QStringLiteral("/.config/"));
}

// The quick roots by their keys; a root that is missing here shows the file system.
TEST_F(ShellDirTest, QuickRootKeys) {
  const QString t = newTempDir(QStringLiteral("keys"));
  mkdirs(t, {QStringLiteral("net/share"), QStringLiteral("sys/proc/self")});
  // Both folders must exist, because a quick root without its folder shows the file system
  // instead.
  ASSERT_TRUE(QDir().mkpath(GetDesktopFolder()));
  ASSERT_TRUE(QDir().mkpath(GetDocumentsFolder()));
  TShellDirDialog d;
  d.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d, bvtest::kWaitGuardMs));
  // Keys go to QApplication::focusWidget(), which is null as long as no window of the program is
  // active. Hence the wait for activation before the first key.
  d.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&d, bvtest::kWaitGuardMs));
  d.ShellTreeView->setFocus();
  // One key press and the state expected after it. An empty rootPath means the top of the file
  // system. Ctrl+W comes twice, once with a network mount in the table and once without, where the
  // Computer root has to take its place.
  struct Case {
    Qt::Key key;
    bool networkMounted;
    TShellRoot root;
    QString rootPath;
  } cases[] = {
      {Qt::Key_T, false, rfDesktop, GetDesktopFolder()},
      {Qt::Key_D, false, rfPersonal, GetDocumentsFolder()},
      {Qt::Key_C, false, rfMyComputer, QString()},
      {Qt::Key_W, true, rfNetwork, t + QStringLiteral("/net")},
      {Qt::Key_W, false, rfMyComputer, QString()},
  };
  for (const Case &c : cases) {
    writeFile(t + QStringLiteral("/sys/proc/self/mountinfo"),
              c.networkMounted ? QStringLiteral("21 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                                "40 21 0:50 / %1/net/share rw - cifs //srv/share rw\n")
                                     .arg(t)
                                     .toUtf8()
                               : QByteArray("21 1 8:1 / / rw - ext4 /dev/sda1 rw\n"));
    // The prepared mount table is in force just for the key press, so each case is decided by its
    // own table and none is left behind for the next.
    SetVolumeSystemRoot(t + QStringLiteral("/sys"));
    QTest::keyClick(QApplication::focusWidget(), c.key, Qt::ControlModifier);
    SetVolumeSystemRoot(QString());
    EXPECT_EQ(d.Root(), c.root) << c.key;
    // The whole file system is shown with an invalid root index, which is what an empty path is
    // turned into here.
    const QModelIndex expected = c.rootPath.isEmpty() ? QModelIndex() : d.DirModel->index(c.rootPath);
    EXPECT_EQ(d.ShellTreeView->rootIndex(), expected) << c.key;
    // Checks all four buttons, so that the one for the new root is down and the one for the
    // previous root has come up. A missing network counts as Computer.
    for (TKxSpeedButton *b : {d.spbDesktop, d.spbMyFiles, d.spbComputer, d.spbNetwork})
      EXPECT_EQ(b->Down(), b == (c.root == rfDesktop    ? d.spbDesktop
                                 : c.root == rfPersonal ? d.spbMyFiles
                                 : c.root == rfNetwork  ? d.spbNetwork
                                                        : d.spbComputer))
          << c.key << " " << b->objectName().toStdString();
  }
}

TEST_F(ShellDirTest, HistoryKeepsFifteenNewestFirstWithoutDuplicatesAndIsStored) {
  const QString t = newTempDir(QStringLiteral("hist"));
  const QString ini = t + QStringLiteral("/prog.ini");
  // History20 lies beyond the fifteen entries kept and must not be loaded, while History0 is taken
  // although its folder was not made here. The section [Other] has to survive the writing.
  writeFile(ini, "[Other]\nKeep=1\n[Directories]\nHistory0=/stale\nHistory20=/beyond\n");
  QStringList made;
  // Seventeen folders, d00 to d16, are more than the fifteen the history keeps.
  for (int i = 0; i < 17; ++i) {
    made << t + QStringLiteral("/d%1").arg(i, 2, 10, QLatin1Char('0'));
    ASSERT_TRUE(QDir().mkpath(made.last()));
  }
  // Two folders that differ only in letter case are two folders.
  mkdirs(t, {QStringLiteral("Case"), QStringLiteral("case")});

  TShellDirDialog d;
  d.LoadFromIni(ini, QStringLiteral("Directories"));
  EXPECT_EQ(d.DirList, QStringList{QStringLiteral("/stale")});
  // Opens the dialog at a folder and accepts it at once. Reusing the same dialog lets the history
  // grow from one choice to the next.
  auto choose = [&](const QString &path) {
    QString dir = path;
    WhenShown(&d, [&]() { d.OKBtn->click(); });
    ASSERT_TRUE(d.Execute(QString(), false, false, true, QString(), dir));
  };
  for (const QString &m : made) choose(m);
  ASSERT_EQ(d.DirList.size(), ShellDirHistoryCount);
  EXPECT_EQ(d.DirList.first(), made.last());
  // One stale entry and seventeen choices make eighteen; the three oldest, /stale, d00 and d01,
  // drop out, which leaves d16 first and d02 last.
  EXPECT_EQ(d.DirList.last(), made.at(2));  // the stale entry and the two oldest dropped
  // Choosing d05 again moves it to the front rather than adding a second copy, so nothing else
  // drops out and the size stays at fifteen.
  choose(made.at(5));
  EXPECT_EQ(d.DirList.first(), made.at(5));
  EXPECT_EQ(d.DirList.count(made.at(5)), 1);
  EXPECT_EQ(d.DirList.size(), ShellDirHistoryCount);
  choose(t + QStringLiteral("/Case"));
  choose(t + QStringLiteral("/case"));
  // The later choice comes first. A comparison that ignored case would have merged the two into
  // one entry.
  EXPECT_EQ(d.DirList.mid(0, 2), (QStringList{t + QStringLiteral("/case"), t + QStringLiteral("/Case")}));
  EXPECT_EQ(d.cbxSelectedDir->count(), ShellDirHistoryCount);

  // The section as another reader sees it.
  const bvtest::RunResult r = bvtest::runPython(QStringLiteral(
      "import configparser,sys\n"
      "c=configparser.ConfigParser(interpolation=None); c.optionxform=str; c.read(sys.argv[1])\n"
      "s=c['Directories']\n"
      "print(c['Other']['Keep'])\n"
      "print(len([k for k in s if k.startswith('History')]))\n"
      "print(s['History0']); print(s['History1'])\n"
      "print(s['Fileview'], int(s['DirWidth'])>0, int(s['FileWidth'])>0, 'Top' in s, 'Left' in s)\n"),
      {ini});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  // Expected in order: the foreign key kept, fifteen History keys (so the old History20 is gone),
  // the two newest folders, then the view settings. mid(0, 5) cuts off the empty piece after the
  // last line break.
  EXPECT_EQ(QString::fromUtf8(r.out).split(QLatin1Char('\n')).mid(0, 5),
            (QStringList{QStringLiteral("1"), QStringLiteral("15"), t + QStringLiteral("/case"),
                         t + QStringLiteral("/Case"), QStringLiteral("0 True True True True")}));

  // A new dialog reads it back in the same order.
  TShellDirDialog again;
  // Nothing was saved explicitly: the choices above wrote the file as the dialog closed.
  again.LoadFromIni(ini, QStringLiteral("Directories"));
  EXPECT_EQ(again.DirList, d.DirList);
}

TEST_F(ShellDirTest, UpClimbsFolderByFolderAndLeavesAQuickRootForTheFileSystem) {
  const QString t = newTempDir(QStringLiteral("up"));
  mkdirs(t, {QStringLiteral("a/b/c")});
  TShellDirDialog d;
  d.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d, bvtest::kWaitGuardMs));
  d.NavigateTo(t + QStringLiteral("/a/b/c"));
  ASSERT_EQ(d.SelectedPath(), t + QStringLiteral("/a/b/c"));
  // The button and Ctrl+U must do the same. From a/b/c the button leads to a/b and the key then to
  // a, with the path box following the tree.
  d.spbUp->Click();
  EXPECT_EQ(d.SelectedPath(), t + QStringLiteral("/a/b"));
  EXPECT_EQ(d.cbxSelectedDir->currentText(), t + QStringLiteral("/a/b"));
  QTest::keyClick(d.ShellTreeView, Qt::Key_U, Qt::ControlModifier);
  EXPECT_EQ(d.SelectedPath(), t + QStringLiteral("/a"));
}

// The desktop folder is a link to a folder elsewhere: from a folder inside it,
// reached by its real path, Up ends at the desktop and never at the real
// folder's parent while the desktop is the root.
TEST_F(ShellDirTest, UpNeverClimbsAboveTheRootThroughALink) {
  const QString t = newTempDir(QStringLiteral("uplink"));
  mkdirs(t, {QStringLiteral("real/desk/sub/deeper")});
  const QString desktop = GetDesktopFolder();
  // A link can't be made where something already exists. rmdir removes an empty folder only, so a
  // desktop with content stops the test at the next line instead of being lost.
  QDir().rmdir(desktop);
  ASSERT_FALSE(QFileInfo::exists(desktop));
  ASSERT_TRUE(QFile::link(t + QStringLiteral("/real/desk"), desktop));
  // Removes the link itself, not the folder it points to, so that later tests can make a plain
  // desktop folder again.
  struct Unlink {
    QString p;
    ~Unlink() { QFile::remove(p); }
  } unlink{desktop};

  TShellDirDialog d;
  d.SetRoot(rfDesktop);
  ASSERT_EQ(d.Root(), rfDesktop);
  // The path given is the real one, not the one through the link, and yet it must be recognised as
  // lying inside the desktop, without a change of root.
  ASSERT_TRUE(d.SelectPath(t + QStringLiteral("/real/desk/sub/deeper")));
  EXPECT_EQ(d.Root(), rfDesktop);
  // The first step goes from deeper to sub and stays below the desktop root. The second goes from
  // sub to desk, which is the desktop itself.
  d.GoUp();
  EXPECT_EQ(d.Root(), rfDesktop);
  // Compared as folders, since the selected path may be spelled through the link or by its real
  // location.
  EXPECT_TRUE(IsSameFolder(d.SelectedPath(), t + QStringLiteral("/real/desk/sub")));
  d.GoUp();
  // Leaving the desktop's top shows the file system with the desktop chosen.
  EXPECT_EQ(d.Root(), rfMyComputer);
  EXPECT_TRUE(d.spbComputer->Down());
  EXPECT_TRUE(IsSameFolder(d.SelectedPath(), desktop));
  EXPECT_NE(QDir::cleanPath(d.SelectedPath()), t + QStringLiteral("/real"));
}

TEST_F(ShellDirTest, NewFolderIsCreatedBelowTheSelectionAndSelected) {
  const QString t = newTempDir(QStringLiteral("new"));
  TShellDirDialog d;
  d.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d, bvtest::kWaitGuardMs));
  d.NavigateTo(t);
  // The name is typed into the suite's one-line input.
  SetHeadlessMessages(hmOff);
  QString title;
  // Set up before the key press because the name query is modal: keyClick does not return until it
  // has been closed.
  QTimer::singleShot(0, &d, [&]() {
    auto *q = qobject_cast<TInputStringDialog *>(QApplication::activeModalWidget());
    // Without the query there is nothing to type into; the failure is noted and the test goes on
    // to its checks.
    if (!q) {
      ADD_FAILURE() << "no input query";
      return;
    }
    title = q->windowTitle();
    // Neither of the two levels exists yet, so the input has to create nested folders, and the
    // innermost one is selected afterwards.
    QTest::keyClicks(q->TextFeld, QStringLiteral("made/inner"));
    QTest::keyClick(q->TextFeld, Qt::Key_Return);
  });
  QTest::keyClick(d.ShellTreeView, Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(title, t);
  EXPECT_TRUE(QFileInfo(t + QStringLiteral("/made/inner")).isDir());
  EXPECT_EQ(d.SelectedPath(), t + QStringLiteral("/made/inner"));
  EXPECT_EQ(d.cbxSelectedDir->currentText(), t + QStringLiteral("/made/inner"));

  // A name the system refuses: the error, nothing selected elsewhere.
  TakeMessageLog();
  QTimer::singleShot(0, &d, [&]() {
    auto *q = qobject_cast<TInputStringDialog *>(QApplication::activeModalWidget());
    if (!q) return;
    // 300 characters are more than the 255 bytes that common Linux file systems allow for one
    // name, so creating the folder fails whatever the user's rights.
    q->TextFeld->setText(QString(300, QLatin1Char('n')));
    QueueMessageAnswer(mrOk);  // for the error that follows
    q->OKBtn->click();
  });
  d.NewFolder();
  const QList<TMessageRequest> log = TakeMessageLog();
  // The log was emptied beforehand, so the one entry is the error; the name query itself does not
  // appear in it.
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log[0].Message.startsWith(QStringLiteral("Could not create directory:"))) << log[0].Message.toStdString();
  EXPECT_EQ(d.SelectedPath(), t + QStringLiteral("/made/inner"));
}

// A right click selects the folder under the mouse and opens the menu.
TEST_F(ShellDirTest, RightClickSelectsTheFolderAndOffersTheMenu) {
  const QString t = newTempDir(QStringLiteral("menu"));
  mkdirs(t, {QStringLiteral("one"), QStringLiteral("two")});
  TShellDirDialog d;
  // The start selection is the other folder, so "two" can become selected by the click alone.
  QString dir = t + QStringLiteral("/one");
  QStringList entries;
  QString selected;
  WhenShown(&d, [&]() {
    d.ShellTreeView->expand(d.DirModel->index(t));
    const QModelIndex two = d.DirModel->index(t + QStringLiteral("/two"));
    (void)QTest::qWaitFor([&]() { return d.ShellTreeView->visualRect(two).isValid(); }, bvtest::kWaitGuardMs);
    const QPoint at = d.ShellTreeView->visualRect(two).center();
    QTest::mouseClick(d.ShellTreeView->viewport(), Qt::RightButton, {}, at);
    // QTest::mouseClick sends a press and a release but no context menu event, which normally
    // comes from the platform. It is therefore sent by hand, at the same spot.
    QContextMenuEvent ev(QContextMenuEvent::Mouse, at, d.ShellTreeView->viewport()->mapToGlobal(at));
    QApplication::sendEvent(d.ShellTreeView->viewport(), &ev);
    (void)QTest::qWaitFor([&]() { return d.PopupMenu->isVisible(); }, bvtest::kWaitGuardMs);
    // Read while the menu is open; a separator has no text and is noted as "-".
    for (QAction *a : d.PopupMenu->actions()) entries << (a->isSeparator() ? QStringLiteral("-") : a->text());
    selected = d.SelectedPath();
    // The menu is a popup above the dialog and is closed first, then the dialog.
    d.PopupMenu->close();
    d.done(mrCancel);
  });
  d.Execute(QString(), false, false, true, QString(), dir);
  // Each item with an underlined letter of its own.
  EXPECT_EQ(entries, (QStringList{QStringLiteral("&Create folder"), QStringLiteral("&Delete folder"),
                                  QStringLiteral("-"), QStringLiteral("&Update"), QStringLiteral("C&ancel")}));
  EXPECT_EQ(selected, t + QStringLiteral("/two"));
}

TEST_F(ShellDirTest, DeletePermanentlyAsksThenDeletesAndReportsTheCounts) {
  const QString t = newTempDir(QStringLiteral("delete"));
  mkdirs(t, {QStringLiteral("victim/sub")});
  writeFile(t + QStringLiteral("/victim/sub/f1"), "1");
  writeFile(t + QStringLiteral("/victim/f2"), "2");
  const QString outside = t + QStringLiteral("/outside");
  // The empty name makes the folder "outside" itself.
  mkdirs(outside, {QString()});
  writeFile(outside + QStringLiteral("/keep"), "k");
  // A link inside the doomed folder leads to a folder beside it. The deletion must remove the link
  // and leave the file behind it alone.
  ASSERT_TRUE(QFile::link(outside, t + QStringLiteral("/victim/link")));
  TShellDirDialog d;
  d.NavigateTo(t + QStringLiteral("/victim"));

  // Cancel first: nothing happens.
  QueueMessageAnswer(-1);
  d.DeleteFolder();
  EXPECT_TRUE(QFileInfo::exists(t + QStringLiteral("/victim/f2")));
  EXPECT_EQ(d.SelectedPath(), t + QStringLiteral("/victim"));

  // Drops the question that was cancelled above, so that the log holds just the second attempt.
  TakeMessageLog();
  QueueMessageAnswer(DeleteDefinitely);
  d.DeleteFolder();
  EXPECT_FALSE(QFileInfo::exists(t + QStringLiteral("/victim")));
  EXPECT_EQ(bvtest::readFile(outside + QStringLiteral("/keep")), "k");
  // With its folder gone, the selection moves to the parent.
  EXPECT_EQ(d.SelectedPath(), t);
  const QList<TMessageRequest> log = TakeMessageLog();
  ASSERT_EQ(log.size(), 2);
  EXPECT_EQ(log[0].Title, QStringLiteral("Delete directory"));
  EXPECT_EQ(log[0].Message, QStringLiteral("Delete \"%1/victim\"").arg(t));
  // Directories are victim and sub; files are f1, f2 and the link, which counts as a file and not
  // as the folder it points to.
  EXPECT_EQ(log[1].Message, QStringLiteral("2 directories with 3 files deleted!"));
}

TEST_F(ShellDirTest, DeleteToTrashMovesTheFolderIntoTheUsersTrash) {
  const QString data = newTempDir(QStringLiteral("xdgdata"));
  // Sends the user's trash to a temporary folder. It has to be set before the deletion and is
  // undone at the end of the test.
  bvtest::ScopedEnv env("XDG_DATA_HOME", data);
  const QString t = newTempDir(QStringLiteral("trash"));
  mkdirs(t, {QStringLiteral("binned/inner")});
  writeFile(t + QStringLiteral("/binned/inner/f"), "content");
  TShellDirDialog d;
  d.NavigateTo(t + QStringLiteral("/binned"));
  TakeMessageLog();
  QueueMessageAnswer(DeleteToTrash);
  d.DeleteFolder();
  EXPECT_FALSE(QFileInfo::exists(t + QStringLiteral("/binned")));
  // The folder is moved with its content and keeps its name below Trash/files; the note beside it
  // in Trash/info has the same name with .trashinfo added and tells where the folder came from.
  EXPECT_EQ(bvtest::readFile(data + QStringLiteral("/Trash/files/binned/inner/f")), "content");
  const QByteArray info = bvtest::readFile(data + QStringLiteral("/Trash/info/binned.trashinfo"));
  EXPECT_TRUE(info.contains("Path=" + QFile::encodeName(t) + "/binned")) << info.constData();
  const QList<TMessageRequest> log = TakeMessageLog();
  // First the question, then the report.
  ASSERT_EQ(log.size(), 2);
  EXPECT_EQ(log[1].Message, QStringLiteral("%1/binned moved to Recycle Bin!").arg(t));
}

// The default folder is only looked at: the process's current folder stays.
TEST_F(ShellDirTest, DefaultFolderButtonSelectsItOrDropsAMissingOneFromTheHistory) {
  const QString t = newTempDir(QStringLiteral("home"));
  mkdirs(t, {QStringLiteral("home"), QStringLiteral("other")});
  const QString cwd = QDir::currentPath();
  TShellDirDialog d;
  QString dir = t + QStringLiteral("/other");
  bool homeVisible = false;
  QString hint;
  WhenShown(&d, [&]() {
    homeVisible = d.spbHome->isVisible();
    hint = d.spbHome->toolTip();
    QTest::keyClick(d.ShellTreeView, Qt::Key_H, Qt::ControlModifier);
    EXPECT_EQ(d.SelectedPath(), t + QStringLiteral("/home"));
    d.OKBtn->click();
  });
  // The default folder is given with a trailing slash, but the hint and the selected path show it
  // without one.
  ASSERT_TRUE(d.Execute(QString(), false, false, true, t + QStringLiteral("/home/"), dir));
  EXPECT_TRUE(homeVisible);
  EXPECT_EQ(hint, QStringLiteral("Default: %1/home").arg(t));
  EXPECT_EQ(dir, t + QStringLiteral("/home/"));
  EXPECT_EQ(QDir::currentPath(), cwd);

  // The default folder vanished: the error, and it leaves the history.
  ASSERT_TRUE(QDir(t + QStringLiteral("/home")).removeRecursively());
  dir = t + QStringLiteral("/other");
  WhenShown(&d, [&]() {
    d.OKBtn->click();
  });
  // This run accepts "other", so the history now holds it in front of "home" from the first run:
  // two entries.
  ASSERT_TRUE(d.Execute(QString(), false, false, true, t + QStringLiteral("/home"), dir));
  ASSERT_EQ(d.DirList.size(), 2);
  TakeMessageLog();
  // The dialog is closed by now but still knows the default folder of its last run.
  d.GoHome();
  const QList<TMessageRequest> log = TakeMessageLog();
  ASSERT_EQ(log.size(), 1);
  EXPECT_EQ(log[0].Message, QStringLiteral("Directory not found:\r\n%1/home!").arg(t));
  // Just the vanished folder leaves the history, and the path box keeps the selection it had.
  EXPECT_EQ(d.DirList, QStringList{t + QStringLiteral("/other")});
  EXPECT_EQ(d.cbxSelectedDir->currentText(), t + QStringLiteral("/other"));
  EXPECT_EQ(QDir::currentPath(), cwd);

  // A new dialog without a default folder must hide the button. homeVisible is still true from the
  // first run, so the steps have to set it to false.
  TShellDirDialog none;
  dir = t;
  WhenShown(&none, [&]() {
    homeVisible = none.spbHome->isVisible();
    none.done(mrCancel);
  });
  none.Execute(QString(), false, false, true, QString(), dir);
  EXPECT_FALSE(homeVisible);
}

// The names the file list shows (after waiting for it to read its folder).
QStringList listed(TShellDirDialog &d) {
  QAbstractItemModel *m = d.ShellListView->model();
  (void)QTest::qWaitFor(
      [&]() {
        const QModelIndex r = d.ShellListView->rootIndex();
        return r.isValid() && m->rowCount(r) > 0;
      },
      bvtest::kWaitGuardMs);
  // Fetched again after the wait, as the list may have moved to another folder in the meantime.
  const QModelIndex root = d.ShellListView->rootIndex();
  QStringList out;
  for (int i = 0; i < m->rowCount(root); ++i) out << m->index(i, 0, root).data().toString();
  out.sort();
  return out;
}

TEST_F(ShellDirTest, FileListShowsTheFolderFilesAndKeyboardReachesEverything) {
  const QString t = newTempDir(QStringLiteral("files"));
  mkdirs(t, {QStringLiteral("sub")});
  writeFile(t + QStringLiteral("/a.txt"), "a");
  writeFile(t + QStringLiteral("/b.zip"), "PK");
  writeFile(t + QStringLiteral("/sub/c.txt"), "c");
  TShellDirDialog d;
  QString dir = t;
  QStringList plain, withFiles, shown;
  QString inSub;
  bool listVisible = true;
  WhenShown(&d, [&]() {
    // Tab order is collected twice, before and after the file list is shown, since the list must
    // join it between the tree and its switch. Controls without a name of their own are reported
    // as a failure.
    const TFocusChain chain = FocusChain(&d);
    plain = chain.PlainNames();
    EXPECT_TRUE(chain.Unnamed().isEmpty()) << chain.Describe().toStdString();
    listVisible = d.ShellListView->isVisible();
    const int narrow = d.width();
    // A check box reacts to its mark and text but not to the blank space after them, so the click
    // goes near the left edge instead of the middle.
    QTest::mouseClick(d.cbxFiles, Qt::LeftButton, {}, QPoint(5, d.cbxFiles->height() / 2));
    EXPECT_TRUE(d.ShellListView->isVisible());
    EXPECT_GT(d.width(), narrow);
    withFiles = FocusChain(&d).PlainNames();
    shown = listed(d);
    // The list follows the tree.
    typePath(d, t + QStringLiteral("/sub"));
    (void)QTest::qWaitFor([&]() { return listed(d) == QStringList{QStringLiteral("c.txt")}; }, bvtest::kWaitGuardMs);
    inSub = listed(d).join(QLatin1Char(','));
    d.done(mrCancel);
  });
  d.Execute(QString(), false, true, true, QString(), dir);
  EXPECT_FALSE(listVisible);
  EXPECT_EQ(plain, (QStringList{QStringLiteral("Folders"), QStringLiteral("Show files"),
                                QStringLiteral("Directory"), QStringLiteral("OK"), QStringLiteral("Cancel")}));
  EXPECT_EQ(withFiles, (QStringList{QStringLiteral("Folders"), QStringLiteral("Files"), QStringLiteral("Show files"),
                                    QStringLiteral("Directory"), QStringLiteral("OK"), QStringLiteral("Cancel")}));
  // The subfolder "sub" is missing on purpose: the list shows files, and folders belong to the
  // tree.
  EXPECT_EQ(shown, (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.zip")}));
  EXPECT_EQ(inSub, QStringLiteral("c.txt"));

  // Without the file view the switch is not offered.
  dir = t;
  WhenShown(&d, [&]() {
    EXPECT_FALSE(d.cbxFiles->isVisible());
    EXPECT_FALSE(d.ShellListView->isVisible());
    d.done(mrCancel);
  });
  d.Execute(QString(), false, false, true, QString(), dir);
}

// "Top" 0 in the settings centres the dialog on the program's window.
TEST_F(ShellDirTest, TopZeroCentresOnTheMainWindow) {
  const QString t = newTempDir(QStringLiteral("centre"));
  const QString ini = t + QStringLiteral("/p.ini");
  // Left has a value of its own here, which must not count as soon as Top is 0.
  writeFile(ini, "[Dirs]\nTop=0\nLeft=333\n");
  QWidget main;
  main.setGeometry(40, 60, 700, 520);
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main, bvtest::kWaitGuardMs));
  SetMainForm(&main);
  // Declared after the main window and so destroyed before it, which clears the registered pointer
  // while the window still exists.
  struct Reset {
    ~Reset() { SetMainForm(nullptr); }
  } reset;
  TShellDirDialog d;
  d.LoadFromIni(ini, QStringLiteral("Dirs"));
  QString dir = t;
  QPoint centre, mainCentre;
  WhenShown(&d, [&]() {
    centre = d.frameGeometry().center();
    mainCentre = main.frameGeometry().center();
    d.done(mrCancel);
  });
  d.Execute(QString(), false, false, true, QString(), dir);
  // A few pixels are allowed, because halving odd widths and heights rounds the centres.
  EXPECT_LE((centre - mainCentre).manhattanLength(), 4) << centre.x() << "," << centre.y();
}

TEST_F(ShellDirTest, ProgramChooserReadsItsSettingsOnceAndWritesThemAtEveryClose) {
  const QString t = newTempDir(QStringLiteral("prog"));
  const QString ini = t + QStringLiteral("/mail.ini");
  writeFile(ini, QStringLiteral("[Directories]\nHistory0=%1\nTop=120\nLeft=140\nFileview=1\n").arg(t).toUtf8());
  SetShellDirIniName(ini, QStringLiteral("Directories"));
  QString dir;
  QString firstText;
  // No context object is given, since the shared dialog is not there yet; SelectDirectory below
  // creates it before the steps run.
  QTimer::singleShot(0, [&]() {
    TShellDirDialog *d = ShellDirDialog();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(d, bvtest::kWaitGuardMs));
    EXPECT_EQ(d->DirList, QStringList{t});
    // Left is the x and Top the y coordinate: Left=140 and Top=120 give (140, 120).
    EXPECT_EQ(d->pos(), QPoint(140, 120));
    EXPECT_TRUE(d->cbxFiles->isChecked());
    d->done(mrCancel);
  });
  EXPECT_FALSE(SelectDirectory(QString(), false, false, QString(), dir));
  // The shared dialog outlives its closing; the second call has to show the same object instead of
  // creating another.
  TShellDirDialog *first = ShellDirDialog();
  QTimer::singleShot(0, [&]() {
    EXPECT_EQ(ShellDirDialog(), first);
    // Moves the dialog away from the loaded position, so the file can show whether a cancelled
    // dialog writes its settings too.
    ShellDirDialog()->ResetPosition();
    ShellDirDialog()->done(mrCancel);
  });
  EXPECT_FALSE(ShowShellDirDialog(QString(), false, false, false, QString(), dir));
  TMemIniFile read(ini);
  // The default of 0 differs from the expected 50, so a key that was not written fails the check.
  EXPECT_EQ(read.ReadInteger(QStringLiteral("Directories"), QStringLiteral("Top"), 0), 50);
  EXPECT_EQ(read.ReadInteger(QStringLiteral("Directories"), QStringLiteral("Left"), 0), 50);
  EXPECT_EQ(read.ReadString(QStringLiteral("Directories"), QStringLiteral("History0"), QString()), t);
  // The shared dialog and its settings name would otherwise stay for the tests that follow in the
  // same process.
  FreeShellDirDialog();
  SetShellDirIniName(QString(), QString());
  EXPECT_EQ(ShellDirDialog(), nullptr);
}

}  // namespace
