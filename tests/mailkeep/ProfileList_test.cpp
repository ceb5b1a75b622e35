/*
 * Reads Thunderbird folders built on disk into a TProfileList, then checks which profiles it
 * lists, which one it takes as the default, and what it writes back when a profile's folder moves.
 * ReadUserProfiles fills the list from profiles.ini, with installs.ini having the first say on the
 * default. AdjustUserProfiles needs that filled list: it finds the profile's section in the file
 * as it is now, rewrites both files together, and changes the list only once the save has worked.
 * Tests of the rewriting therefore look at the bytes on disk as well as at the list. The last
 * groups cover ReplaceFilesTogether, which swaps several files or none, and the byte-order mark
 * and line ends that a rewrite has to keep.
 */
#include "mailkeep/ProfileList.h"

#include "IniFileUtils.h"
#include "MailkeepFixture.h"

#include <QDir>
#include <QFile>
#include <QStringConverter>

#include <vector>

#include <sys/stat.h>

namespace {

using mkfix::pythonDump;

// The ProfileName that the default profile carries in place of its own name; it moves along when
// the default changes.
const QString DefaultUser = QStringLiteral("Default user");

// A Thunderbird folder made of one profiles.ini (bytes as given) and the
// profile folders named.
QString makeTbDir(const QByteArray &profilesIni, const QStringList &folders,
                  const QByteArray &installsIni = QByteArray()) {
  const QString dir = bvtest::newTempDir(QStringLiteral("tbcase"));
  bvtest::writeFile(dir + QStringLiteral("/profiles.ini"), profilesIni);
  // Empty bytes mean no installs.ini at all, not an empty one, so a case can leave the choice of
  // the default to profiles.ini.
  if (!installsIni.isEmpty()) bvtest::writeFile(dir + QStringLiteral("/installs.ini"), installsIni);
  // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void.
  for (const QString &f : folders) EXPECT_TRUE(QDir().mkpath(dir + QLatin1Char('/') + f));
  return dir;
}

}  // namespace

// ---------------------------------------------------------------- the fixture

class FixtureProfilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tb = mkfix::thunderbirdCopy();
    // The folder is given with a slash at its end here and without one in other tests; both must
    // work. If the reading fails, the fatal assertion keeps the test body from running on an empty
    // list.
    ASSERT_TRUE(list.ReadUserProfiles(tb + QLatin1Char('/')));
  }
  // The private copy of the Thunderbird folder, without a slash at its end, so tests may rewrite
  // its files freely.
  QString tb;
  // After SetUp, index 0 is default-release (section Profile0) and index 1 is default (section
  // Profile1). The tests below rely on these positions.
  TProfileList list;
};

TEST_F(FixtureProfilesTest, ListsBothProfilesWithTheInstallationsDefault) {
  // The order follows the section numbers, not the place in the file: the fixture's profiles.ini
  // has Profile1 before Profile0.
  EXPECT_EQ(list.Names(), (QStringList{QStringLiteral("default-release"), QStringLiteral("default")}));
  EXPECT_EQ(list.TbProf, tb + QStringLiteral("/profiles.ini"));
  EXPECT_EQ(list.TbEnc, TIniEncoding::Utf8NoBom);
  // installs.ini names default-release although profiles.ini marks "default" with Default=1.
  EXPECT_EQ(list.DefProfile, QStringLiteral("default-release"));
  EXPECT_TRUE(list.Profile(0)->Default);
  EXPECT_FALSE(list.Profile(1)->Default);
  EXPECT_EQ(list.Profile(0)->ProfileName, DefaultUser);
  EXPECT_EQ(list.Profile(1)->ProfileName, QStringLiteral("default"));
  // The lookup ignores case and answers with the display name, so the default profile comes back
  // as "Default user". A name that is not listed comes back unchanged, as "nobody" does below.
  EXPECT_EQ(list.GetProfileName(QStringLiteral("DEFAULT-release")), DefaultUser);
  EXPECT_EQ(list.GetProfileName(QStringLiteral("default")), QStringLiteral("default"));
  EXPECT_EQ(list.GetProfileName(QStringLiteral("nobody")), QStringLiteral("nobody"));
  EXPECT_EQ(list.GetFullPath(QStringLiteral("default-release")), tb + QStringLiteral("/cd34ef56.default-release"));
  // A folder inside Thunderbird's own is shown with a placeholder for the part above it. For an
  // unknown name both path lookups give an empty string, unlike GetProfileName, which hands the
  // name back.
  EXPECT_EQ(list.GetPathName(QStringLiteral("default")), QStringLiteral("<Thunderbird>/ab12cd34.default"));
  EXPECT_EQ(list.GetPathName(QStringLiteral("nobody")), QString());
  EXPECT_EQ(list.GetFullPath(QStringLiteral("nobody")), QString());
  EXPECT_EQ(list.Profile(0)->Section, 0);
  EXPECT_EQ(list.Profile(1)->Section, 1);
  EXPECT_EQ(list.DefaultProfile(), QStringLiteral("default-release"));
  EXPECT_TRUE(ProfileHasMailFolder(list.GetFullPath(QStringLiteral("default"))));
  EXPECT_FALSE(ProfileHasMailFolder(tb + QStringLiteral("/cd34ef56.default-release/calendar-data")));
}

