#include "GnuGetText.h"

#include <QStringList>

#include <libintl.h>

namespace {
QStringList &resourceDomains() {
  static QStringList domains;
  return domains;
}
QString &currentLanguage() {
  static QString lang;
  return lang;
}
}  // namespace

QString BvTrD(const char *domain, const char *msgid) {
  if (!msgid || !*msgid) return QString();
  const char *res = dgettext(domain, msgid);
  return QString::fromUtf8(res ? res : msgid);
}

QString BvTr(const char *msgid) { return BvTrD(DefaultDomain, msgid); }

QString BvTrRes(const char *msgid) {
  if (!msgid || !*msgid) return QString();
  const char *res = dgettext(DefaultDomain, msgid);
  if (res != msgid && res && qstrcmp(res, msgid) != 0) return QString::fromUtf8(res);
  for (const QString &d : resourceDomains()) {
    const QByteArray dn = d.toUtf8();
    res = dgettext(dn.constData(), msgid);
    if (res && qstrcmp(res, msgid) != 0) return QString::fromUtf8(res);
  }
  return QString::fromUtf8(msgid);
}

void AddResourceDomain(const QString &domain) {
  if (!resourceDomains().contains(domain)) resourceDomains().append(domain);
}

void UseLanguage(const QString &langCode) { currentLanguage() = langCode; }

QString GetCurrentTranslationLanguage() { return currentLanguage(); }
