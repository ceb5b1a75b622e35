// The window's tools without the window: restore through a restore task for
// the main backup program, moving a profile's data with Thunderbird's profile
// list rewritten, and what scheduled tasks and shortcuts start. The user's
// answers are scripted; every question asked is logged.
#include "mailkeep/MailkeepRun.h"

#include "BorvaneStandIn.h"
#include "files/WinShellFileOps.h"
#include "IniFileUtils.h"
#include "MailkeepFixture.h"
#include "mailkeep/RestoreSource.h"
#include "ScratchMount.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

#include <sys/stat.h>

using bvtest::BorvaneStandIn;

namespace {

class MailkeepToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tb = mkfix::thunderbirdCopy();
    // TbApp, UserPath and JobDir end in a slash because file names are appended to them directly,
    // while tb, mailDir and backup carry none. Expected messages and paths depend on that
    // difference.
    mk.TbApp = tb + QLatin1Char('/');
    // A fatal failure here makes gtest skip the test body, so no test runs with an unread profile
    // list.
    ASSERT_TRUE(mk.ProfileList.ReadUserProfiles(mk.TbApp));
    mk.BvPath = BorvaneStandIn::program();
    mk.UserPath = bvtest::newTempDir(QStringLiteral("Documents")) + QLatin1Char('/');
    mk.JobDir = bvtest::newTempDir(QStringLiteral("jobs")) + QLatin1Char('/');
    mk.MailProfile = QStringLiteral("default-release");
    mailDir = tb + QStringLiteral("/cd34ef56.default-release");
    mk.MailDir = mailDir;
    // The order matters: the backup task name is built from JobDir and MailProfile, and the
    // restore task name from the backup task name. A test that changes MailProfile later keeps
    // these two names unless it sets them again.
    mk.BuTaskName = GetTaskFileName(mk.JobDir, mk.MailProfile);
    mk.ReTaskName = GetRestoreTaskFileName(mk.BuTaskName);
    backup = bvtest::newTempDir(QStringLiteral("backup"));
    mk.DestDir = mk.RealDir = backup;
    mk.WindowVisible = true;
    mk.Ui.ShowError = [this](const QString &t) { log << QStringLiteral("error: ") + t; };
    mk.Ui.ShowInfo = [this](const QString &t) { log << QStringLiteral("info: ") + t; };
    // The question is logged before the queue is checked, so an unscripted one shows up in the log
    // as well as in the failure.
    mk.Ui.Confirm = [this](const QString &t) {
      log << QStringLiteral("confirm: ") + t;
      if (confirms.isEmpty()) {
        ADD_FAILURE() << "unexpected question: " << t.toStdString();
        return false;
      }
      return confirms.takeFirst();
    };
    // The request is stored before onSelect runs, so the hook sees requests.size() with the
    // current question counted in. The answer is taken after the hook, which lets a test change
    // the world while the question is open.
    mk.Ui.Select = [this](const TSelectRequest &r) {
      log << QStringLiteral("select: ") + r.Caption;
      requests << r;
      if (onSelect) onSelect();
      if (selects.isEmpty()) {
        ADD_FAILURE() << "unexpected selection: " << r.Caption.toStdString();
        return -1;
      }
      return selects.takeFirst();
    };
    // The check looks at the list, not at the string in it: a scripted QString() is a valid entry
    // and plays a cancelled dialog.
    mk.Ui.ChooseDirectory = [this](const QString &title, const QString &start, const QString &home) {
      log << QStringLiteral("choose: ") + title;
      starts << start;
      homes << home;
      if (dirs.isEmpty()) {
        ADD_FAILURE() << "unexpected directory choice: " << title.toStdString();
        return QString();
      }
      return dirs.takeFirst();
    };
    mk.Ui.ProfileChanged = [this] { ++profileChanges; };
  }
  // The switch is set through a free function and not on mk, so a value set by a move test has to
  // be put back here or it would carry over into the next test.
  void TearDown() override { SetShellMoveAcrossDevices(false); }

  // A backup of the profile as the main backup program leaves it: the copy
  // below the backup folder and the profile list beside it.
  QString makeBackup(const QString &prefsName = QStringLiteral("prefs.js"), const QString &recorded = QString()) {
    // An empty recorded means the profile still lies where it was backed up. Another path plays a
    // profile that has moved since; it must go into both the list and the copy's folder name, or
    // the restore would look in the wrong place.
    const QString path = recorded.isEmpty() ? mailDir : recorded;
    WriteProfileList(backup, mk.MailProfile, path);
    const QString copy = ExpectedCopyFolder(backup, mk.Task.DriveId, path);
    // The name of the preferences file decides what the restore sees: prefs.js a plain copy,
    // prefs.js.gze or prefs.js.zip a compressed one, and some other name such as times.json no
    // usable copy.
    bvtest::writeFile(copy + QLatin1Char('/') + prefsName, "user_pref(\"mail.x\", 1);\n");
    bvtest::writeFile(copy + QStringLiteral("/Mail/Local Folders/Inbox"), "From - Mon\n");
    return copy;
  }

  QString restoreKey(const QString &key) const {
    const QList<BorvaneStandIn::Call> calls = standin.calls();
    if (calls.isEmpty() || calls[0].taskCopies.isEmpty()) return QStringLiteral("<no call>");
    return TUnicodeIniFile::CreateForRead(calls[0].taskCopies[0]).ReadString(QStringLiteral("Restore"), key,
                                                                              QStringLiteral("<none>"));
  }

  // The dump has one "Section/Key=value" line for each entry, read by a parser independent of the
  // code under test. Expected values end in a newline so that a longer path with the same
  // beginning does not match.
  QString profilesDump() const { return mkfix::pythonDump(tb + QStringLiteral("/profiles.ini"), QStringLiteral("utf-8")); }
  QString installsDump() const { return mkfix::pythonDump(tb + QStringLiteral("/installs.ini"), QStringLiteral("utf-8")); }

  BorvaneStandIn standin;
  TMailkeep mk;
  QString tb, mailDir, backup;
  // Entries of starts and homes belong together by position: index 0 holds the start and home
  // folder of the first directory question, index 1 those of the second.
  QStringList log, starts, homes;
  QList<bool> confirms;
  QList<int> selects;
  QStringList dirs;
  QList<TSelectRequest> requests;
  // Optional hook, empty unless a test sets it; runs while a selection is open.
  std::function<void()> onSelect;
  int profileChanges = 0;
};

