/*
 * Determines the language a program runs in and the settings file that may name it, and maps
 * between language codes and Windows language identifiers. InitLanguage sets the default settings
 * file; the command line may then move that file or name a language outright. Without a language
 * there, the settings file is asked, and after it the user's environment. The result is left in
 * CurrentLanguage and CurrentLcid, and CfgFileName keeps the final place of the settings. The
 * steps build on each other through these globals, so their order must be kept.
 */
#include "LangUtils.h"

#include "BuConsts.h"
#include "GnuGetText.h"
#include "IniFileUtils.h"
#include "PathUtils.h"
#include "StringUtils.h"
#include "platform/WinApiUtils.h"
#include "platform/WinShell.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>

// One default identifier per language; the low ten bits are the language, the bits above them the
// regional variant. The bound must match the number of rows, since missing rows would become
// entries with a null name and identifier 0.
const TLangEntry LangTable[82] = {
    {"af", 0x0436}, {"ar", 0x0401}, {"be", 0x0423}, {"bg", 0x0402}, {"bo", 0x0451}, {"ca", 0x0403},
    {"co", 0x0483}, {"cs", 0x0405}, {"cy", 0x0452}, {"da", 0x0406}, {"de", 0x0407}, {"el", 0x0408},
    {"en", 0x0409}, {"es", 0x0C0A}, {"et", 0x0425}, {"fa", 0x0429}, {"fi", 0x040B}, {"fo", 0x0438},
    {"fr", 0x040C}, {"fy", 0x0462}, {"ga", 0x083C}, {"gd", 0x0491}, {"gl", 0x0456}, {"hi", 0x0439},
    {"hr", 0x041A}, {"hu", 0x040E}, {"hy", 0x042B}, {"id", 0x0421}, {"ii", 0x0478}, {"is", 0x040F},
    {"it", 0x0410}, {"ja", 0x0411}, {"ka", 0x0437}, {"kk", 0x043F}, {"ko", 0x0412}, {"ku", 0x0492},
    {"ky", 0x0440}, {"lb", 0x046E}, {"lo", 0x0454}, {"lt", 0x0427}, {"lv", 0x0426}, {"mi", 0x0481},
    {"mk", 0x042F}, {"mn", 0x0450}, {"mt", 0x043A}, {"ne", 0x0461}, {"nl", 0x0413}, {"no", 0x0414},
    {"om", 0x0472}, {"or", 0x0448}, {"pa", 0x0446}, {"pl", 0x0415}, {"ps", 0x0463}, {"pt", 0x0416},
    {"rm", 0x0417}, {"ro", 0x0418}, {"ru", 0x0419}, {"sa", 0x044F}, {"se", 0x043B}, {"sk", 0x041B},
    {"sl", 0x0424}, {"so", 0x0477}, {"sq", 0x041C}, {"st", 0x0430}, {"sv", 0x041D}, {"sw", 0x0441},
    {"ta", 0x0449}, {"th", 0x041E}, {"tk", 0x0442}, {"tr", 0x041F}, {"tt", 0x0444}, {"ug", 0x0480},
    {"uk", 0x0422}, {"ur", 0x0420}, {"uz", 0x0443}, {"ve", 0x0433}, {"vi", 0x042A}, {"wo", 0x0488},
    {"xh", 0x0434}, {"yo", 0x046A}, {"zh", 0x0804}, {"zu", 0x0435},
};

QString CurrentLanguage;
uint32_t CurrentLcid = 0;

