// The translation layer must really switch: catalogues are built with msgfmt at
// test time into a program-like folder and looked up through the C library.
#include "GnuGetText.h"

#include "BuConsts.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QDirIterator>
#include <QFileInfo>

namespace {

// Fixture for catalogues below a base folder: they are built once for the suite, and SetUp and
// TearDown set the folder and the language around each test. Both settings belong to the process,
// not to the fixture object, so one left behind would change what the next test reads.
class GnuGetTextTest : public ::testing::Test {
 protected:
  // Static because SetUpTestSuite is static: it fills the folder once, before the first test, and
  // all tests of the fixture share it.
  static QString prgDir;

  // Compiles every tests/common/data/locale/<lang>/<domain>.po into
  // <prgDir>/locale/<lang>/LC_MESSAGES/<domain>.mo.
  static void SetUpTestSuite() {
    prgDir = bvtest::newTempDir(QStringLiteral("prg"));
    QDirIterator it(QStringLiteral(BV_TEST_DATA_DIR "/locale"), {QStringLiteral("*.po")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QFileInfo po(it.next());
      // The folder that holds the .po file names the language: locale/de/Units.po becomes
      // locale/de/LC_MESSAGES/Units.mo, the layout gettext searches.
      const QString lang = po.dir().dirName();
      const QString outDir = prgDir + QStringLiteral("/locale/") + lang + QStringLiteral("/LC_MESSAGES");
      QDir().mkpath(outDir);
      // With -c msgfmt also checks the header and the format strings, so a faulty catalogue stops
      // here and not as a puzzling lookup later.
      const auto r = bvtest::run(QStringLiteral("msgfmt"),
                                 {QStringLiteral("-c"), QStringLiteral("-o"),
                                  outDir + QLatin1Char('/') + po.completeBaseName() + QStringLiteral(".mo"),
                                  po.filePath()});
      ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    }
  }

  void SetUp() override {
    SetLocaleBaseDir(prgDir);
    // An empty language means untranslated texts, the state each test starts from.
    UseLanguage(QString());
  }
  void TearDown() override {
    UseLanguage(QString());
    SetLocaleBaseDir(QString());
  }
};
QString GnuGetTextTest::prgDir;

TEST_F(GnuGetTextTest, SwitchesBetweenLanguagesAndBack) {
  EXPECT_EQ(BvTr("Close"), QStringLiteral("Close"));
  UseLanguage(QStringLiteral("de"));
  EXPECT_EQ(GetCurrentTranslationLanguage(), QStringLiteral("de"));
  EXPECT_EQ(BvTr("Close"), QStringLiteral("Schließen"));
  UseLanguage(QStringLiteral("fr"));
  EXPECT_EQ(BvTr("Close"), QStringLiteral("Fermer"));
  UseLanguage(QString());
  EXPECT_EQ(BvTr("Close"), QStringLiteral("Close"));
  // German a second time, after French and after no language: an answer kept from an earlier
  // language would show up here.
  UseLanguage(QStringLiteral("de"));
  EXPECT_EQ(BvTr("Close"), QStringLiteral("Schließen"));
}

TEST_F(GnuGetTextTest, TranslatesTextsOfSeveralDomains) {
  UseLanguage(QStringLiteral("de"));
  EXPECT_EQ(BvTrD(DialogsDomain, "Select directory"), QStringLiteral("Verzeichnis wählen"));
  EXPECT_EQ(BvTrD(UnitsDomain, "Low disk space"), QStringLiteral("Wenig Speicherplatz"));
  // A text of one domain is not found in another.
  EXPECT_EQ(BvTr("Select directory"), QStringLiteral("Select directory"));
  // The default domain does translate "Close" to "Schließen", so getting the text back unchanged
  // proves that only the named domain was asked.
  EXPECT_EQ(BvTrD(DialogsDomain, "Close"), QStringLiteral("Close"));
}

TEST_F(GnuGetTextTest, ResourceStringsSearchDefaultDomainFirstThenRegisteredOnes) {
  AddResourceDomain(QStringLiteral("Units"));
  // Registering a domain twice must leave one entry, which the count below checks.
  AddResourceDomain(QStringLiteral("Units"));
  EXPECT_EQ(ResourceDomains().count(QStringLiteral("Units")), 1);
  UseLanguage(QStringLiteral("de"));
  // Both domains hold it: the default domain wins.
  EXPECT_EQ(BvTrRes("Task not found"), QStringLiteral("Auftrag nicht gefunden"));
  // Only the registered domain holds it.
  EXPECT_EQ(BvTrRes("Low disk space"), QStringLiteral("Wenig Speicherplatz"));
  EXPECT_EQ(BvTrRes("Nowhere at all"), QStringLiteral("Nowhere at all"));
  // The registration outlives a change of language: "Units" is now searched in French without
  // being added again.
  UseLanguage(QStringLiteral("fr"));
  EXPECT_EQ(BvTrRes("Low disk space"), QStringLiteral("Espace disque insuffisant"));
}

// Each language chooses the form for a count by its own rule: French takes
// the singular for none, German the plural; untranslated texts take the
// second form for every count but one.
TEST_F(GnuGetTextTest, CountsTakeThePluralFormsOfTheCatalogue) {
  const char *one = "%s needs to be backed up";
  const char *many = "%s need to be backed up";
  // An empty Lang stands for no translation, where the program's own two forms are used.
  const struct {
    const char *Lang;
    unsigned long N;
    const char *Expected;
  } cases[] = {
      {"", 0, "%s need to be backed up"},       {"", 1, "%s needs to be backed up"},
      {"", 2, "%s need to be backed up"},       {"de", 0, "%s müssen gesichert werden"},
      {"de", 1, "%s muss gesichert werden"},    {"de", 7, "%s müssen gesichert werden"},
      {"fr", 0, "%s doit être sauvegardé"},     {"fr", 1, "%s doit être sauvegardé"},
      {"fr", 2, "%s doivent être sauvegardés"},
  };
  for (const auto &c : cases) {
    UseLanguage(QString::fromLatin1(c.Lang));
    // N only chooses the form. The %s stays in the result for the caller to fill in.
    EXPECT_EQ(BvTrN(one, many, c.N), QString::fromUtf8(c.Expected)) << c.Lang << " " << c.N;
  }
  // A text the catalogue lacks keeps the program's own forms.
  UseLanguage(QStringLiteral("de"));
  EXPECT_EQ(BvTrN("%u apple", "%u apples", 1), QStringLiteral("%u apple"));
  EXPECT_EQ(BvTrN("%u apple", "%u apples", 3), QStringLiteral("%u apples"));
  // In gettext the empty text is the key of the catalogue's header, so an empty text must not come
  // back as that header.
  EXPECT_TRUE(BvTrN("", "", 2).isEmpty());
}

// A regional code is tried first and then its language: "de-DE" becomes the list "de_DE:de". The
// codes also vary the case, the separator and a codeset suffix, none of which may keep the German
// catalogue from being found.
TEST_F(GnuGetTextTest, RegionalCodesFallBackToTheLanguage) {
  for (const char *code : {"de-DE", "de_AT", "DE", "de-CH", "de_DE.UTF-8"}) {
    UseLanguage(QString::fromLatin1(code));
    EXPECT_EQ(BvTr("Close"), QStringLiteral("Schließen")) << code;
  }
  // No catalogue for the language: texts stay as they are.
  for (const char *code : {"it", "en-GB", "C", "x"}) {
    UseLanguage(QString::fromLatin1(code));
    EXPECT_EQ(BvTr("Close"), QStringLiteral("Close")) << code;
  }
}

TEST_F(GnuGetTextTest, EmptyTextsStayEmpty) {
  UseLanguage(QStringLiteral("de"));
  EXPECT_TRUE(BvTr("").isEmpty());
  // A null pointer counts as an empty text and gives an empty string.
  EXPECT_TRUE(BvTr(nullptr).isEmpty());
  EXPECT_TRUE(BvTrRes("").isEmpty());
}

TEST_F(GnuGetTextTest, CataloguesMissingBelowTheBaseFolderAreNotFound) {
  // The German catalogues still exist in prgDir, so a translated "Close" would mean that the
  // lookup had not followed the new base folder. TearDown resets the folder afterwards.
  SetLocaleBaseDir(bvtest::newTempDir(QStringLiteral("empty-prg")));
  UseLanguage(QStringLiteral("de"));
  EXPECT_EQ(BvTr("Close"), QStringLiteral("Close"));
}

TEST_F(GnuGetTextTest, QtsOwnTextsFollowTheLanguage) {
  const QString qm = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_de.qm");
  // These texts come from the Qt installation and not from the test's own catalogues, so their
  // absence is no failure.
  if (!QFileInfo::exists(qm)) GTEST_SKIP() << "Qt's translations are not installed";
  UseLanguage(QStringLiteral("de-DE"));
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));
  UseLanguage(QString());
  // QCoreApplication::translate returns the source text when no translator knows it, so this shows
  // that German is no longer in effect.
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
}