// The placeholder takes the destination folder. The profile appears under its label "Default
// user", although MailProfile holds "default-release".
const QString kOverwrite = QStringLiteral(
    "select: Restoring mail data to \"%1\"\r\nwill overwrite all existing mails of profile \"Default user\"!");

}  // namespace

// ---------------------------------------------------------------- restore

TEST_F(MailkeepToolsTest, ACopyWhereTheProfileListSaysIsRestoredAfterTheOverwriteQuestionOnly) {
  const QString copy = makeBackup(QStringLiteral("prefs.js.gze"));
  // One number carries both the button and the tick box: the button's value with
  // SelectAnswerChecked added as a flag.
  selects = {rbContinue | SelectAnswerChecked};
  EXPECT_TRUE(mk.DoRestore(backup));
  // Comparing the whole log also proves that no confirmation and no directory question came up.
  EXPECT_EQ(log, QStringList{kOverwrite.arg(mailDir)});
  ASSERT_EQ(requests.size(), 1);
  EXPECT_EQ(requests[0].Title, QStringLiteral("Restore mail data from: ") + backup);
  EXPECT_EQ(requests[0].Buttons, (QStringList{"Other directory", "Continue"}));
  EXPECT_EQ(requests[0].Option, QStringLiteral("Clear mail profile completely prior to restoring"));
  EXPECT_EQ(requests[0].PreSelection, rbContinue | SelectAnswerChecked);

  ASSERT_EQ(standin.calls().size(), 1);
  EXPECT_EQ(standin.calls()[0].args, (QStringList{mk.ReTaskName, "/hide", "/prompt:wait", "/restore"}));
  EXPECT_EQ(restoreKey(QStringLiteral("Source")), copy);
  EXPECT_EQ(restoreKey(QStringLiteral("DestDir")), mailDir);
  // The value follows from the suffix of the preferences file: .gze gives 1 here, while the .zip
  // copy in the test with a hand-chosen folder gives 3.
  EXPECT_EQ(restoreKey(QStringLiteral("UnCompress")), QStringLiteral("1"));
  // Follows the tick box of the answer: ticked gives 1, and the plain rbContinue in the test with
  // a hand-chosen folder gives 0.
  EXPECT_EQ(restoreKey(QStringLiteral("ClearDest")), QStringLiteral("1"));
  // Restored into the profile itself: Thunderbird's list stays as it was.
  EXPECT_TRUE(profilesDump().contains(QStringLiteral("Profile0/Path=cd34ef56.default-release\n")));
}