namespace {

// Locale names and their Windows identifiers. Every identifier of LangTable is
// here (so it maps back to a name), together with the regional variants people
// commonly use. The first entry of an identifier is its name.
struct TLocaleEntry {
  const char *Name;
  uint32_t Lcid;
};

// The order counts twice: the first row of an identifier gives its name, and for a language
// without a row in LangTable the first row of that language is its default, so "sr" alone means
// sr-Latn-RS.
const TLocaleEntry LocaleTable[] = {
    {"af-ZA", 0x0436}, {"ar-SA", 0x0401}, {"ar-EG", 0x0C01}, {"ar-AE", 0x3801}, {"ar-MA", 0x1801},
    {"be-BY", 0x0423}, {"bg-BG", 0x0402}, {"bo-CN", 0x0451}, {"bs-BA", 0x141A}, {"ca-ES", 0x0403},
    {"co-FR", 0x0483}, {"cs-CZ", 0x0405}, {"cy-GB", 0x0452}, {"da-DK", 0x0406}, {"de-DE", 0x0407},
    {"de-CH", 0x0807}, {"de-AT", 0x0C07}, {"de-LU", 0x1007}, {"de-LI", 0x1407}, {"el-GR", 0x0408},
    {"en-US", 0x0409}, {"en-GB", 0x0809}, {"en-AU", 0x0C09}, {"en-CA", 0x1009}, {"en-NZ", 0x1409},
    {"en-IE", 0x1809}, {"en-ZA", 0x1C09}, {"en-IN", 0x4009}, {"en-SG", 0x4809}, {"es-ES", 0x0C0A},
    {"es-MX", 0x080A}, {"es-AR", 0x2C0A}, {"es-CL", 0x340A}, {"es-CO", 0x240A}, {"es-US", 0x540A},
    {"et-EE", 0x0425}, {"eu-ES", 0x042D}, {"fa-IR", 0x0429}, {"fi-FI", 0x040B}, {"fo-FO", 0x0438},
    {"fr-FR", 0x040C}, {"fr-BE", 0x080C}, {"fr-CA", 0x0C0C}, {"fr-CH", 0x100C}, {"fr-LU", 0x140C},
    {"fy-NL", 0x0462}, {"ga-IE", 0x083C}, {"gd-GB", 0x0491}, {"gl-ES", 0x0456}, {"he-IL", 0x040D},
    {"hi-IN", 0x0439}, {"hr-HR", 0x041A}, {"hu-HU", 0x040E}, {"hy-AM", 0x042B}, {"id-ID", 0x0421},
    {"ii-CN", 0x0478}, {"is-IS", 0x040F}, {"it-IT", 0x0410}, {"it-CH", 0x0810}, {"ja-JP", 0x0411},
    {"ka-GE", 0x0437}, {"kk-KZ", 0x043F}, {"ko-KR", 0x0412}, {"ku-Arab-IQ", 0x0492}, {"ky-KG", 0x0440},
    {"lb-LU", 0x046E}, {"lo-LA", 0x0454}, {"lt-LT", 0x0427}, {"lv-LV", 0x0426}, {"mi-NZ", 0x0481},
    {"mk-MK", 0x042F}, {"mn-MN", 0x0450}, {"ms-MY", 0x043E}, {"mt-MT", 0x043A}, {"nb-NO", 0x0414},
    {"ne-NP", 0x0461}, {"nl-NL", 0x0413}, {"nl-BE", 0x0813}, {"nn-NO", 0x0814}, {"om-ET", 0x0472},
    {"or-IN", 0x0448}, {"pa-IN", 0x0446}, {"pl-PL", 0x0415}, {"ps-AF", 0x0463}, {"pt-BR", 0x0416},
    {"pt-PT", 0x0816}, {"rm-CH", 0x0417}, {"ro-RO", 0x0418}, {"ru-RU", 0x0419}, {"sa-IN", 0x044F},
    {"se-NO", 0x043B}, {"sk-SK", 0x041B}, {"sl-SI", 0x0424}, {"so-SO", 0x0477}, {"sq-AL", 0x041C},
    {"sr-Latn-RS", 0x241A}, {"sr-Cyrl-RS", 0x281A}, {"st-ZA", 0x0430}, {"sv-SE", 0x041D},
    {"sv-FI", 0x081D}, {"sw-KE", 0x0441}, {"ta-IN", 0x0449}, {"th-TH", 0x041E}, {"tk-TM", 0x0442},
    {"tr-TR", 0x041F}, {"tt-RU", 0x0444}, {"ug-CN", 0x0480}, {"uk-UA", 0x0422}, {"ur-PK", 0x0420},
    {"uz-Latn-UZ", 0x0443}, {"ve-ZA", 0x0433}, {"vi-VN", 0x042A}, {"wo-SN", 0x0488}, {"xh-ZA", 0x0434},
    {"yo-NG", 0x046A}, {"zh-CN", 0x0804}, {"zh-TW", 0x0404}, {"zh-HK", 0x0C04}, {"zh-SG", 0x1004},
    {"zu-ZA", 0x0435},
};

struct TLangParts {
  QString lang;    // lower case
  QString script;  // Title case, may be empty
  QString region;  // upper case, may be empty
};

// Splits de_DE.UTF-8@euro, de-DE, sr-Latn-RS, zh_Hans_CN into their parts.
TLangParts splitLangCode(QString code) {
  TLangParts p;
  code = code.trimmed();
  // The encoding and the modifier go first, so that their own "-" is not taken for a separator:
  // de_DE.UTF-8 would otherwise split inside "UTF-8".
  const int cut = code.indexOf(QRegularExpression(QStringLiteral("[.@]")));
  if (cut >= 0) code.truncate(cut);
  const QStringList parts = code.split(QRegularExpression(QStringLiteral("[-_]")));
  p.lang = parts.value(0).toLower();
  for (int i = 1; i < parts.size(); ++i) {
    const QString &s = parts.at(i);
    // Four characters are a script only before a region has been found. The next part becomes the
    // region, and parts after it are dropped: sr_latn_rs gives sr, Latn, RS.
    if (s.size() == 4 && p.script.isEmpty() && p.region.isEmpty())
      p.script = s.left(1).toUpper() + s.mid(1).toLower();
    else if (p.region.isEmpty())
      p.region = s.toUpper();
  }
  return p;
}

// Compares with case, so lang must be in lower case, as splitLangCode delivers it. 0 means that
// the language has no row.
uint32_t tableId(const QString &lang) {
  for (const TLangEntry &e : LangTable)
    if (lang == QLatin1String(e.ShortName)) return e.Id;
  return 0;
}

// The variable of this name in the environment, as written or in any case.
bool findEnvVar(const QString &name, QString &value) {
  const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  if (env.contains(name)) {
    value = env.value(name);
    return true;
  }
  // Sorted, so that of several names differing only in case the same one is found each time.
  QStringList keys = env.keys();
  keys.sort();
  for (const QString &k : keys)
    if (k.compare(name, Qt::CaseInsensitive) == 0) {
      value = env.value(k);
      return true;
    }
  return false;
}

// The usual Windows folder variables, on their Linux counterparts.
bool windowsFolderVar(const QString &name, QString &value) {
  const QString n = name.toUpper();
  if (n == QLatin1String("APPDATA"))
    value = GetAppDataFolder();
  else if (n == QLatin1String("LOCALAPPDATA"))
    value = GetSpecialFolder(sfLocalAppData);
  else if (n == QLatin1String("USERPROFILE"))
    value = GetUserProfileFolder();
  else if (n == QLatin1String("TEMP") || n == QLatin1String("TMP"))
    value = RemoveTrailingDelimiter(GetTempDir());
  else
    return false;
  // An empty folder counts as not found, so the caller keeps the variable's name in the path
  // instead of dropping it.
  return !value.isEmpty();
}

}  // namespace