// An installed program finds its catalogues in <prefix>/share/locale when the
// program folder (<prefix>/bin) holds none; one of the program folder wins.
class InstalledCataloguesTest : public ::testing::Test {
 protected:
  // Holds the value of PrgPath, which SetUp overwrites and TearDown puts back through Restore.
  bvtest::ScopedValue<QString> prgPath{PrgPath};
  QString prefix;

  void SetUp() override {
    prefix = bvtest::newTempDir(QStringLiteral("prefix"));
    QDir().mkpath(prefix + QStringLiteral("/bin"));
    PrgPath = prefix + QStringLiteral("/bin/");
    // With no base folder set, the lookup starts from PrgPath, so the catalogues below the
    // temporary prefix are the ones found.
    SetLocaleBaseDir(QString());
  }
  void TearDown() override {
    UseLanguage(QString());
    prgPath.Restore();
  }

  // Compiles tests/common/data/locale/<from> into <dir>/<lang>/LC_MESSAGES/<domain>.mo.
  static void compile(const char *from, const QString &dir, const char *lang, const char *domain) {
    // Source, language and domain are given separately, so a catalogue can be stored under a
    // language or domain that is not its own, which makes it plain which file answered.
    const QString outDir = dir + QLatin1Char('/') + QString::fromLatin1(lang) + QStringLiteral("/LC_MESSAGES");
    QDir().mkpath(outDir);
    const auto r = bvtest::run(QStringLiteral("msgfmt"),
                               {QStringLiteral("-o"), outDir + QLatin1Char('/') + QString::fromLatin1(domain) +
                                                          QStringLiteral(".mo"),
                                QStringLiteral(BV_TEST_DATA_DIR "/locale/") + QString::fromLatin1(from)});
    // A failed ASSERT leaves only this helper; the calling test runs on.
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
  }
};