TEST_F(MailkeepToolsTest, ACopyThatCannotBeRestoredIsNeverRestoredOverTheProfile) {
  // The profile list names the profile, but the folder holds no preferences:
  // clearing the profile for it would lose the mail and restore nothing.
  const QString copy = makeBackup(QStringLiteral("times.json"));
  // The refused copy leads to a directory question; the empty answer cancels it and ends the
  // restore.
  dirs = {QString()};
  EXPECT_FALSE(mk.DoRestore(backup));
  EXPECT_EQ(log, (QStringList{QStringLiteral("error: No Thunderbird data found in \"%1\"!").arg(copy),
                              QStringLiteral("choose: Select directory from which to restore files")}));
  // The dialog opens at the refused copy, so the user starts from the place the error named.
  EXPECT_EQ(starts, QStringList{copy});
  EXPECT_TRUE(standin.calls().isEmpty());
  EXPECT_FALSE(QFileInfo::exists(mk.ReTaskName));
  EXPECT_TRUE(QFileInfo::exists(mailDir + QStringLiteral("/prefs.js")));
}

TEST_F(MailkeepToolsTest, AFolderChosenByHandMustHoldACopy) {
  // No profile list in the backup folder: the copy is chosen by hand, and
  // folders without one are refused until one with a copy is chosen.
  const QString empty = bvtest::newTempDir(QStringLiteral("nothing"));
  const QString zipped = bvtest::newTempDir(QStringLiteral("zipped"));
  // Two bytes are no complete archive, so accepting the folder cannot depend on unpacking the
  // file.
  bvtest::writeFile(zipped + QStringLiteral("/prefs.js.zip"), "PK");
  confirms = {true};
  // The trailing slash is deliberate: the Source expected below has none, so the chosen path must
  // be normalised before it reaches the task.
  dirs = {empty, zipped + QLatin1Char('/')};
  selects = {rbContinue};
  EXPECT_TRUE(mk.DoRestore(backup));
  EXPECT_EQ(log, (QStringList{QStringLiteral("confirm: Could not find backup information for selected profile!\r\n"
                                             "Select backup directory manually?"),
                              QStringLiteral("choose: Select directory from which to restore files"),
                              QStringLiteral("error: No Thunderbird data found in \"%1\"!").arg(empty),
                              QStringLiteral("choose: Select directory from which to restore files"),
                              kOverwrite.arg(mailDir)}));
  // Index 1 is the second dialog, which opens at the folder just refused. value() returns an empty
  // string if that dialog never came, where an index would run out of range.
  EXPECT_EQ(starts.value(1), empty);
  EXPECT_EQ(restoreKey(QStringLiteral("Source")), zipped);
  EXPECT_EQ(restoreKey(QStringLiteral("UnCompress")), QStringLiteral("3"));
  EXPECT_EQ(restoreKey(QStringLiteral("ClearDest")), QStringLiteral("0"));
}

TEST_F(MailkeepToolsTest, AProfileThatMovedSinceTheBackupIsFoundWhereItWasBackedUp) {
  // This path need not exist. It is written to the backup's profile list, while Thunderbird's own
  // list still leads to mailDir; that mismatch triggers the confirmation. The copy is then found
  // through the old path, and the data go to the present one.
  const QString old = QStringLiteral("/home/anna/old-place/cd34ef56.default-release");
  const QString copy = makeBackup(QStringLiteral("prefs.js"), old);
  confirms = {true};
  selects = {rbContinue | SelectAnswerChecked};
  EXPECT_TRUE(mk.DoRestore(backup));
  EXPECT_EQ(log.value(0), QStringLiteral("confirm: Thunderbird configuration was changed since last backup!\r\n"
                                         "Restore data of profile \"Default user\" anyway?"));
  EXPECT_EQ(restoreKey(QStringLiteral("Source")), copy);
  EXPECT_EQ(restoreKey(QStringLiteral("DestDir")), mailDir);
}

