// A move of a profile's data across file systems that is killed on the way:
// half through the copy (a file-size limit whose signal ends the process),
// once the copy is whole, and once Thunderbird's lists name the new folder.
// Wherever it stops, both lists name a whole copy of the profile.
#include "mailkeep/MailkeepRun.h"
#include "mailkeep/MoveMailData.h"

#include "files/WinShellFileOps.h"
#include "MailkeepFixture.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The move runs in a fresh run of this program (a plain fork of a process with
// threads may hang), which finds its folder in the environment.
const char kRootVar[] = "BV_TEST_KILLED_MOVE_ROOT";
const QString kProfile = QStringLiteral("default-release");
const QString kInstall = QStringLiteral("4F96D1932A9F858E");
// A mailbox larger than the file-size limit of the run that dies half way.
constexpr int kMailboxBytes = 256 * 1024;
constexpr rlim_t kFileSizeLimit = 64 * 1024;

struct KillCase {
  const char *name;
  int step;       // the step at which the process ends; -1: half through the copy
  bool listsNew;  // the lists name the new folder afterwards
};

void PrintTo(const KillCase &Case, std::ostream *os) { *os << Case.name; }

class MoveKilled : public ::testing::TestWithParam<KillCase> {};

// The whole move as the window's "Move mail data" runs it, every question
// answered Yes and the new folder chosen; it ends where the case says.
void moveUntilKilled(const QString &Root, const KillCase &Case) {
  struct rlimit none {};
  ::setrlimit(RLIMIT_CORE, &none);
  if (Case.step < 0) {
    struct rlimit small {};
    small.rlim_cur = small.rlim_max = kFileSizeLimit;
    ::setrlimit(RLIMIT_FSIZE, &small);
    std::signal(SIGXFSZ, SIG_DFL);
  }
  SetShellMoveAcrossDevices(true);
  SetMoveStepHook([&Case](int Step) {
    if (Step == Case.step) ::kill(::getpid(), SIGKILL);
  });
  TMailkeep mk;
  mk.TbApp = Root + QStringLiteral("/.thunderbird/");
  mk.ProfileList.ReadUserProfiles(mk.TbApp);
  mk.UserPath = Root + QStringLiteral("/Documents/");
  mk.MailProfile = kProfile;
  mk.MailDir = mk.ProfileList.GetFullPath(kProfile);
  const QString target = Root + QStringLiteral("/disk/Mail");
  mk.Ui.Confirm = [](const QString &) { return true; };
  mk.Ui.ChooseDirectory = [target](const QString &, const QString &, const QString &) { return target; };
  mk.MoveMailData();
}

// The folders that Thunderbird's lists name for the profile, as python reads them.
QStringList namedFolders(const QString &Tb) {
  const QString profiles = mkfix::pythonDump(Tb + QStringLiteral("/profiles.ini"), QStringLiteral("utf-8"));
  const QString installs = mkfix::pythonDump(Tb + QStringLiteral("/installs.ini"), QStringLiteral("utf-8"));
  const auto value = [](const QString &dump, const QString &key) {
    for (const QString &line : dump.split(QLatin1Char('\n')))
      if (line.startsWith(key + QLatin1Char('='))) return line.mid(key.size() + 1);
    return QStringLiteral("<none>");
  };
  const auto folder = [&Tb](const QString &path) { return QDir::isAbsolutePath(path) ? path : Tb + u'/' + path; };
  return {folder(value(profiles, QStringLiteral("Profile0/Path"))),
          folder(value(profiles, QStringLiteral("Install") + kInstall + QStringLiteral("/Default"))),
          folder(value(installs, kInstall + QStringLiteral("/Default")))};
}

}  // namespace

TEST_P(MoveKilled, BothListsNameAWholeCopyWhereverTheMoveStops) {
  const KillCase c = GetParam();
  QString root = qEnvironmentVariable(kRootVar);
  const bool moveRun = !root.isEmpty();
  if (!moveRun) {
    root = bvtest::newTempDir(QStringLiteral("killed"));
    mkfix::copyTree(mkfix::dataDir() + QStringLiteral("/thunderbird"), root + QStringLiteral("/.thunderbird"));
    bvtest::writeFile(root + QStringLiteral("/.thunderbird/cd34ef56.default-release/Mail/Local Folders/Archive"),
                      bvtest::randomBytes(kMailboxBytes));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/disk/Mail")));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/Documents")));
  }
  const QString tb = root + QStringLiteral("/.thunderbird");
  const QString oldDir = tb + QStringLiteral("/cd34ef56.default-release");
  const QString newDir = root + QStringLiteral("/disk/Mail");
  const QStringList before = mkfix::treeListing(oldDir);
  const QByteArray mailbox = moveRun ? QByteArray() : bvtest::readFile(oldDir + QStringLiteral("/Mail/Local Folders/Archive"));
  {
    bvtest::ScopedEnv env(kRootVar, root);
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(moveUntilKilled(root, c), ::testing::KilledBySignal(c.step < 0 ? SIGXFSZ : SIGKILL), "");
    GTEST_FLAG_SET(death_test_style, style);
  }
  const QString named = c.listsNew ? newDir : oldDir;
  EXPECT_EQ(namedFolders(tb), QStringList(3, named));
  EXPECT_EQ(mkfix::treeListing(named), before);
  EXPECT_EQ(bvtest::readFile(named + QStringLiteral("/Mail/Local Folders/Archive")), mailbox);
}

INSTANTIATE_TEST_SUITE_P(Steps, MoveKilled,
                         ::testing::Values(KillCase{"HalfThroughTheCopy", -1, false},
                                           KillCase{"CopyWhole", mvPlaced, false},
                                           KillCase{"ListsRewritten", mvListed, true}),
                         [](const ::testing::TestParamInfo<KillCase> &info) { return std::string(info.param.name); });
