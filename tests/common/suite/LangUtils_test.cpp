// Language start-up: codes and identifiers, the user's language from the
// environment, environment expansion and where the language setting file lies.
#include "suite/LangUtils.h"

#include "BuConsts.h"
#include "GnuGetText.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

TEST(LangTable, HoldsTheLanguagesInOrderWithTheirIdentifiers) {
  const QStringList codes = QStringLiteral(
      "af ar be bg bo ca co cs cy da de el en es et fa fi fo fr fy ga gd gl hi hr hu hy id ii is it ja ka "
      "kk ko ku ky lb lo lt lv mi mk mn mt ne nl no om or pa pl ps pt rm ro ru sa se sk sl so sq st sv sw "
      "ta th tk tr tt ug uk ur uz ve vi wo xh yo zh zu").split(QLatin1Char(' '));
  // The loop indexes codes up to 81, so a wrong count has to stop the test here.
  ASSERT_EQ(codes.size(), 82);
  for (int i = 0; i < 82; ++i) {
    EXPECT_EQ(QString::fromLatin1(LangTable[i].ShortName), codes[i]);
    // An identifier holds the primary language in its low ten bits and the sub-language in the six
    // above. For German, 0x0407 is language 7 with sub-language 1, as 0x0407 & 0xFC00 gives
    // 0x0400.
    const uint32_t id = LangTable[i].Id;
    // These three do not use sub-language 1: Spanish has 3 (0x0C00), Irish and Chinese have 2
    // (0x0800). They are compared in full because the mask test below would fail for them.
    if (codes[i] == QLatin1String("es")) EXPECT_EQ(id, 0x0C0Au);
    else if (codes[i] == QLatin1String("ga")) EXPECT_EQ(id, 0x083Cu);
    else if (codes[i] == QLatin1String("zh")) EXPECT_EQ(id, 0x0804u);
    else EXPECT_EQ(id & 0xFC00u, 0x0400u) << codes[i].toStdString();  // sub-language 1
    // Every identifier of the table has a locale name and comes back from it.
    const QString name = LcidToLangCode(id);
    // Norwegian Bokmål is "no" in the table and nb-NO as a locale name.
    const QString lang = codes[i] == QLatin1String("no") ? QStringLiteral("nb") : codes[i];
    // The hyphen makes the whole language part count, so a longer code that merely begins with the
    // same letters does not pass.
    EXPECT_TRUE(name.startsWith(lang + QLatin1Char('-'))) << codes[i].toStdString() << " " << name.toStdString();
    // The way back is tried with the full name and with the bare code. Both must give the table's
    // identifier, so a bare code stands for the region listed in the table.
    EXPECT_EQ(LangCodeToLcid(name), id) << name.toStdString();
    EXPECT_EQ(LangCodeToLcid(codes[i]), id) << codes[i].toStdString();
  }
  EXPECT_EQ(LangTable[10].Id, 0x0407u);  // de
  EXPECT_EQ(LangTable[18].Id, 0x040Cu);  // fr
}

// Case does not matter, "_" works like "-", and an encoding after the dot is dropped. An unlisted
// region falls back to the language, so de-BE gives 0x0407, while de_AT has its own 0x0C07. The
// modifier is not simply dropped: sr_RS@latin gives the identifier of Serbian in Latin script.
// Unknown or too short codes and the names C and POSIX give 0.
TEST(LangCodes, CodesToIdentifiers) {
  const struct {
    const char *code;
    uint32_t lcid;
  } cases[] = {
      {"de", 0x0407},       {"DE", 0x0407},        {"de-DE", 0x0407},     {"de_DE.UTF-8", 0x0407},
      {"de_AT", 0x0C07},    {"de-at", 0x0C07},     {"de-CH", 0x0807},     {"de-BE", 0x0407},
      {"en", 0x0409},       {"en-US", 0x0409},     {"en-GB", 0x0809},     {"en_GB.utf8", 0x0809},
      {"fr", 0x040C},       {"fr-CA", 0x0C0C},     {"es", 0x0C0A},        {"pt-PT", 0x0816},
      {"pt_BR", 0x0416},    {"nb_NO", 0x0414},     {"nn", 0x0814},        {"zh-Hans-CN", 0x0804},
      {"zh_TW", 0x0404},    {"sr_RS@latin", 0x241A}, {"he", 0x040D},
      {"", 0},              {"d", 0},              {"x", 0},              {"xx", 0},
      {"xx-YY", 0},         {"C", 0},              {"POSIX", 0},
  };
  for (const auto &c : cases) EXPECT_EQ(LangCodeToLcid(QString::fromLatin1(c.code)), c.lcid) << c.code;
}