TEST_F(MailkeepToolsTest, AnotherEmptyFolderTakesTheCopyAndMayBecomeTheProfile) {
  makeBackup();
  const QString elsewhere = bvtest::newTempDir(QStringLiteral("restored"));
  // The tick belongs to the overwrite question. The folder chosen next is empty, so no second
  // selection asks about its contents.
  selects = {rbOtherDirectory | SelectAnswerChecked};
  dirs = {elsewhere};
  confirms = {true};
  EXPECT_TRUE(mk.DoRestore(backup));
  EXPECT_EQ(log, (QStringList{kOverwrite.arg(mailDir), QStringLiteral("choose: Select directory to which to restore files"),
                              QStringLiteral("confirm: Adjust Thunderbird profile?")}));
  EXPECT_EQ(starts, QStringList{mailDir});
  EXPECT_EQ(homes, QStringList{mk.UserPath});
  EXPECT_EQ(restoreKey(QStringLiteral("DestDir")), elsewhere);
  EXPECT_EQ(mk.MailDir, elsewhere);
  EXPECT_TRUE(mk.Task.Changed);
  // A lower bound, since the number of notifications is not part of what is tested.
  EXPECT_GE(profileChanges, 1);
  const QString dump = profilesDump();
  // The new folder lies outside Thunderbird's own, so the entry must switch to an absolute path:
  // IsRelative=0 and the full path have to change together.
  EXPECT_TRUE(dump.contains(QStringLiteral("Profile0/IsRelative=0\nProfile0/Path=") + elsewhere + QLatin1Char('\n')))
      << dump.toStdString();
  EXPECT_TRUE(installsDump().contains(QStringLiteral("4F96D1932A9F858E/Default=") + elsewhere + QLatin1Char('\n')));
}

TEST_F(MailkeepToolsTest, FoldersThatWouldDeleteTheBackupOrCannotHoldAProfileAreRefused) {
  const QString copy = makeBackup();
  const QString full = bvtest::newTempDir(QStringLiteral("full"));
  bvtest::writeFile(full + QStringLiteral("/notes.txt"), "keep");
  // The first answer leaves the overwrite question for a directory choice. The second answers the
  // question about the folder that is not empty, and leads back to the choice again.
  selects = {rbOtherDirectory | SelectAnswerChecked, rbOtherDirectory | SelectAnswerChecked};
  // Taken in order: the backup folder itself, a folder inside the copy, the home folder, a folder
  // with a file in it, and a cancel. Each of the first four brings its own message and a new
  // dialog; the empty string ends the loop with no restore.
  dirs = {backup, copy + QStringLiteral("/Mail"), QDir::homePath(), full, QString()};
  EXPECT_FALSE(mk.DoRestore(backup));
  EXPECT_EQ(log, (QStringList{kOverwrite.arg(mailDir), QStringLiteral("choose: Select directory to which to restore files"),
                              QStringLiteral("error: The backup lies in \"%1\": it cannot be restored there!").arg(backup),
                              QStringLiteral("choose: Select directory to which to restore files"),
                              QStringLiteral("error: The backup lies in \"%1/Mail\": it cannot be restored there!").arg(copy),
                              QStringLiteral("choose: Select directory to which to restore files"),
                              QStringLiteral("error: The folder \"%1\" cannot hold a profile!").arg(QDir::homePath()),
                              QStringLiteral("choose: Select directory to which to restore files"),
                              QStringLiteral("select: The selected directory \"%1\" is not empty!").arg(full),
                              QStringLiteral("choose: Select directory to which to restore files")}));
  ASSERT_EQ(requests.size(), 2);
  EXPECT_EQ(requests[1].Option, QStringLiteral("Clear directory completely prior to restoring?"));
  EXPECT_EQ(requests[1].PreSelection, rbOtherDirectory | SelectAnswerChecked);
  EXPECT_TRUE(standin.calls().isEmpty());
  EXPECT_FALSE(QFileInfo::exists(mk.ReTaskName));
}