TEST_F(FixtureProfilesTest, SetDefaultMovesTheDisplayNameAndFlag) {
  // The name is matched without regard to case, but DefProfile keeps the spelling of the caller.
  // The profile that was the default gets its own name back as ProfileName, so two entries never
  // show as "Default user" here.
  list.SetDefault(QStringLiteral("DEFAULT"));
  EXPECT_EQ(list.DefProfile, QStringLiteral("DEFAULT"));
  EXPECT_EQ(list.Profile(1)->ProfileName, DefaultUser);
  EXPECT_TRUE(list.Profile(1)->Default);
  EXPECT_EQ(list.Profile(0)->ProfileName, QStringLiteral("default-release"));
  EXPECT_FALSE(list.Profile(0)->Default);
  EXPECT_EQ(list.GetDisplayName(QStringLiteral("default")), DefaultUser);

  // A name that is not listed only becomes DefProfile.
  list.SetDefault(QStringLiteral("elsewhere"));
  EXPECT_EQ(list.DefProfile, QStringLiteral("elsewhere"));
  // DefProfile and the flags can therefore disagree: DefProfile says "elsewhere" while entry 1
  // still carries the flag from the call before.
  EXPECT_TRUE(list.Profile(1)->Default);

  // The path is compared as profiles.ini gives it, apart from the slash at the end. DefProfile
  // then takes the name of the profile found, which replaces "elsewhere".
  list.SetDefaultFromPath(QStringLiteral("cd34ef56.default-release/"));
  EXPECT_EQ(list.DefProfile, QStringLiteral("default-release"));
  // Paths compare with case on Linux; nothing matches, nothing changes.
  list.SetDefaultFromPath(QStringLiteral("AB12CD34.default"));
  EXPECT_EQ(list.DefProfile, QStringLiteral("default-release"));
  // An empty path matches no profile, so a missing value cannot change the default.
  list.SetDefaultFromPath(QString());
  EXPECT_EQ(list.DefProfile, QStringLiteral("default-release"));
}

// A missing file counts as nothing to read, not as an error: the result is false, but the two
// profiles from SetUp stay and LastError is empty. Callers can't take false to mean that the list
// is empty.
TEST_F(FixtureProfilesTest, MissingProfilesIniLeavesTheListAsItWas) {
  EXPECT_FALSE(list.ReadUserProfiles(bvtest::newTempDir(QStringLiteral("empty"))));
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.DefProfile, QStringLiteral("default-release"));
  EXPECT_TRUE(list.LastError.isEmpty());
}

TEST_F(FixtureProfilesTest, UnreadableProfilesIniGivesAnEmptyListAndTheReason) {
  // A file whose reading fails, also for root.
  const QString dir = bvtest::newTempDir(QStringLiteral("unreadable"));
  // The link can be found and opened, but reading from offset 0 fails because nothing is mapped at
  // that address. Taking away the read permission would not stop root.
  ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), dir + QStringLiteral("/profiles.ini")));
  EXPECT_FALSE(list.ReadUserProfiles(dir));
  // Here the earlier list is dropped, unlike with a missing file: the file is there, so the old
  // entries can no longer be vouched for.
  EXPECT_EQ(list.Count(), 0);
  EXPECT_TRUE(list.DefProfile.isEmpty());
  EXPECT_FALSE(list.LastError.isEmpty());
}

// ---------------------------------------------------------------- reading rules

struct ParseCase {
  // Also becomes the test's name through the generator at the end of the suite, so it must be
  // unique and hold only letters and digits.
  const char *what;
  QByteArray profilesIni;
  // Folders to create below the Thunderbird folder. A profile whose folder is left out here tests
  // how a missing folder is treated.
  QStringList folders;
  // When empty, no installs.ini is written.
  QByteArray installsIni;
  // The names expected, in list order. Empty also means that ReadUserProfiles must return false.
  QStringList names;
  // The default expected; empty when no profile may be chosen, even though some are listed.
  QString defProfile;
};

// Lets GoogleTest print the case by its name instead of dumping the bytes of the whole struct.
void PrintTo(const ParseCase &c, std::ostream *os) { *os << c.what; }

class ParseRulesTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseRulesTest, ListsWhatThunderbirdWouldUse) {
  const ParseCase &c = GetParam();
  const QString dir = makeTbDir(c.profilesIni, c.folders, c.installsIni);
  TProfileList list;
  // The result is tied to the list: true when at least one profile was found usable, false when
  // none was.
  EXPECT_EQ(list.ReadUserProfiles(dir), !c.names.isEmpty());
  EXPECT_EQ(list.Names(), c.names);
  EXPECT_EQ(list.DefProfile, c.defProfile);
  // Exactly the default one carries the flag and the display name.
  for (int i = 0; i < list.Count(); ++i) {
    // With an empty defProfile no name matches, so the loop then demands that no entry has the
    // flag or the display name.
    const bool isDef = list.Name(i).compare(c.defProfile, Qt::CaseInsensitive) == 0;
    EXPECT_EQ(list.Profile(i)->Default, isDef) << list.Name(i).toStdString();
    EXPECT_EQ(list.Profile(i)->ProfileName, isDef ? DefaultUser : list.Name(i));
  }
}