// The search is made for each domain on its own: "default" exists only in the installed folder,
// "Units" only in the program folder, and "dialogs-svg" in both.
TEST_F(InstalledCataloguesTest, EachDomainIsLookedUpBelowTheProgramFolderThenInTheInstalledOnes) {
  const QString installed = prefix + QStringLiteral("/share/locale");
  const QString own = prefix + QStringLiteral("/bin/locale");
  compile("de/default.po", installed, "de", "default");
  compile("de/Units.po", own, "de", "Units");
  // The installed French catalogue of "dialogs-svg" stands in a German one's
  // place; the program folder's German catalogue must win over it.
  compile("fr/default.po", installed, "de", "dialogs-svg");
  compile("de/dialogs-svg.po", own, "de", "dialogs-svg");

  UseLanguage(QStringLiteral("de-DE"));
  EXPECT_EQ(BvTr("Close"), QStringLiteral("Schließen"));
  EXPECT_EQ(BvTrD(UnitsDomain, "Low disk space"), QStringLiteral("Wenig Speicherplatz"));
  EXPECT_EQ(BvTrD(DialogsDomain, "Select directory"), QStringLiteral("Verzeichnis wählen"));
  // The French catalogue installed under this domain has "Fermer" for "Close". The untranslated
  // text shows that a text lacking in the program folder's catalogue is not sought in the
  // installed one.
  EXPECT_EQ(BvTrD(DialogsDomain, "Close"), QStringLiteral("Close"));

  // Back to untranslated texts, and the installed catalogue again for a new language.
  UseLanguage(QString());
  EXPECT_EQ(BvTr("Close"), QStringLiteral("Close"));
  // This catalogue is created only after earlier lookups, so the switch to French must search the
  // folders afresh.
  compile("fr/default.po", installed, "fr", "default");
  UseLanguage(QStringLiteral("fr"));
  EXPECT_EQ(BvTr("Close"), QStringLiteral("Fermer"));
}

// The list puts the region before the bare language. Codeset, modifier and script are dropped, so
// "zh-Hans-CN" gives "zh_CN:zh", and case is normalised, so "de_at" gives "de_AT:de". Empty, "C"
// and "POSIX" all give "C".
TEST(GettextLanguageList, MapsLanguageCodes) {
  const struct {
    const char *code;
    const char *list;
  } cases[] = {
      {"", "C"},          {"C", "C"},           {"POSIX", "C"},        {"de", "de"},
      {"DE", "de"},       {"de-DE", "de_DE:de"}, {"de_at", "de_AT:de"}, {"en-GB", "en_GB:en"},
      {"de_DE.UTF-8", "de_DE:de"}, {"sr_RS@latin", "sr_RS:sr"}, {"zh-Hans-CN", "zh_CN:zh"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(GettextLanguageList(QString::fromLatin1(c.code)), QByteArray(c.list)) << c.code;
}

TEST(GnuGetTextEnv, KeepsTheUsersOwnLanguageVariable) {
  const QByteArray own = UserLanguageEnv();
  UseLanguage(QStringLiteral("fr"));
  EXPECT_EQ(qgetenv("LANGUAGE"), QByteArray("fr"));
  UseLanguage(QStringLiteral("de-AT"));
  EXPECT_EQ(qgetenv("LANGUAGE"), QByteArray("de_AT:de"));
  // UseLanguage has overwritten LANGUAGE twice by now, yet the user's own value must still be the
  // one read at the start.
  EXPECT_EQ(UserLanguageEnv(), own);
  // A plain TEST has no TearDown, so the language is reset by hand.
  UseLanguage(QString());
}

}  // namespace