TEST_F(MailkeepToolsTest, ARunningThunderbirdStopsTheRestoreUntilItIsClosed) {
  makeBackup();
  // Holds the profile's lock as a running Thunderbird would, until release() or the end of the
  // test.
  mkfix::ParentLockHolder thunderbird(mailDir);
  const QString closeQuestion = QStringLiteral(
      "select: Please close the running Thunderbird application\r\nand then click \"Continue\" to start the restore!");
  // The second answer is 0 in both runs below. Only the lock differs, which shows that the program
  // looks again after the answer and does not take the click as proof.
  selects = {rbContinue | SelectAnswerChecked, 0};
  EXPECT_FALSE(mk.DoRestore(backup));
  EXPECT_EQ(log, (QStringList{kOverwrite.arg(mailDir), closeQuestion,
                              QStringLiteral("error: Thunderbird is still running - restore aborted!")}));
  EXPECT_TRUE(standin.calls().isEmpty());

  // Closed while the question was open: the restore runs.
  log.clear();
  selects = {rbContinue | SelectAnswerChecked, 0};
  onSelect = [&] {
    // requests is not cleared with the log. The first run left two entries, so the overwrite
    // question of the second run is number 3 and the request to close Thunderbird number 4; the
    // lock goes while that one is open.
    if (requests.size() == 4) thunderbird.release();
  };
  EXPECT_TRUE(mk.DoRestore(backup));
  EXPECT_EQ(log, (QStringList{kOverwrite.arg(mailDir), closeQuestion}));
  // One call in total, since the first run started nothing.
  EXPECT_EQ(standin.calls().size(), 1);
}

TEST_F(MailkeepToolsTest, AProfileThatIsGoneCannotBeRestored) {
  // The name is missing from the profile list read in SetUp, so the restore must stop before it
  // asks anything.
  mk.MailProfile = QStringLiteral("Work Mail");
  EXPECT_FALSE(mk.DoRestore(backup));
  EXPECT_EQ(log, QStringList{QStringLiteral("error: Profile \"Work Mail\" not found!")});
}

// ---------------------------------------------------------------- moving

class MailkeepMoveTest : public MailkeepToolsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(MailkeepMoveTest, TheDataMoveAndThunderbirdsListsFollow) {
  // The parameter chooses between the two ways of moving, so both must give the same result on
  // disk and in the lists.
  SetShellMoveAcrossDevices(GetParam());
  const QStringList before = mkfix::treeListing(mailDir);
  // The parent exists but the target itself does not, and its name has a space: the move has to
  // create it and the lists must store the space unchanged.
  const QString target = bvtest::newTempDir(QStringLiteral("disk")) + QStringLiteral("/Thunderbird mail");
  confirms = {true};
  dirs = {target};
  EXPECT_TRUE(mk.MoveMailData());
  EXPECT_EQ(log, (QStringList{QStringLiteral("confirm: Move mail data of the selected profile to a different location?"),
                              QStringLiteral("choose: Select new mail folder"),
                              QStringLiteral("info: Mail data successfully moved to:\r\n\"%1\"").arg(target)}));
  // The offer was a folder of the documents, made for it and gone again.
  EXPECT_EQ(starts, QStringList{mk.UserPath + QStringLiteral("Mail")});
  EXPECT_EQ(homes, QStringList{tb});
  EXPECT_FALSE(QFileInfo::exists(mk.UserPath + QStringLiteral("Mail")));