// Some rules depend on each other. The file installs.ini decides, not the Install section in
// profiles.ini: with [InstallABC] naming a.p but no installs.ini, Default=1 still makes b the
// default. If installs.ini names a path that is not listed, such as x, the default stays empty and
// the first profile does not step in. Names are compared without case, so WORK is dropped after
// Work. The byte FC is not valid UTF-8, so that file is read as Windows-1252 and gives the same
// name as its UTF-8 twin.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseRulesTest,
    ::testing::Values(
        ParseCase{"Profile10IsNotSeen",
                  "[Profile0]\nName=a\nPath=a.p\n[Profile9]\nName=j\nPath=j.p\n[Profile10]\nName=k\nPath=k.p\n",
                  {"a.p", "j.p", "k.p"}, {}, {"a", "j"}, "a"},
        ParseCase{"MissingNameReadsAsDefaultRelease", "[Profile0]\nPath=x.default-release\n",
                  {"x.default-release"}, {}, {"default-release"}, "default-release"},
        ParseCase{"SameNameTwiceListsTheFirst",
                  "[Profile0]\nName=Work\nPath=one\n[Profile1]\nName=WORK\nPath=two\n", {"one", "two"}, {},
                  {"Work"}, "Work"},
        ParseCase{"MissingFolderIsSkipped",
                  "[Profile0]\nName=gone\nPath=gone.p\n[Profile1]\nName=here\nPath=here.p\n", {"here.p"}, {},
                  {"here"}, "here"},
        ParseCase{"NoFolderExistsGivesNoDefault", "[Profile0]\nName=gone\nPath=gone.p\nDefault=1\n", {}, {}, {},
                  ""},
        ParseCase{"DefaultOfAMissingProfileDoesNotCount",
                  "[Profile0]\nName=here\nPath=here.p\n[Profile1]\nName=gone\nPath=gone.p\nDefault=1\n",
                  {"here.p"}, {}, {"here"}, "here"},
        ParseCase{"DefaultKeyWithoutInstalls",
                  "[Profile0]\nName=a\nPath=a.p\n[Profile1]\nName=b\nPath=b.p\nDefault=1\n", {"a.p", "b.p"}, {},
                  {"a", "b"}, "b"},
        ParseCase{"InstallsIniWinsOverDefaultKey",
                  "[InstallABC]\nDefault=a.p\nLocked=1\n[Profile0]\nName=a\nPath=a.p\n"
                  "[Profile1]\nName=b\nPath=b.p\nDefault=1\n",
                  {"a.p", "b.p"}, "[ABC]\nDefault=a.p\nLocked=1\n", {"a", "b"}, "a"},
        ParseCase{"InstallsIniMissingLeavesTheDefaultKey",
                  "[InstallABC]\nDefault=a.p\n[Profile0]\nName=a\nPath=a.p\n[Profile1]\nName=b\nPath=b.p\nDefault=1\n",
                  {"a.p", "b.p"}, {}, {"a", "b"}, "b"},
        ParseCase{"InstallsIniNamingAnUnknownPath",
                  "[InstallABC]\nDefault=x\n[Profile0]\nName=a\nPath=a.p\n[Profile1]\nName=b\nPath=b.p\n",
                  {"a.p", "b.p"}, "[ABC]\nDefault=x\n", {"a", "b"}, ""},
        ParseCase{"NoDefaultAnywhereTakesTheFirst", "[Profile1]\nName=b\nPath=b.p\n[Profile0]\nName=a\nPath=a.p\n",
                  {"a.p", "b.p"}, {}, {"a", "b"}, "a"},
        ParseCase{"EmptyPathIsNoProfile", "[Profile0]\nName=root\nPath=\n[Profile1]\nName=b\nPath=b.p\n", {"b.p"}, {},
                  {"b"}, "b"},
        ParseCase{"Utf8NamesAndPaths",
                  "[Profile0]\nName=J\xc3\xbcrgen\nPath=Profile/J\xc3\xbcrgen \xe2\x82\xac.default\n",
                  {QString::fromUtf8("Profile/J\xc3\xbcrgen \xe2\x82\xac.default")}, {},
                  {QString::fromUtf8("J\xc3\xbcrgen")}, QString::fromUtf8("J\xc3\xbcrgen")},
        ParseCase{"Windows1252File", "[Profile0]\nName=J\xfcrgen\nPath=j.p\n", {"j.p"}, {},
                  {QString::fromUtf8("J\xc3\xbcrgen")}, QString::fromUtf8("J\xc3\xbcrgen")}),
    [](const ::testing::TestParamInfo<ParseCase> &info) { return std::string(info.param.what); });

TEST(ProfileListTest, AbsolutePathsAreKept) {
  const QString elsewhere = bvtest::newTempDir(QStringLiteral("elsewhere")) + QStringLiteral("/mail.profile");
  ASSERT_TRUE(QDir().mkpath(elsewhere));
  // The slash after the path is on purpose: the full path must lose it, while the path for display
  // keeps it as the file has it. The list of folders is empty because the profile lies outside
  // this one.
  const QString dir = makeTbDir(("[Profile0]\nName=Far\nIsRelative=0\nPath=" + elsewhere + "/\n").toUtf8(), {});
  TProfileList list;
  ASSERT_TRUE(list.ReadUserProfiles(dir));
  EXPECT_FALSE(list.Profile(0)->Relative);
  EXPECT_EQ(list.GetFullPath(QStringLiteral("far")), elsewhere);
  EXPECT_EQ(list.GetPathName(QStringLiteral("far")), elsewhere + QLatin1Char('/'));
}

