#pragma once
// Language start-up: where the language setting file lies, which language the
// suite speaks (command line, then the setting file, then the user's own
// language), and the switch of the translation layer (GnuGetText.h).
//
// Locale identifiers are the Windows numbers the suite's settings and formats
// were built around (0x0407 German, 0x0409 English (United States), ...); on
// Linux they come from a table of locale names instead of the system.
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <cstdint>

// One entry of the language table: ISO 639-1 code and Windows language identifier.
struct TLangEntry {
  const char *ShortName;
  uint32_t Id;
};

// The 82 languages the suite knows by their two-letter code, in alphabetical order.
extern const TLangEntry LangTable[82];

// Active language code as it was given (de, en-GB, de-DE, ...); set by InitLanguage.
extern QString CurrentLanguage;
// Locale identifier of CurrentLanguage; 0 when it is not known.
extern uint32_t CurrentLcid;

// Fixes CfgFileName, applies the options "lang", "ini" and "portable", reads the
// configured language, registers TextDomains for resource strings and switches
// the translation layer. Call once, after the application object exists.
void InitLanguage(const QString &CfgDir, const QString &CfgName, const QStringList &TextDomains);
// The same with the program arguments given (without the program name).
void InitLanguage(const QString &CfgDir, const QString &CfgName, const QStringList &TextDomains,
                  const QStringList &Args);

// ReadLanguageOptions, then the user's language; sets CurrentLcid and CurrentLanguage.
void SelectLanguage(QString &LangCode);
void SelectLanguage(QString &LangCode, const QStringList &Args);

// Scans the arguments for "lang", "ini" and "portable" (in this order); may move
// CfgFileName. LangCode is the "lang" value, else "LangID" of [Language] in CfgFileName.
void ReadLanguageOptions(QString &LangCode);
void ReadLanguageOptions(QString &LangCode, const QStringList &Args);

// The user's interface language as a locale name (de-DE, pt-BR, de); empty for
// the "C" locale. Taken from LANGUAGE (as it was before the suite changed it),
// LC_ALL, LC_MESSAGES and LANG, with the C library's rules of precedence.
QString GetUserLanguageCode();
QString GetUserLanguageCode(const QProcessEnvironment &Env);

// Locale name of a locale identifier (0x0407 gives de-DE); empty when unknown.
QString LcidToLangCode(uint32_t Lcid);
// Locale identifier of a language code (de, DE, de-DE, de_DE.UTF-8 give 0x0407,
// de-AT 0x0C07); 0 for an unknown language or a code shorter than two letters.
uint32_t LangCodeToLcid(const QString &LangCode);

// Replaces every %NAME% by the value of the environment variable NAME. Names are
// found as written, then in any case, then as the usual Windows folder names
// (APPDATA, LOCALAPPDATA, USERPROFILE, TEMP, TMP). A name that is found nowhere
// stays as written; a "%" without a closing partner ends the expansion.
QString ExpandEnvVars(const QString &S);

// True for an absolute path (IsAbsolutePath: "/..." or a volume-label path).
bool IsRootedPath(const QString &Path);