  EXPECT_EQ(mkfix::treeListing(target), before);
  // The old folder stays, emptied, so a listing of it must come back with no entries.
  EXPECT_TRUE(QFileInfo(mailDir).isDir());
  EXPECT_TRUE(mkfix::treeListing(mailDir).isEmpty());
  EXPECT_EQ(mk.MailDir, target);
  EXPECT_TRUE(mk.Task.Changed);
  EXPECT_EQ(mk.ProfileList.GetFullPath(mk.MailProfile), target);
  EXPECT_TRUE(profilesDump().contains(QStringLiteral("Profile0/IsRelative=0\nProfile0/Path=") + target + QLatin1Char('\n')));
  // The installation's default follows, or Thunderbird would open an empty profile.
  EXPECT_TRUE(installsDump().contains(QStringLiteral("4F96D1932A9F858E/Default=") + target + QLatin1Char('\n')));
  // The installation's default is kept in profiles.ini as well as in installs.ini, and the two
  // must agree.
  EXPECT_TRUE(profilesDump().contains(QStringLiteral("Install4F96D1932A9F858E/Default=") + target + QLatin1Char('\n')));
}

TEST_P(MailkeepMoveTest, AProfileFolderThatIsALinkMovesWithItsData) {
  SetShellMoveAcrossDevices(GetParam());
  // The profile's data live on another disk; Thunderbird's folder holds a relative link to them.
  const QString store = bvtest::newTempDir(QStringLiteral("store")) + QStringLiteral("/cd34ef56.default-release");
  ASSERT_TRUE(QDir().rename(mailDir, store));
  // A relative link is resolved from the folder that holds it, so its target is worked out from tb
  // and not from the current directory.
  ASSERT_TRUE(QFile::link(QDir(tb).relativeFilePath(store), mailDir));
  // SetUp read the list while mailDir was still a real folder; reading it again makes the program
  // meet the link.
  ASSERT_TRUE(mk.ProfileList.ReadUserProfiles(mk.TbApp));
  const QStringList before = mkfix::treeListing(store);
  const QString target = bvtest::newTempDir(QStringLiteral("disk")) + QStringLiteral("/Thunderbird mail");
  confirms = {true};
  dirs = {target};
  EXPECT_TRUE(mk.MoveMailData());
  // Index 2 is the outcome: the confirmation is entry 0 and the directory choice entry 1. The
  // other move tests count the same way.
  EXPECT_EQ(log.value(2), QStringLiteral("info: Mail data successfully moved to:\r\n\"%1\"").arg(target));
  // The data moved, not the link; the link leads to the old folder, now empty.
  EXPECT_FALSE(QFileInfo(target).isSymLink());
  EXPECT_EQ(mkfix::treeListing(target), before);
  EXPECT_TRUE(QFileInfo(mailDir).isSymLink());
  EXPECT_TRUE(QFileInfo(store).isDir());
  EXPECT_TRUE(mkfix::treeListing(store).isEmpty());
  EXPECT_TRUE(profilesDump().contains(QStringLiteral("Profile0/Path=") + target + QLatin1Char('\n')));
  EXPECT_TRUE(installsDump().contains(QStringLiteral("4F96D1932A9F858E/Default=") + target + QLatin1Char('\n')));
}

// Runs each TEST_P above twice, with false and then true. The TEST_F cases of the base fixture are
// not repeated.
INSTANTIATE_TEST_SUITE_P(OneOrTwoFileSystems, MailkeepMoveTest, ::testing::Bool());

// An empty mount point (a disk mounted for the mail) cannot be removed to
// make room: it keeps its place and takes a checked copy; the profile's
// folder is then the mount point itself.
TEST_F(MailkeepToolsTest, AnEmptyMountPointTakesTheData) {
  const ScratchMount disk("tmpfs", 64 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << "mounting a file system needs root";
  const QStringList before = mkfix::treeListing(mailDir);
  confirms = {true};
  dirs = {disk.dir()};
  EXPECT_TRUE(mk.MoveMailData());
  EXPECT_EQ(log.value(2), QStringLiteral("info: Mail data successfully moved to:\r\n\"%1\"").arg(disk.dir()));
  EXPECT_EQ(mkfix::treeListing(disk.dir()), before);
  EXPECT_TRUE(mkfix::treeListing(mailDir).isEmpty());
  EXPECT_TRUE(profilesDump().contains(QStringLiteral("Profile0/Path=") + disk.dir() + QLatin1Char('\n')));
  // Still the file system mounted there.
  struct stat mount {
  }, parent{};
  ASSERT_EQ(::stat(QFile::encodeName(disk.dir()).constData(), &mount), 0);
  ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(disk.dir()).absolutePath()).constData(), &parent), 0);
  // A folder whose device number differs from its parent's is a mount point. Had the folder been
  // removed and made anew, both numbers would be equal.
  EXPECT_NE(mount.st_dev, parent.st_dev);
}