QString LcidToLangCode(uint32_t Lcid) {
  // Example for an unlisted variant: 0x100A & 0x3FF is 0x0A, as for 0x0C0A of "es", which gives
  // "es-ES". The second call ends at once because each identifier of LangTable has a row in
  // LocaleTable; a row added to LangTable alone would make this call itself without end.
  if (Lcid == 0) return QString();
  for (const TLocaleEntry &e : LocaleTable)
    if (e.Lcid == Lcid) return QString::fromLatin1(e.Name);
  // An unlisted regional variant: the language of its primary identifier.
  for (const TLangEntry &e : LangTable)
    if ((e.Id & 0x3FF) == (Lcid & 0x3FF)) return LcidToLangCode(e.Id);
  return QString();
}

uint32_t LangCodeToLcid(const QString &LangCode) {
  // Goes from the exact to the general: whole code, language with region, default of the language,
  // first locale of the language. 0 means that none of these fits.
  const TLangParts p = splitLangCode(LangCode);
  if (p.lang.size() < 2) return 0;
  // Exact locale first, then the language with any script or region.
  const QString full = p.lang + (p.script.isEmpty() ? QString() : QLatin1Char('-') + p.script) +
                       (p.region.isEmpty() ? QString() : QLatin1Char('-') + p.region);
  for (const TLocaleEntry &e : LocaleTable)
    if (full.compare(QLatin1String(e.Name), Qt::CaseInsensitive) == 0) return e.Lcid;
  // Here the script no longer counts: zh-Hans-CN has no row of its own but finds zh-CN, 0x0804.
  if (!p.region.isEmpty())
    for (const TLocaleEntry &e : LocaleTable) {
      const QString name = QString::fromLatin1(e.Name);
      if (name.startsWith(p.lang + QLatin1Char('-')) && name.endsWith(QLatin1Char('-') + p.region))
        return e.Lcid;
    }
  // Linux names Norwegian Bokmål nb; the table knows it as no.
  const QString lang = p.lang == QLatin1String("nb") ? QStringLiteral("no") : p.lang;
  // An unlisted region ends here: de-BE gets the 0x0407 of "de".
  if (const uint32_t id = tableId(lang)) return id;
  // Serves languages that only LocaleTable knows: "he" finds he-IL, 0x040D.
  for (const TLocaleEntry &e : LocaleTable)
    if (QString::fromLatin1(e.Name).startsWith(p.lang + QLatin1Char('-'))) return e.Lcid;
  return 0;
}

