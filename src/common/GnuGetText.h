#pragma once
// The one translation API of the suite. Every user-visible text goes through it.
// Catalogues are GNU gettext .mo files: <program folder>/locale/<lang>/LC_MESSAGES/<domain>.mo,
// then the installed share/locale (<program folder>/../share/locale).
//
// Switching uses the C library's gettext: every domain is bound to its catalogue
// folder with UTF-8 output, LC_MESSAGES is made a UTF-8 locale when it is "C"
// (gettext ignores LANGUAGE in the "C" locale), LANGUAGE is set to the chosen
// language and the catalogue cache is invalidated. Call UseLanguage after the
// application object exists: its constructor resets the process locale.
#include <QString>
#include <QStringList>

// Text domains the suite uses.
inline constexpr const char *DefaultDomain = "default";
inline constexpr const char *DialogsDomain = "dialogs-svg";
inline constexpr const char *UnitsDomain = "Units";

// Translates a literal text of the default domain (forms and program texts).
QString BvTr(const char *msgid);
// Translates a literal text of the named domain.
QString BvTrD(const char *domain, const char *msgid);
// Translates a text that holds a count N, in the default domain: the catalogue's
// plural form for N (its Plural-Forms rule); untranslated, Msgid when N is 1
// and MsgidPlural otherwise.
QString BvTrN(const char *Msgid, const char *MsgidPlural, unsigned long N);
// Translates a resource string: the default domain first, then every domain
// registered with AddResourceDomain, in the order they were added.
QString BvTrRes(const char *msgid);

// Registers a domain in which resource strings are looked up (once per name).
void AddResourceDomain(const QString &domain);
// The registered resource-string domains, in the order they were added.
QStringList ResourceDomains();
// Switches every domain to the language code (de, en-GB, de_AT, ...); empty: untranslated.
// Qt's own texts (qtbase_<lang>.qm) follow when called on the application's thread.
void UseLanguage(const QString &langCode);
// The language last passed to UseLanguage.
QString GetCurrentTranslationLanguage();

// Folder below which the catalogues are looked up ("<dir>/locale/..."); the
// program folder unless set. Tests point it at a folder of their own. Takes
// effect with the next UseLanguage.
void SetLocaleBaseDir(const QString &dir);
QString LocaleBaseDir();

// The gettext language list for a language code: de-AT gives "de_AT:de",
// en gives "en", an empty code "C" (no translation).
QByteArray GettextLanguageList(const QString &langCode);

// The value LANGUAGE had before UseLanguage first changed it (the user's own
// preference), or its current value when it was never changed.
QByteArray UserLanguageEnv();