TEST_F(MailkeepToolsTest, AMoveIntoTheProfileOrAFullFolderIsRefused) {
  const QString full = bvtest::newTempDir(QStringLiteral("full"));
  bvtest::writeFile(full + QStringLiteral("/x"), "x");
  const QString fsRoot = bvtest::newTempDir(QStringLiteral("fsroot"));
  ASSERT_TRUE(QDir().mkpath(fsRoot + QStringLiteral("/lost+found")));
  // Each case pairs a chosen folder with the exact refusal it must bring. The second one lies
  // inside the profile: moving there would put the data below their own source.
  struct Case {
    QString dir;
    QString message;
  } cases[] = {
      {mailDir, QStringLiteral("error: The source directory is the same as the destination directory:\r\n") + mailDir},
      {mailDir + QStringLiteral("/Mail/new"),
       QStringLiteral("error: The destination directory lies inside the source directory:\r\n") + mailDir +
           QStringLiteral("/Mail/new")},
      {full, QStringLiteral("error: The destination directory is not empty:\r\n") + full},
      // The root of an ext file system: its lost+found stays its own.
      {fsRoot,
       QStringLiteral("error: \"%1\" is the root of a file system: it holds \"lost+found\", which belongs to the "
                      "file system. Choose or create a folder on it for the mail data.")
           .arg(fsRoot)},
  };
  const QStringList before = mkfix::treeListing(mailDir);
  const QByteArray profiles = bvtest::readFile(tb + QStringLiteral("/profiles.ini"));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.dir.toStdString());
    // Log and answers are set afresh for each folder, so index 2 is again the outcome of this case
    // alone.
    log.clear();
    confirms = {true};
    dirs = {c.dir};
    EXPECT_FALSE(mk.MoveMailData());
    EXPECT_EQ(log.value(2), c.message);
  }
  // Clears the chosen subfolder in case it was created along the way, so that the listing can be
  // compared with the earlier one. rmdir removes nothing but an empty folder, and its result does
  // not matter here.
  QDir().rmdir(mailDir + QStringLiteral("/Mail/new"));
  EXPECT_EQ(mkfix::treeListing(mailDir), before);
  // Compares the raw bytes, so even a rewrite with the same entries in another layout would show.
  EXPECT_EQ(bvtest::readFile(tb + QStringLiteral("/profiles.ini")), profiles);
}

TEST_F(MailkeepToolsTest, DataMovedBackWhenThunderbirdsListCannotBeRewritten) {
  const QStringList before = mkfix::treeListing(mailDir);
  // Thunderbird dropped the profile from its list since it was read.
  bvtest::writeFile(tb + QStringLiteral("/profiles.ini"), "[General]\nStartWithLastProfile=1\n");
  // The list on disk no longer names the profile, but mk.ProfileList still does. The data can
  // therefore be moved first, and the failure comes at the rewriting of the list, where the move
  // has to be undone.
  const QString target = bvtest::newTempDir(QStringLiteral("disk")) + QStringLiteral("/mail");
  confirms = {true};
  dirs = {target};
  EXPECT_FALSE(mk.MoveMailData());
  // Fatal, because the next lines index log[2].
  ASSERT_EQ(log.size(), 3);
  EXPECT_TRUE(log[2].startsWith(QStringLiteral("error: Profile \"default-release\" not found!"))) << log[2].toStdString();
  EXPECT_TRUE(log[2].endsWith(QStringLiteral("The mail data were moved back to \"%1\".").arg(mailDir)));
  EXPECT_EQ(mkfix::treeListing(mailDir), before);
  EXPECT_TRUE(mkfix::treeListing(target).isEmpty());
  EXPECT_EQ(mk.MailDir, mailDir);
}