QString GetUserLanguageCode(const QProcessEnvironment &Env) {
  // The messages locale, as the C library picks it.
  QString locale;
  // The first variable that is not empty decides, so LC_ALL overrides the other two.
  for (const char *var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    locale = Env.value(QString::fromLatin1(var));
    if (!locale.isEmpty()) break;
  }
  const bool plainC = locale.isEmpty() || locale == QLatin1String("C") || locale == QLatin1String("POSIX");
  QString code;
  if (!plainC) {
    // LANGUAGE is a priority list; gettext honours it unless the locale is plain "C".
    for (const QString &l : Env.value(QStringLiteral("LANGUAGE")).split(QLatin1Char(':'), Qt::SkipEmptyParts))
      if (l != QLatin1String("C") && l != QLatin1String("POSIX")) {
        // Only the first usable entry counts: "de:en" gives "de", even if there are no texts for
        // it.
        code = l;
        break;
      }
    if (code.isEmpty()) code = locale;
  }
  const TLangParts p = splitLangCode(code);
  // "C.UTF-8" is not caught by the test for a plain locale above; without LANGUAGE it arrives here
  // as "c" and also means no language.
  if (p.lang.isEmpty() || p.lang == QLatin1String("c") || p.lang == QLatin1String("posix")) return QString();
  QString result = p.lang;
  if (!p.script.isEmpty()) result += QLatin1Char('-') + p.script;
  if (!p.region.isEmpty()) result += QLatin1Char('-') + p.region;
  return result;
}

QString GetUserLanguageCode() {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The suite sets LANGUAGE itself when it switches; the user's own value counts here.
  const QByteArray own = UserLanguageEnv();
  if (own.isEmpty())
    env.remove(QStringLiteral("LANGUAGE"));
  else
    env.insert(QStringLiteral("LANGUAGE"), QString::fromLocal8Bit(own));
  return GetUserLanguageCode(env);
}

QString ExpandEnvVars(const QString &S) {
  QString result;
  int pos = 0;
  while (pos < S.size()) {
    // Works on pairs of "%". With HOME=/home/u, "%HOME%/x" becomes "/home/u/x"; a real variable is
    // preferred to the Windows folder of the same name. An empty name, as in "%%", is kept as
    // written.
    const int open = S.indexOf(QLatin1Char('%'), pos);
    if (open < 0) break;
    const int close = S.indexOf(QLatin1Char('%'), open + 1);
    if (close < 0) break;  // no partner: the rest stays as it is
    result += S.mid(pos, open - pos);
    const QString name = S.mid(open + 1, close - open - 1);
    QString value;
    if (!name.isEmpty() && (findEnvVar(name, value) || windowsFolderVar(name, value)))
      result += value;
    else
      result += S.mid(open, close - open + 1);  // unknown: keep it as written
    // Goes on behind the closing sign, which therefore cannot open another name. Inserted values
    // are not searched again, so a value holding "%" cannot make this loop forever.
    pos = close + 1;
  }
  result += S.mid(pos);
  return result;
}

bool IsRootedPath(const QString &Path) { return IsAbsolutePath(Path); }