TEST(ProfileListTest, NoProfileIsTheDiskTheHomeFolderOrOutsideTheThunderbirdFolder) {
  const QString home = QDir::homePath();
  // A folder above the home folder is refused as well, since it contains the home folder.
  const QString above = QFileInfo(home).absolutePath();
  const QString links = bvtest::newTempDir(QStringLiteral("links"));
  // These links have harmless names, so the check must follow a link to where it leads; comparing
  // the text of the path would let both through.
  ASSERT_TRUE(QFile::link(QStringLiteral("/"), links + QStringLiteral("/disk")));
  ASSERT_TRUE(QFile::link(home, links + QStringLiteral("/home")));
  const QString far = bvtest::newTempDir(QStringLiteral("far")) + QStringLiteral("/x.p");
  ASSERT_TRUE(QDir().mkpath(far));
  struct Case {
    const char *what;
    // Put below Name=x as it stands. Without IsRelative the path counts from the Thunderbird
    // folder and must end strictly below it: "ok.p/../.." ends in the folder above and is refused,
    // "ok.p/../x.p" ends in x.p and is listed. With IsRelative=0 the folder may lie elsewhere, as
    // long as it isn't the root, the home folder or one above it.
    QString section;  // keys of the profile "x"
    bool listed;
  } cases[] = {
      {"the folder above", "Path=..", false},
      {"the Thunderbird folder itself", "Path=.", false},
      {"up and out again", "Path=ok.p/../..", false},
      {"a folder beside it", "Path=../" + QFileInfo(links).fileName(), false},
      {"the root", "IsRelative=0\nPath=/", false},
      {"the home folder", "IsRelative=0\nPath=" + home, false},
      {"the home folder, spelt longer", "IsRelative=0\nPath=" + home + "/./", false},
      {"a folder above the home folder", "IsRelative=0\nPath=" + above, false},
      {"a link to the root", "IsRelative=0\nPath=" + links + "/disk", false},
      {"a link to the home folder", "IsRelative=0\nPath=" + links + "/home/", false},
      {"a relative link to the root", "Path=disk", false},
      {"a detour that stays inside", "Path=ok.p/../x.p", true},
      {"a folder elsewhere", "IsRelative=0\nPath=" + far, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The profile "ok" is valid in each round, so the reading succeeds and the only question left
    // is whether "x" is listed. One bad entry must not cost the user the good ones.
    const QString dir = makeTbDir(
        ("[Profile0]\nName=ok\nPath=ok.p\n[Profile1]\nName=x\n" + c.section + "\n").toUtf8(), {"ok.p", "x.p"});
    // Made in each round but named only by the case "a relative link to the root": the path looks
    // as if it stayed inside, yet it leads out.
    ASSERT_TRUE(QFile::link(QStringLiteral("/"), dir + QStringLiteral("/disk")));
    TProfileList list;
    ASSERT_TRUE(list.ReadUserProfiles(dir));
    EXPECT_EQ(list.Names(), c.listed ? QStringList({"ok", "x"}) : QStringList{"ok"});
  }

  // A list that is left empty says why.
  const QString dir = makeTbDir("[Profile0]\nName=all\nPath=..\n", {});
  TProfileList list;
  EXPECT_FALSE(list.ReadUserProfiles(dir));
  // The reason names the refused profile in quotes, so the user can tell which entry is meant.
  EXPECT_TRUE(list.LastError.contains(QStringLiteral("\"all\""))) << list.LastError.toStdString();
}

// The cases go down the order of preference: a single profile wins even against a DefProfile that
// names another; then DefProfile; then the name default-release; then the name default; then a
// path ending in .default-release; then the first in the list. Names and the ending are compared
// without case.
TEST(ProfileListTest, DefaultProfileRules) {
  struct Case {
    const char *what;
    std::vector<std::pair<QString, QString>> profiles;  // name, path
    // Set before the question is asked; empty lets the later rules decide.
    QString defProfile;
    QString expected;
  };
  const std::vector<Case> cases = {
      {"none", {}, {}, {}},
      {"single", {{"only", "o.p"}}, "other", "only"},
      {"DefProfile", {{"a", "a.p"}, {"b", "b.p"}}, "b", "b"},
      {"default-release", {{"a", "a.p"}, {"default", "d.p"}, {"Default-Release", "r.p"}}, {}, "Default-Release"},
      {"default", {{"a", "a.p"}, {"Default", "d.p"}}, {}, "Default"},
      {"extension", {{"a", "a.p"}, {"b", "x.DEFAULT-RELEASE"}}, {}, "b"},
      {"first", {{"a", "a.p"}, {"b", "b.p"}}, {}, "a"},
  };
  for (const Case &c : cases) {
    TProfileList list;
    // Added without the default flag, so DefProfile comes only from the line below. AddProfile
    // takes the full path as given and does not look for the folder on disk.
    for (const auto &[name, path] : c.profiles) list.AddProfile(name, path, "/x/" + path, true, false);
    list.DefProfile = c.defProfile;
    EXPECT_EQ(list.DefaultProfile(), c.expected) << c.what;
    if (!c.expected.isEmpty()) {
      // DefaultProfile is more than a query: it stores its choice in DefProfile and gives that
      // profile the display name. Calling it changes the list.
      EXPECT_EQ(list.DefProfile, c.expected) << c.what;
      EXPECT_EQ(list.GetProfileName(c.expected), DefaultUser) << c.what;
    }
  }
}

TEST(ProfileListTest, AddProfileTakesTheFirstDefault) {
  TProfileList list;
  // The result is the index of the new entry.
  EXPECT_EQ(list.AddProfile("a", "a.p", "/x/a.p", true, false), 0);
  EXPECT_EQ(list.AddProfile("b", "b.p", "/x/b.p", true, true), 1);
  // "c" also asks to be the default, but "b" came first and keeps the place; "c" goes by its own
  // name.
  EXPECT_EQ(list.AddProfile("c", "c.p", "/x/c.p", true, true), 2);
  EXPECT_EQ(list.DefProfile, QStringLiteral("b"));
  EXPECT_EQ(list.Profile(1)->ProfileName, DefaultUser);
  EXPECT_EQ(list.Profile(2)->ProfileName, QStringLiteral("c"));
  EXPECT_TRUE(list.IsInList("B"));
  EXPECT_TRUE(list.NotInList("d"));
}

TEST(ProfileListTest, ThunderbirdDirFollowsWhereProfilesIniIs) {
  const QString home = QDir::homePath();
  // With no profiles.ini in either place, the usual folder is the answer, even though it need not
  // exist.
  EXPECT_EQ(GetThunderbirdDir(), home + QStringLiteral("/.thunderbird/"));
  const QString snap = home + QStringLiteral("/snap/thunderbird/common/.thunderbird/");
  bvtest::writeFile(snap + QStringLiteral("profiles.ini"), "[General]\n");
  EXPECT_EQ(GetThunderbirdDir(), snap);
  // Both places now have a profiles.ini, and the usual folder wins over the snap one. The order of
  // these steps matters: written first, this file would hide the snap case.
  bvtest::writeFile(home + QStringLiteral("/.thunderbird/profiles.ini"), "[General]\n");
  EXPECT_EQ(GetThunderbirdDir(), home + QStringLiteral("/.thunderbird/"));
  // Both trees are deleted whole from the home folder, so the test must run with a home folder
  // that holds no real mail. Left behind, the files would also change what GetThunderbirdDir
  // answers in later tests.
  QDir(home + QStringLiteral("/snap")).removeRecursively();
  QDir(home + QStringLiteral("/.thunderbird")).removeRecursively();
}

// ---------------------------------------------------------------- rewriting

class AdjustTest : public FixtureProfilesTest {
 protected:
  // The tests read the files through these paths, not through the list, to see what was really
  // written.
  QString profilesIni() const { return tb + QStringLiteral("/profiles.ini"); }
  QString installsIni() const { return tb + QStringLiteral("/installs.ini"); }
};

TEST_F(AdjustTest, MovedOutsideBecomesAbsoluteAndTheInstallationsFollow) {
  const QString moved = bvtest::newTempDir(QStringLiteral("moved")) + QStringLiteral("/Post Fach");
  ASSERT_TRUE(QDir().mkpath(moved));
  // The result is the path for display: for a folder outside Thunderbird's, the absolute path
  // without the slash at its end. The profile is found although the name is spelt with other
  // capitals.
  EXPECT_EQ(list.AdjustUserProfiles(tb, moved + QLatin1Char('/'), QStringLiteral("Default-Release")), moved);

  const TMailProfile *p = list.Profile(0);
  EXPECT_EQ(p->FullPath, moved);
  EXPECT_EQ(p->Path, moved);
  EXPECT_FALSE(p->Relative);

  // No byte-order mark, no section of ours, and Thunderbird's other entries as they were.
  const QByteArray bytes = bvtest::readFile(profilesIni());
  EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
  EXPECT_FALSE(bytes.contains("Unicode"));
  // Thunderbird's own line ends.
  EXPECT_FALSE(bytes.contains('\r'));
  EXPECT_FALSE(bvtest::readFile(installsIni()).contains('\r'));
  const QString dump = pythonDump(profilesIni(), QStringLiteral("utf-8"));
  // Order and entries are those of the old file; only the installation's Default and Profile0's
  // IsRelative and Path differ. Default=1 stays with Profile1, although default-release is the
  // default in use: moving a folder does not change which profile is marked. One arg() fills both
  // places of %1.
  EXPECT_EQ(dump, QStringLiteral("Install4F96D1932A9F858E/Default=%1\n"
                                 "Install4F96D1932A9F858E/Locked=1\n"
                                 "Profile1/Name=default\n"
                                 "Profile1/IsRelative=1\n"
                                 "Profile1/Path=ab12cd34.default\n"
                                 "Profile1/Default=1\n"
                                 "Profile0/Name=default-release\n"
                                 "Profile0/IsRelative=0\n"
                                 "Profile0/Path=%1\n"
                                 "General/StartWithLastProfile=1\n"
                                 "General/Version=2\n")
                      .arg(moved));
  EXPECT_EQ(pythonDump(installsIni(), QStringLiteral("utf-8")),
            QStringLiteral("4F96D1932A9F858E/Default=%1\n4F96D1932A9F858E/Locked=1\n").arg(moved));

  // Read again, the moved profile is found where it now lies and is still the default.
  TProfileList again;
  // Closes the circle: had installs.ini kept the old path, it would now name an unknown one and
  // the default would be empty.
  ASSERT_TRUE(again.ReadUserProfiles(tb));
  EXPECT_EQ(again.GetFullPath(QStringLiteral("default-release")), moved);
  EXPECT_EQ(again.DefProfile, QStringLiteral("default-release"));
}

TEST_F(AdjustTest, MovedInsideBecomesRelative) {
  const QString moved = tb + QStringLiteral("/Profiles/ab12cd34.default");
  ASSERT_TRUE(QDir().mkpath(moved));
  // Inside the Thunderbird folder the display path has the placeholder, while the file gets the
  // bare relative path checked below.
  EXPECT_EQ(list.AdjustUserProfiles(tb + QLatin1Char('/'), moved, QStringLiteral("default")),
            QStringLiteral("<Thunderbird>/Profiles/ab12cd34.default"));
  EXPECT_TRUE(list.Profile(1)->Relative);
  EXPECT_EQ(list.Profile(1)->FullPath, moved);

  TMemIniFile ini(profilesIni());
  EXPECT_EQ(ini.ReadString("Profile1", "Path", ""), QStringLiteral("Profiles/ab12cd34.default"));
  EXPECT_EQ(ini.ReadString("Profile1", "IsRelative", ""), QStringLiteral("1"));
  EXPECT_EQ(ini.ReadString("Profile1", "Default", ""), QStringLiteral("1"));
  // The other profile and the installation's default are untouched.
  EXPECT_EQ(ini.ReadString("Profile0", "Path", ""), QStringLiteral("cd34ef56.default-release"));
  // Profile0 is the default by way of installs.ini only, and the rewrite must not add a Default
  // key to it.
  EXPECT_FALSE(ini.ValueExists("Profile0", "Default"));
  EXPECT_EQ(ini.ReadString("Install4F96D1932A9F858E", "Default", ""), QStringLiteral("cd34ef56.default-release"));
  EXPECT_EQ(TMemIniFile(installsIni()).ReadString("4F96D1932A9F858E", "Default", ""),
            QStringLiteral("cd34ef56.default-release"));
}

TEST_F(AdjustTest, EveryInstallationOfTheOldFolderFollows) {
  // A second installation names the same folder absolutely, a third another profile.
  bvtest::writeFile(installsIni(), ("[4F96D1932A9F858E]\nDefault=cd34ef56.default-release\nLocked=1\n\n"
                                    "[0123ABCD]\nDefault=" + tb + "/ab12cd34.default/\n\n"
                                    "[FEDC]\nDefault=ab12cd34.default\n").toUtf8());
  // This folder is never created: AdjustUserProfiles writes the new path without asking whether
  // the folder exists, so the caller has to put the data there first.
  const QString moved = bvtest::newTempDir(QStringLiteral("far")) + QStringLiteral("/p");
  list.AdjustUserProfiles(tb, moved, QStringLiteral("default"));
  const TMemIniFile installs(installsIni());
  EXPECT_EQ(installs.ReadString("4F96D1932A9F858E", "Default", ""), QStringLiteral("cd34ef56.default-release"));
  // This entry was absolute and ended in a slash, the next one is relative; both mean the old
  // folder of "default" and both follow. Comparing the text alone would miss one of them and leave
  // that installation with the old folder.
  EXPECT_EQ(installs.ReadString("0123ABCD", "Default", ""), moved);
  EXPECT_EQ(installs.ReadString("FEDC", "Default", ""), moved);
  EXPECT_FALSE(bvtest::readFile(installsIni()).startsWith("\xEF\xBB\xBF"));
}

TEST_F(AdjustTest, TheThunderbirdFolderItselfIsWrittenAbsolute) {
  // Relative to itself the folder would be an empty path or ".", and the reading rules above list
  // neither as a profile. So it is written absolute, although it isn't outside.
  list.AdjustUserProfiles(tb, tb, QStringLiteral("default"));
  EXPECT_FALSE(list.Profile(1)->Relative);
  EXPECT_EQ(TMemIniFile(profilesIni()).ReadString("Profile1", "Path", ""), tb);
}

TEST_F(AdjustTest, RenumberedSectionsAddressTheProfilesOwnSection) {
  // Thunderbird rewrote its file since the list was read: the numbers swapped.
  bvtest::writeFile(profilesIni(),
                    "[Profile0]\nName=default\nIsRelative=1\nPath=ab12cd34.default\nDefault=1\n\n"
                    "[Profile1]\nName=default-release\nIsRelative=1\nPath=cd34ef56.default-release\n\n"
                    "[General]\nStartWithLastProfile=1\nVersion=2\n");
  const QString moved = tb + QStringLiteral("/new.default");
  // The list still remembers section 1 for "default", which is now the section of default-release.
  // Writing by that number would send the wrong profile to the new folder.
  list.AdjustUserProfiles(tb, moved, QStringLiteral("default"));
  TMemIniFile ini(profilesIni());
  EXPECT_EQ(ini.ReadString("Profile0", "Path", ""), QStringLiteral("new.default"));
  EXPECT_EQ(ini.ReadString("Profile1", "Path", ""), QStringLiteral("cd34ef56.default-release"));
  // The remembered number is brought up to date, while the position in the list stays 1.
  EXPECT_EQ(list.Profile(1)->Section, 0);
}

TEST_F(AdjustTest, RefusalsLeaveFilesAndListAsTheyWere) {
  const QByteArray before = bvtest::readFile(profilesIni());
  const QByteArray installsBefore = bvtest::readFile(installsIni());

  // A name that is not in the list is refused before a file is touched.
  EXPECT_THROW(list.AdjustUserProfiles(tb, "/x/y", QStringLiteral("nobody")), EProfileError);

  // The profile's section is gone from the file.
  bvtest::writeFile(profilesIni(), "[Profile0]\nName=default-release\nPath=cd34ef56.default-release\n");
  // The list still knows "default", but its section is gone from the file. The call fails instead
  // of adding a new section or writing into another profile's.
  EXPECT_THROW(list.AdjustUserProfiles(tb, "/x/y", QStringLiteral("default")), EProfileError);
  EXPECT_EQ(bvtest::readFile(profilesIni()), QByteArray("[Profile0]\nName=default-release\nPath=cd34ef56.default-release\n"));
  // Puts the full file back, since the next step must fail at the saving and not at the search for
  // the section.
  bvtest::writeFile(profilesIni(), before);

  // A save that fails half way (also for root): the old file stays, the list too.
  {
    // No file may grow beyond 16 bytes while this object lives, so the write itself fails. The
    // braces end the limit before the test goes on.
    bvtest::FileSizeLimit limit(16);
    EXPECT_THROW(list.AdjustUserProfiles(tb, "/x/y", QStringLiteral("default")), EWriteError);
  }
  EXPECT_EQ(bvtest::readFile(profilesIni()), before);
  EXPECT_EQ(bvtest::readFile(installsIni()), installsBefore);
  EXPECT_EQ(list.Profile(1)->Path, QStringLiteral("ab12cd34.default"));
  // Hidden files are listed too, so a temporary file left by the failed save would show up.
  EXPECT_EQ(QDir(tb).entryList(QDir::Files | QDir::Hidden), (QStringList{"installs.ini", "profiles.ini"}));

  // profiles.ini vanished: nothing is made up in its place.
  ASSERT_TRUE(QFile::remove(profilesIni()));
  // Another type of error than above: the file could not be opened, which callers can tell from a
  // missing profile.
  EXPECT_THROW(list.AdjustUserProfiles(tb, "/x/y", QStringLiteral("default")), EFOpenError);
  EXPECT_FALSE(QFile::exists(profilesIni()));
}

TEST_F(AdjustTest, BothFilesChangeTogetherOrNotAtAll) {
  // More installations than profiles: installs.ini is the bigger file, so a
  // disk that fills after profiles.ini was written stops the second one.
  QByteArray installs = bvtest::readFile(installsIni());
  // Adds installations until installs.ini is at least four times the size of profiles.ini. Their
  // folders lie elsewhere, so none of them has to follow the move.
  for (int i = 0; installs.size() < 4 * bvtest::readFile(profilesIni()).size(); ++i)
    installs += "\n[" + QByteArray::number(0xA000 + i, 16) + "]\nDefault=/elsewhere/profile" + QByteArray::number(i) +
                "\nLocked=1\n";
  bvtest::writeFile(installsIni(), installs);
  const QByteArray before = bvtest::readFile(profilesIni());
  const QString moved = tb + QStringLiteral("/new");
  {
    // The new path "new" is shorter than "cd34ef56.default-release", so the rewritten profiles.ini
    // fits within its old size plus 32 bytes. installs.ini, at four times that size, does not.
    bvtest::FileSizeLimit limit(rlim_t(before.size() + 32));
    EXPECT_THROW(list.AdjustUserProfiles(tb, moved, QStringLiteral("default-release")), EWriteError);
  }
  // profiles.ini alone could have been saved, yet it must keep its old contents: otherwise the two
  // files would name different folders for one profile.
  EXPECT_EQ(bvtest::readFile(profilesIni()), before);
  EXPECT_EQ(bvtest::readFile(installsIni()), installs);
  EXPECT_EQ(list.Profile(0)->Path, QStringLiteral("cd34ef56.default-release"));
  EXPECT_EQ(QDir(tb).entryList(QDir::Files | QDir::Hidden), (QStringList{"installs.ini", "profiles.ini"}));

  // With room for both, both name the new folder.
  EXPECT_EQ(list.AdjustUserProfiles(tb, moved, QStringLiteral("default-release")), QStringLiteral("<Thunderbird>/new"));
  EXPECT_EQ(TMemIniFile(profilesIni()).ReadString("Profile0", "Path", ""), QStringLiteral("new"));
  EXPECT_EQ(TMemIniFile(installsIni()).ReadString("4F96D1932A9F858E", "Default", ""), QStringLiteral("new"));
  EXPECT_EQ(QDir(tb).entryList(QDir::Files | QDir::Hidden), (QStringList{"installs.ini", "profiles.ini"}));
}

TEST_F(AdjustTest, NoProfileIsMovedToTheDiskOrTheHomeFolder) {
  const QByteArray before = bvtest::readFile(profilesIni());
  const QByteArray installsBefore = bvtest::readFile(installsIni());
  // The same folders that reading refuses are refused as a target; otherwise the profile would
  // vanish from the list at the next reading. A slash after the home folder makes no difference.
  for (const QString &root : {QStringLiteral("/"), QDir::homePath(), QDir::homePath() + QStringLiteral("/"),
                              QFileInfo(QDir::homePath()).absolutePath()}) {
    SCOPED_TRACE(root.toStdString());
    EXPECT_THROW(list.AdjustUserProfiles(tb, root, QStringLiteral("default")), EProfileError);
  }
  EXPECT_EQ(bvtest::readFile(profilesIni()), before);
  EXPECT_EQ(bvtest::readFile(installsIni()), installsBefore);
  EXPECT_EQ(list.Profile(1)->Path, QStringLiteral("ab12cd34.default"));
}

TEST(ReplaceFilesTogetherTest, AllFilesOrNone) {
  const QString dir = bvtest::newTempDir(QStringLiteral("together"));
  const QString a = dir + QStringLiteral("/a.ini"), b = dir + QStringLiteral("/b.ini");
  const QString folder = dir + QStringLiteral("/folder.ini");
  const QString elsewhere = bvtest::newTempDir(QStringLiteral("linked")) + QStringLiteral("/real.ini");
  const QString link = dir + QStringLiteral("/link.ini");
  // Brings back the starting state before each round: "a" with mode 0640, no "b", the old contents
  // behind the link, and a folder in the way. The link itself is not made anew, so it has to
  // survive all the rounds.
  auto reset = [&]() {
    bvtest::writeFile(a, "old a");
    ::chmod(QFile::encodeName(a).constData(), 0640);
    QFile::remove(b);
    bvtest::writeFile(elsewhere, "old real");
    ASSERT_TRUE(QDir().mkpath(folder));
  };
  ASSERT_TRUE(QFile::link(elsewhere, link));
  // Includes hidden entries, so temporary files left in the folder are noticed.
  auto listing = [&]() { return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); };

  // Both are written: the old file keeps its mode, a link stays a link.
  reset();
  // Covers three kinds of target in one call: a file that exists, one that does not exist yet, and
  // a link.
  ReplaceFilesTogether({{a, "new a"}, {b, "new b"}, {link, "new real"}});
  EXPECT_EQ(bvtest::readFile(a), QByteArray("new a"));
  EXPECT_EQ(bvtest::readFile(b), QByteArray("new b"));
  // A new file put in the old one's place would otherwise have the mode of a fresh file.
  EXPECT_EQ(mkfix::modeBits(a), 0640u);
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  EXPECT_EQ(bvtest::readFile(elsewhere), QByteArray("new real"));
  EXPECT_EQ(listing(), (QStringList{"a.ini", "b.ini", "folder.ini", "link.ini"}));

  struct Case {
    const char *what;
    // The files in the order given to the call. The position of the bad one decides how much has
    // to be undone. "a.ini/sub" cannot be written because a.ini is a file and not a folder, and
    // "none" is a folder that does not exist.
    std::vector<TNewContents> files;
    // The path that the error message has to contain, so that the user learns which of the files
    // was at fault.
    QString failing;
  } cases[] = {
      // The last file cannot take its place (a folder is in the way): the
      // ones already replaced are put back.
      {"the last rename fails", {{a, "new a"}, {link, "new real"}, {folder, "x"}}, folder},
      {"the first write fails", {{dir + QStringLiteral("/a.ini/sub"), "x"}, {a, "new a"}}, dir + QStringLiteral("/a.ini/sub")},
      {"a write in the middle fails", {{a, "new a"}, {dir + QStringLiteral("/none/b.ini"), "x"}, {link, "new real"}},
       dir + QStringLiteral("/none/b.ini")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    try {
      ReplaceFilesTogether(c.files);
      // Reached only if the call did not throw; without it a wrongly successful call would have no
      // failure of its own at this point.
      ADD_FAILURE() << "no error";
    } catch (const EWriteError &e) {
      EXPECT_TRUE(e.Message().contains(c.failing)) << e.Message().toStdString();
      EXPECT_NE(e.ErrorCode(), 0);
    }
    EXPECT_EQ(bvtest::readFile(a), QByteArray("old a"));
    EXPECT_EQ(mkfix::modeBits(a), 0640u);
    EXPECT_EQ(bvtest::readFile(elsewhere), QByteArray("old real"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(listing(), (QStringList{"a.ini", "folder.ini", "link.ini"}));
    // The file behind the link lives in another folder, so that one is searched for leftovers as
    // well.
    EXPECT_EQ(QDir(QFileInfo(elsewhere).absolutePath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"real.ini"});
  }
}

TEST(ProfileListTest, RewriteKeepsAByteOrderMarkTheFileHad) {
  const QString dir = makeTbDir("\xEF\xBB\xBF[Profile0]\nName=Mail\nIsRelative=1\nPath=m.p\n", {"m.p"});
  TProfileList list;
  ASSERT_TRUE(list.ReadUserProfiles(dir));
  // Utf8 stands for a file with the mark, Utf8NoBom for one without, as in the fixture. The list
  // keeps what it found.
  EXPECT_EQ(list.TbEnc, TIniEncoding::Utf8);
  list.AdjustUserProfiles(dir, dir + QStringLiteral("/n.p"), QStringLiteral("mail"));
  const QByteArray bytes = bvtest::readFile(dir + QStringLiteral("/profiles.ini"));
  // The section follows the mark directly, so the mark is there once and was neither dropped nor
  // doubled.
  EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF[Profile0]"));
  EXPECT_TRUE(bytes.contains("Path=n.p"));
}

TEST(ProfileListTest, RewriteKeepsCrLfLineEndsTheFileHad) {
  // A profiles.ini that came from Windows.
  const QString dir = makeTbDir("[Profile0]\r\nName=Mail\r\nIsRelative=1\r\nPath=m.p\r\n\r\n"
                                "[InstallAB]\r\nDefault=m.p\r\n",
                                {"m.p"}, "[AB]\r\nDefault=m.p\r\n");
  TProfileList list;
  ASSERT_TRUE(list.ReadUserProfiles(dir));
  list.AdjustUserProfiles(dir, dir + QStringLiteral("/n.p"), QStringLiteral("mail"));
  const QByteArray bytes = bvtest::readFile(dir + QStringLiteral("/profiles.ini"));
  EXPECT_TRUE(bytes.startsWith("[Profile0]\r\nName=Mail\r\n")) << bytes.constData();
  // Each CR LF also counts as one LF, so equal counts mean that no line ends in a bare LF,
  // including the lines that were rewritten.
  EXPECT_EQ(bytes.count("\n"), bytes.count("\r\n"));
  EXPECT_TRUE(bytes.contains("Path=n.p\r\n"));
  const QByteArray installs = bvtest::readFile(dir + QStringLiteral("/installs.ini"));
  // installs.ini keeps its own line ends too, and its relative path changes along with the one in
  // profiles.ini.
  EXPECT_TRUE(installs.startsWith("[AB]\r\nDefault=n.p\r\n")) << installs.constData();
  EXPECT_EQ(installs.count("\n"), installs.count("\r\n"));
}