TEST_F(MailkeepToolsTest, ARunningThunderbirdStopsTheMove) {
  mkfix::ParentLockHolder thunderbird(mailDir);
  confirms = {true};
  // The lock is still held after this answer, so the move ends in an error. No folder is scripted,
  // so a directory question here would fail the test.
  selects = {0};
  EXPECT_FALSE(mk.MoveMailData());
  EXPECT_EQ(log, (QStringList{QStringLiteral("confirm: Move mail data of the selected profile to a different location?"),
                              QStringLiteral("select: Please close the running Thunderbird application\r\nand then "
                                             "click \"Continue\" to move mail data!"),
                              QStringLiteral("error: Thunderbird is still running - cannot move mail data!")}));
  // Thunderbird with another profile open writes the same list: it counts too.
  thunderbird.release();
  mkfix::ParentLockHolder other(tb + QStringLiteral("/ab12cd34.default"));
  // Passes just the selected profile's folder, although the lock is now in the other one: the
  // answer must take in the profiles of the list too.
  EXPECT_TRUE(mk.ThunderbirdRunning({mailDir}));
}

// ---------------------------------------------------------------- scheduled backups

TEST_F(MailkeepToolsTest, WhatScheduledTasksAndShortcutsStart) {
  // The values a fresh TMailkeep starts with: /prompt:delay and /wait:5. Changing StatusIndex and
  // WaitTime below turns them into /prompt:error and /wait:20, and leaves the other switches
  // alone.
  EXPECT_EQ(mk.ScheduledArgumentText(), QStringLiteral("default-release /prompt:delay /wait:5 /status:normal /hide /force"));
  EXPECT_EQ(mk.ShortcutName(), QStringLiteral("Backup tb-default-release"));
  EXPECT_EQ(mk.ShortcutDescription(), QStringLiteral("Thunderbird mail backup: Default user"));
  mk.ProfileList.AddProfile(QStringLiteral("Work Mail"), QStringLiteral("/srv/work"), QStringLiteral("/srv/work"), false,
                            false);
  mk.MailProfile = QStringLiteral("Work Mail");
  mk.StatusIndex = spError;
  mk.WaitTime = 20;
  // The text form is one command line, so a name with a space needs quotes. The list form below
  // holds one argument per entry and must go without them, or the quotes would become part of the
  // name.
  EXPECT_EQ(mk.ScheduledArgumentText(),
            QStringLiteral("\"Work Mail\" /prompt:error /wait:20 /status:normal /hide /force"));
  EXPECT_EQ(mk.ScheduledArguments(),
            (QStringList{"Work Mail", "/prompt:error", "/wait:20", "/status:normal", "/hide", "/force"}));
  EXPECT_EQ(mk.ShortcutDescription(), QStringLiteral("Thunderbird mail backup: Work Mail"));
}

TEST_F(MailkeepToolsTest, AScheduledBackupNeedsItsFolderAndItsTaskFirst) {
  mk.RealDir.clear();
  EXPECT_FALSE(mk.CanScheduleBackup());
  EXPECT_EQ(log, QStringList{QStringLiteral("error: Destination: No directory specified!")});
  // RealDir is still empty, yet no second message appears: a missing task name is refused silently
  // and before the directory is looked at. That is why the log keeps its one entry.
  mk.BuTaskName.clear();
  EXPECT_FALSE(mk.CanScheduleBackup());
  EXPECT_EQ(log.size(), 1);

  mk.BuTaskName = GetTaskFileName(mk.JobDir, mk.MailProfile);
  // The folder does not exist yet. Scheduling is allowed all the same, and by the end of the
  // preparation it must have been created and written to the task file as Destination.
  mk.DestDir = mk.RealDir = backup + QStringLiteral("/nightly");
  EXPECT_TRUE(mk.CanScheduleBackup());
  EXPECT_TRUE(mk.PrepareScheduledBackup());
  EXPECT_TRUE(QFileInfo(backup + QStringLiteral("/nightly")).isDir());
  EXPECT_EQ(TUnicodeIniFile::CreateForRead(mk.BuTaskName).ReadString(QStringLiteral("Global"), QStringLiteral("Destination"),
                                                                     QString()),
            backup + QStringLiteral("/nightly"));
  // Preparing writes the task but must not start a backup.
  EXPECT_TRUE(standin.calls().isEmpty());
}