namespace {

// Without a "/" lastIndexOf gives -1, so the whole text is the file name, and folderPart gives an
// empty text.
QString fileNamePart(const QString &path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

// The folder of a path with trailing "/" ("/x/my.ini" gives "/x/").
QString folderPart(const QString &path) { return path.left(path.lastIndexOf(QLatin1Char('/')) + 1); }

QStringList programArguments() {
  // Before the application object exists there are no arguments to ask for, and options are then
  // not seen. The first argument is the program itself and is skipped.
  const QCoreApplication *app = QCoreApplication::instance();
  return app ? QCoreApplication::arguments().mid(1) : QStringList();
}

}  // namespace

// CfgFileName must already hold the default path, because its name or folder is used for whatever
// the options leave open.
void ReadLanguageOptions(QString &LangCode, const QStringList &Args) {
  LangCode.clear();
  QString iniArg;
  bool portable = false;
  // The order of the tests decides what an abbreviation means: /l:de is
  // "lang", /i:x is "ini", /p is "portable".
  for (const QString &arg : Args) {
    QString word;
    if (!IsOptionArgument(arg, &word)) continue;
    QString value = word;
    if (ReadOptionValue(value, QStringLiteral("lang"))) {
      LangCode = value;
    } else if (ReadOptionValue(value, QStringLiteral("ini"))) {
      iniArg = ExpandEnvVars(value);
    } else if (MatchesOption(word, QStringLiteral("portable"))) {
      portable = true;
      if (iniArg.isEmpty()) iniArg = PrgPath;
    }
  }

  if (!iniArg.isEmpty()) {
    if (iniArg.endsWith(QLatin1Char('/'))) {
      // A folder ("portable" alone gives the program folder).
      CfgFileName = iniArg + fileNamePart(CfgFileName);
    } else {
      // With "portable" the file is named after the given one, /data/my.ini giving /data/my.cfg.
      // Without it only the folder counts: a default of app.cfg becomes /data/app.cfg.
      const QString name = portable ? ChangeExt(fileNamePart(iniArg), QStringLiteral("cfg"))
                                    : fileNamePart(CfgFileName);
      const bool hasFolder = iniArg.contains(QLatin1Char('/'));
      // A relative path such as sets/my.ini lies below the program folder with "portable", and is
      // otherwise resolved by ExpandPath. A bare name means the program folder with "portable";
      // without it the default folder stays.
      QString dir;
      if (IsRootedPath(iniArg))
        dir = folderPart(iniArg);
      else if (portable && hasFolder)
        dir = folderPart(AddTrailingDelimiter(PrgPath) + iniArg);
      else if (portable)
        dir = AddTrailingDelimiter(PrgPath);
      else if (hasFolder)
        dir = folderPart(ExpandPath(iniArg));
      else
        dir = folderPart(CfgFileName);
      CfgFileName = AddTrailingDelimiter(dir) + name;
    }
  }

  // Only now is CfgFileName final, so the language comes from the file the options chose. A
  // language on the command line makes reading it unnecessary.
  if (LangCode.isEmpty() && !CfgFileName.isEmpty()) {
    // A missing or unreadable setting file means: no language configured.
    try {
      const TMemIniFile cfg(CfgFileName);
      LangCode = cfg.ReadString(QStringLiteral("Language"), QStringLiteral("LangID"), QString());
    } catch (const EBvError &) {
    }
  }
}

void ReadLanguageOptions(QString &LangCode) { ReadLanguageOptions(LangCode, programArguments()); }

void SelectLanguage(QString &LangCode, const QStringList &Args) {
  ReadLanguageOptions(LangCode, Args);
  if (LangCode.isEmpty()) LangCode = GetUserLanguageCode();
  // An unknown or empty code gives 0. CurrentLanguage keeps the code as it was given, even where
  // the identifier is only that of the nearest match.
  CurrentLcid = LangCodeToLcid(LangCode);
  CurrentLanguage = LangCode;
}

void SelectLanguage(QString &LangCode) { SelectLanguage(LangCode, programArguments()); }

void InitLanguage(const QString &CfgDir, const QString &CfgName, const QStringList &TextDomains,
                  const QStringList &Args) {
  const QString name = CfgName.isEmpty() ? PrgName + QStringLiteral(".cfg") : CfgName;
  // A relative folder lies below the application-data folder, like the settings folder.
  CfgFileName = ResolveSettingsDir(CfgDir) + name;
  for (const QString &domain : TextDomains) AddResourceDomain(domain);
  QString langCode;
  SelectLanguage(langCode, Args);
  UseLanguage(langCode);
}

void InitLanguage(const QString &CfgDir, const QString &CfgName, const QStringList &TextDomains) {
  InitLanguage(CfgDir, CfgName, TextDomains, programArguments());
}
