#pragma once
// The one translation API of the suite. Every user-visible text goes through it.
// Catalogues are GNU gettext .mo files: <program folder>/locale/<lang>/LC_MESSAGES/<domain>.mo,
// then the installed share/locale.
#include <QString>

// Text domains the suite uses.
inline constexpr const char *DefaultDomain = "default";
inline constexpr const char *DialogsDomain = "dialogs-svg";
inline constexpr const char *UnitsDomain = "Units";

// Translates a literal text of the default domain (forms and program texts).
QString BvTr(const char *msgid);
// Translates a literal text of the named domain.
QString BvTrD(const char *domain, const char *msgid);
// Translates a resource string: the default domain first, then every domain
// registered with AddResourceDomain, in the order they were added.
QString BvTrRes(const char *msgid);

// Registers a domain in which resource strings are looked up (once per name).
void AddResourceDomain(const QString &domain);
// Switches every domain to the language code (de, en-GB, de_AT, ...); empty: untranslated.
void UseLanguage(const QString &langCode);
// The language last passed to UseLanguage.
QString GetCurrentTranslationLanguage();