// An unlisted variant is resolved by its primary language: 0x1C07 & 0x03FF is 7, which is German,
// so the name becomes de-DE. If the primary language is unknown as well, the name is empty.
TEST(LangCodes, IdentifiersToNames) {
  EXPECT_EQ(LcidToLangCode(0x0407), QStringLiteral("de-DE"));
  EXPECT_EQ(LcidToLangCode(0x0C07), QStringLiteral("de-AT"));
  EXPECT_EQ(LcidToLangCode(0x0409), QStringLiteral("en-US"));
  EXPECT_EQ(LcidToLangCode(0x1C07), QStringLiteral("de-DE"));  // unlisted German variant
  EXPECT_EQ(LcidToLangCode(0), QString());
  EXPECT_EQ(LcidToLangCode(0x03FF), QString());
}

// LC_ALL goes before LC_MESSAGES, and that before LANG. LANGUAGE is looked at only when the locale
// found this way is a real one, and then its first usable entry wins: "C:de" skips C and gives
// "de", not the "de-AT" of LANG. Encoding and modifier do not appear in the result, so sr_RS@latin
// becomes sr-RS.
TEST(LangCodes, UserLanguageFromTheEnvironment) {
  const struct {
    const char *language, *lcAll, *lcMessages, *lang;
    const char *expected;
  } cases[] = {
      {"", "", "", "de_DE.UTF-8", "de-DE"},
      {"", "", "", "C.UTF-8", ""},
      {"", "", "", "", ""},
      {"", "", "", "POSIX", ""},
      {"fr:de", "", "", "de_DE.UTF-8", "fr"},
      {"pt_BR:pt", "", "", "en_US.UTF-8", "pt-BR"},
      {"fr", "", "", "C", ""},  // the C library ignores LANGUAGE in the "C" locale
      {"fr", "", "", "", ""},
      {"", "it_IT.UTF-8", "es_ES.UTF-8", "de_DE.UTF-8", "it-IT"},
      {"", "", "es_ES.UTF-8", "de_DE.UTF-8", "es-ES"},
      {"", "", "sr_RS@latin", "", "sr-RS"},
      {"C:de", "", "", "de_AT.UTF-8", "de"},
  };
  for (const auto &c : cases) {
    // Each case starts from an empty environment of its own, so neither the variables of the
    // machine nor those of the case before can leak in.
    QProcessEnvironment env;
    const auto set = [&](const char *name, const char *value) {
      // An empty column means the variable is absent, not that it is set to an empty value.
      if (*value) env.insert(QString::fromLatin1(name), QString::fromLatin1(value));
    };
    set("LANGUAGE", c.language);
    set("LC_ALL", c.lcAll);
    set("LC_MESSAGES", c.lcMessages);
    set("LANG", c.lang);
    EXPECT_EQ(GetUserLanguageCode(env), QString::fromLatin1(c.expected))
        << c.language << "|" << c.lcAll << "|" << c.lcMessages << "|" << c.lang;
  }
  // A German interface gives de-DE and the identifier of German.
  QProcessEnvironment de;
  de.insert(QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8"));
  // Joins both steps: the environment gives de-DE, and that name gives the identifier.
  EXPECT_EQ(LangCodeToLcid(GetUserLanguageCode(de)), 0x0407u);
}

class ExpandEnvVarsTest : public ::testing::Test {
 protected:
  // One variable has a value and one is set but empty. The empty one must vanish from the text,
  // unlike an unknown name, which stays.
  bvtest::ScopedEnv test{"BV_LANG_TEST", "value"}, empty{"BV_LANG_EMPTY", ""};
  // These names are removed from the environment because a real variable would win over the folder
  // that stands in for it, and the expected paths would then be wrong.
  bvtest::ScopedEnv appData{"APPDATA", std::nullopt}, localAppData{"LOCALAPPDATA", std::nullopt},
      userProfile{"USERPROFILE", std::nullopt}, temp{"TEMP", std::nullopt};
};

TEST_F(ExpandEnvVarsTest, ReplacesKnownNamesAndKeepsEverythingElse) {
  // The expected folders are asked for at run time, as they differ between users and machines.
  const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  const QString home = QDir::homePath();
  const QString tmp = QDir::tempPath();
  const struct {
    QString text, expected;
  } cases[] = {
      {QStringLiteral("%BV_LANG_TEST%"), QStringLiteral("value")},
      {QStringLiteral("a%BV_LANG_TEST%b%BV_LANG_TEST%c"), QStringLiteral("avaluebvaluec")},
      {QStringLiteral("%bv_lang_test%"), QStringLiteral("value")},
      {QStringLiteral("x%BV_LANG_EMPTY%y"), QStringLiteral("xy")},
      {QStringLiteral("%APPDATA%/MyCfg/"), config + QStringLiteral("/MyCfg/")},
      {QStringLiteral("%AppData%"), config},
      {QStringLiteral("%LOCALAPPDATA%/x"), data + QStringLiteral("/x")},
      {QStringLiteral("%USERPROFILE%"), home},
      {QStringLiteral("%TEMP%|%tmp%"), tmp + QLatin1Char('|') + tmp},
      // Unknown names stay as written instead of vanishing.
      {QStringLiteral("%BV_NO_SUCH_VAR%/x"), QStringLiteral("%BV_NO_SUCH_VAR%/x")},
      {QStringLiteral("%BV_NO_SUCH_VAR%BV_LANG_TEST%"), QStringLiteral("%BV_NO_SUCH_VAR%BV_LANG_TEST%")},
      {QStringLiteral("%BV_NO_SUCH_VAR%x%BV_LANG_TEST%"), QStringLiteral("%BV_NO_SUCH_VAR%xvalue")},
      {QStringLiteral("%%"), QStringLiteral("%%")},
      // A single "%" ends the expansion; the rest stays unchanged.
      {QStringLiteral("/cfg/50%/x"), QStringLiteral("/cfg/50%/x")},
      {QStringLiteral("%BV_LANG_TEST%/50%/%BV_LANG_TEST"), QStringLiteral("value/50%/%BV_LANG_TEST")},
      {QStringLiteral("%BV_LANG_TEST%/50%"), QStringLiteral("value/50%")},
      {QString(), QString()},
  };
  // The text is read from left to right in pairs of "%". In "%BV_NO_SUCH_VAR%BV_LANG_TEST%" the
  // unknown name uses up the second sign, so the third stands alone and the known name is not
  // replaced. With an "x" and another "%" in between, the known name has its own pair and becomes
  // "value".
  for (const auto &c : cases) EXPECT_EQ(ExpandEnvVars(c.text), c.expected) << c.text.toStdString();
}

TEST_F(ExpandEnvVarsTest, AnEnvironmentVariableWinsOverTheFolderName) {
  // The fixture removed this variable; setting it through the same member lets the fixture's end
  // restore the state from before the test.
  appData.set("/srv/appdata");
  EXPECT_EQ(ExpandEnvVars(QStringLiteral("%APPDATA%/x")), QStringLiteral("/srv/appdata/x"));
}

TEST(LangPaths, IsRootedPath) {
  EXPECT_TRUE(IsRootedPath(QStringLiteral("/x")));
  // A path behind a label in colons counts as rooted as well, not just one that begins with a
  // slash.
  EXPECT_TRUE(IsRootedPath(QStringLiteral(":Label:/x")));
  EXPECT_FALSE(IsRootedPath(QStringLiteral("sub/my.ini")));
  EXPECT_FALSE(IsRootedPath(QStringLiteral("my.ini")));
  EXPECT_FALSE(IsRootedPath(QString()));
}

// InitLanguage on a program-like folder with its own catalogues, with the
// setting file below the application-data folder or wherever the options put it.
class InitLanguageTest : public ::testing::Test {
 protected:
  // Restored after TearDown, once the language is switched back.
  bvtest::ScopedValue<QString> prgPath{PrgPath}, prgName{PrgName, QStringLiteral("Mailkeep")}, cfg{CfgFileName};
  // A C locale yields no user language, so a test sees one only after it sets LANG itself. The
  // other two are removed because they would go before LANG.
  bvtest::ScopedEnv lang{"LANG", "C.UTF-8"}, lcAll{"LC_ALL", std::nullopt}, lcMessages{"LC_MESSAGES", std::nullopt};
  QString prg, config;

  void SetUp() override {
    prg = bvtest::newTempDir(QStringLiteral("prg")) + QLatin1Char('/');
    PrgPath = prg;
    config = GetUserAppDataDir() + QLatin1Char('/');
    // Unlike the program folder, the application-data folder is not new for each test. A setting
    // file left there would decide the language of the next one.
    QDir(config + QStringLiteral("Borvane6")).removeRecursively();
    SetLocaleBaseDir(QString());
  }
  void TearDown() override {
    // The language is process-wide state that no scoped member covers, so it is put back by hand
    // here, together with its code and identifier.
    UseLanguage(QString());
    CurrentLanguage.clear();
    CurrentLcid = 0;
  }

  // The file has a second section behind the language, so the code must be found among other
  // settings.
  static void writeCfg(const QString &file, const QString &langId) {
    bvtest::writeFile(file, ("[Language]\r\nLangID=" + langId + "\r\n\r\n[Config]\r\nDarkMode=1\r\n").toUtf8());
  }

  // Builds the test catalogues into <prg>/locale.
  void buildCatalogues() {
    QDirIterator it(QStringLiteral(BV_SOURCE_DIR "/tests/common/data/locale"), {QStringLiteral("*.po")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QFileInfo po(it.next());
      // The language is the name of the folder that holds the .po file: de/x.po becomes
      // locale/de/LC_MESSAGES/x.mo, the layout gettext looks for.
      const QString outDir = prg + QStringLiteral("locale/") + po.dir().dirName() + QStringLiteral("/LC_MESSAGES");
      QDir().mkpath(outDir);
      // Needs msgfmt on the machine. A failed run ends only this helper, at the first catalogue
      // that cannot be built, and the calling test continues.
      const auto r = bvtest::run(QStringLiteral("msgfmt"),
                                 {QStringLiteral("-o"), outDir + QLatin1Char('/') + po.completeBaseName() +
                                                            QStringLiteral(".mo"), po.filePath()});
      ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    }
  }

  // The defaults give the usual place of the setting file, and the expected paths below count on
  // them. A test passes its own folder or name only where that is its subject.
  void init(const QStringList &args, const QString &cfgDir = QStringLiteral("Borvane6/"),
            const QString &cfgName = QStringLiteral("Borvane.cfg")) {
    InitLanguage(cfgDir, cfgName, {QStringLiteral("Units")}, args);
  }
};

// Without /portable only the folder of the /ini value counts and the name stays: /x/my.ini gives
// /x/Borvane.cfg. With /portable, in either order, the name is taken over too and gives /x/my.cfg.
// A relative folder lies below the current folder, or below the program folder when portable. A
// bare my.ini names no folder, so alone it moves nothing. Of two /ini options the last one wins.
TEST_F(InitLanguageTest, WhereTheSettingFileLies) {
  // Placeholders in the expected paths: PRG program folder, CFG the
  // application-data folder, CWD the current folder.
  const struct {
    QStringList args;
    const char *expected;
  } cases[] = {
      {{}, "CFG/Borvane6/Borvane.cfg"},
      {{QStringLiteral("/portable")}, "PRG/Borvane.cfg"},
      {{QStringLiteral("-p")}, "PRG/Borvane.cfg"},
      {{QStringLiteral("/ini:%APPDATA%/MyCfg/")}, "CFG/MyCfg/Borvane.cfg"},
      {{QStringLiteral("/ini:/x/my.ini")}, "/x/Borvane.cfg"},
      {{QStringLiteral("/portable"), QStringLiteral("/ini:/x/my.ini")}, "/x/my.cfg"},
      {{QStringLiteral("/i:/x/my.ini"), QStringLiteral("/p")}, "/x/my.cfg"},
      {{QStringLiteral("/portable"), QStringLiteral("/ini:sub/my.ini")}, "PRG/sub/my.cfg"},
      {{QStringLiteral("/portable"), QStringLiteral("/ini:my.ini")}, "PRG/my.cfg"},
      {{QStringLiteral("/ini:my.ini")}, "CFG/Borvane6/Borvane.cfg"},
      {{QStringLiteral("/ini:sub/deeper/my.ini")}, "CWD/sub/deeper/Borvane.cfg"},
      {{QStringLiteral("/ini:/cfg/50%/x.ini")}, "/cfg/50%/Borvane.cfg"},
      {{QStringLiteral("/ini:/cfg/%BV_NO_SUCH_VAR%/x.ini")}, "/cfg/%BV_NO_SUCH_VAR%/Borvane.cfg"},
      {{QStringLiteral("/ini:/a/x.ini"), QStringLiteral("/ini:/b/x.ini")}, "/b/Borvane.cfg"},
      // Not options, or not these options: nothing moves.
      {{QStringLiteral("/ini")}, "CFG/Borvane6/Borvane.cfg"},
      {{QStringLiteral("/home/u/task.buj")}, "CFG/Borvane6/Borvane.cfg"},
      {{QString(), QStringLiteral("profile")}, "CFG/Borvane6/Borvane.cfg"},
      {{QStringLiteral("/portables")}, "CFG/Borvane6/Borvane.cfg"},
      {{QStringLiteral("/force")}, "CFG/Borvane6/Borvane.cfg"},
  };
  for (const auto &c : cases) {
    init(c.args);
    QString expected = QString::fromUtf8(c.expected);
    // The replacement heeds case, so the "/cfg/" in some expected paths is left alone while "CFG/"
    // is replaced. The values put in end in a slash themselves, so the one in the placeholder is
    // replaced along with it.
    expected.replace(QStringLiteral("PRG/"), prg)
        .replace(QStringLiteral("CFG/"), config)
        .replace(QStringLiteral("CWD/"), QDir::currentPath() + QLatin1Char('/'));
    EXPECT_EQ(CfgFileName, expected) << c.args.join(QLatin1Char(' ')).toStdString();
  }
}

// A relative folder lies below the application data and an absolute one is used as it is, with the
// missing slash added. An empty file name falls back to the program name, here Mailkeep.cfg.
TEST_F(InitLanguageTest, SettingFolderAndNameGiven) {
  init({}, QString());
  EXPECT_EQ(CfgFileName, config + QStringLiteral("Borvane.cfg"));
  init({}, QStringLiteral("/etc/bv"));
  EXPECT_EQ(CfgFileName, QStringLiteral("/etc/bv/Borvane.cfg"));
  init({}, QStringLiteral("Borvane6/"), QString());
  EXPECT_EQ(CfgFileName, config + QStringLiteral("Borvane6/Mailkeep.cfg"));
}

TEST_F(InitLanguageTest, CommandLineWinsOverSettingFileOverUserLanguage) {
  lang.set("de_DE.UTF-8");
  init({});
  EXPECT_EQ(CurrentLanguage, QStringLiteral("de-DE"));
  EXPECT_EQ(CurrentLcid, 0x0407u);

  // LANG still says German, so Italian can only come from this file.
  writeCfg(config + QStringLiteral("Borvane6/Borvane.cfg"), QStringLiteral("it"));
  init({});
  EXPECT_EQ(CurrentLanguage, QStringLiteral("it"));
  EXPECT_EQ(CurrentLcid, 0x0410u);

  init({QStringLiteral("/lang:fr")});
  EXPECT_EQ(CurrentLanguage, QStringLiteral("fr"));
  EXPECT_EQ(CurrentLcid, 0x040Cu);

  // An empty value means no language given: the setting file decides.
  init({QStringLiteral("/lang:")});
  EXPECT_EQ(CurrentLanguage, QStringLiteral("it"));

  // The code keeps its case; its identifier is found all the same.
  init({QStringLiteral("/L:DE")});
  EXPECT_EQ(CurrentLanguage, QStringLiteral("DE"));
  EXPECT_EQ(CurrentLcid, 0x0407u);

  // An unknown code is kept as the current language while its identifier is 0. A language that is
  // set therefore does not promise an identifier.
  init({QStringLiteral("/lang:xx")});
  EXPECT_EQ(CurrentLanguage, QStringLiteral("xx"));
  EXPECT_EQ(CurrentLcid, 0u);

  // Takes away the user language and the setting file, so no source is left. Both values must then
  // be emptied and not keep the "xx" of the call before.
  lang.set("C.UTF-8");
  QDir(config + QStringLiteral("Borvane6")).removeRecursively();
  init({});
  EXPECT_EQ(CurrentLanguage, QString());
  EXPECT_EQ(CurrentLcid, 0u);
}

TEST_F(InitLanguageTest, TheOrderOfTheTestsDecidesWhatAnAbbreviationMeans) {
  // This file lies in the program folder, where only a portable start looks. Getting "sv" at the
  // end shows that /p was read as /portable and that its file was used.
  writeCfg(prg + QStringLiteral("Borvane.cfg"), QStringLiteral("sv"));
  init({QStringLiteral("/l:de")});
  EXPECT_EQ(CurrentLanguage, QStringLiteral("de"));
  init({QStringLiteral("-i:/x/y.ini")});
  EXPECT_EQ(CfgFileName, QStringLiteral("/x/Borvane.cfg"));
  init({QStringLiteral("/p")});
  EXPECT_EQ(CfgFileName, prg + QStringLiteral("Borvane.cfg"));
  EXPECT_EQ(CurrentLanguage, QStringLiteral("sv"));
}

TEST_F(InitLanguageTest, ReadsSettingFilesInUtf16) {
  const QString file = config + QStringLiteral("MyCfg/Borvane.cfg");
  const QString text = QStringLiteral("[Unicode]\r\nEncoding=UTF-16LE\r\n[Language]\r\nLangID=pt-BR\r\n");
  // The length is given because these two bytes, the little-endian byte order mark, are raw data
  // and not text.
  QByteArray bytes("\xFF\xFE", 2);
  // The text goes in as the 16-bit units Qt holds, two bytes each. They are in the byte order of
  // the machine, so they match the mark on a little-endian one.
  bytes.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
  bvtest::writeFile(file, bytes);
  init({QStringLiteral("/ini:%APPDATA%/MyCfg/")});
  EXPECT_EQ(CfgFileName, file);
  EXPECT_EQ(CurrentLanguage, QStringLiteral("pt-BR"));
  EXPECT_EQ(CurrentLcid, 0x0416u);
}

TEST_F(InitLanguageTest, SwitchesTheTranslationOfEveryDomain) {
  // The catalogues have to lie in the program folder before the language is switched, or there
  // would be no translations to find.
  buildCatalogues();
  init({QStringLiteral("/lang:de")});
  EXPECT_EQ(GetCurrentTranslationLanguage(), QStringLiteral("de"));
  EXPECT_EQ(BvTr("Close"), QStringLiteral("Schließen"));
  EXPECT_EQ(BvTrD(DialogsDomain, "Select directory"), QStringLiteral("Verzeichnis wählen"));
  // The helper init passes Units as a domain. The next check finds a resource text without naming
  // a domain, so the search has to go through the registered ones.
  EXPECT_TRUE(ResourceDomains().contains(QStringLiteral("Units")));
  EXPECT_EQ(BvTrRes("Low disk space"), QStringLiteral("Wenig Speicherplatz"));

  // The second start in the same process must replace the German texts already in use. This time
  // the language comes from the setting file beside the program instead of an option.
  writeCfg(prg + QStringLiteral("Borvane.cfg"), QStringLiteral("fr-FR"));
  init({QStringLiteral("/portable")});
  EXPECT_EQ(BvTr("Close"), QStringLiteral("Fermer"));
  EXPECT_EQ(BvTrRes("Low disk space"), QStringLiteral("Espace disque insuffisant"));
}

}  // namespace
