#include "GnuGetText.h"

#include "FileNameCodec.h"
#include "ProgramIdentity.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <QTranslator>

#include <clocale>
#include <cstring>
#include <optional>

#include <libintl.h>

// The C library's catalogue generation counter: raising it makes gettext drop
// the translations it has cached, so a changed LANGUAGE takes effect at once.
extern "C" int _nl_msg_cat_cntr;

namespace {

struct TState {
  QMutex mutex;
  QStringList resourceDomains;
  QSet<QByteArray> boundDomains;
  QString language;
  QString baseDir;  // empty: the program folder
  std::optional<QByteArray> savedLanguageEnv;
  QTranslator *qtTranslator = nullptr;  // Qt's own texts, owned by the application
};

TState &state() {
  static TState s;
  return s;
}

QString programDir() {
  if (!PrgPath.isEmpty()) return PrgPath;
  if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
  return QDir::currentPath();
}

QString baseDirLocked(const TState &s) {
  return s.baseDir.isEmpty() ? programDir() : s.baseDir;
}

// The catalogue folder for a domain: below the program folder when it holds a
// catalogue of the domain for one of the languages, else the installed one.
QString catalogueDirLocked(const TState &s, const QByteArray &domain) {
  const QString own = QDir::cleanPath(baseDirLocked(s) + QStringLiteral("/locale"));
  const QString installed = QDir::cleanPath(programDir() + QStringLiteral("/../share/locale"));
  const QString file = QStringLiteral("/LC_MESSAGES/") + QString::fromUtf8(domain) + QStringLiteral(".mo");
  const QList<QByteArray> langs = GettextLanguageList(s.language).split(':');
  for (const QString &dir : {own, installed}) {
    for (const QByteArray &l : langs) {
      if (l == "C") continue;
      if (QFileInfo::exists(dir + QLatin1Char('/') + QString::fromUtf8(l) + file)) return dir;
    }
  }
  return own;
}

void bindDomainLocked(TState &s, const QByteArray &domain) {
  const QByteArray dir = EncodeFileName(catalogueDirLocked(s, domain));
  bindtextdomain(domain.constData(), dir.constData());
  bind_textdomain_codeset(domain.constData(), "UTF-8");
  s.boundDomains.insert(domain);
}

void ensureBound(const char *domain) {
  TState &s = state();
  QMutexLocker lock(&s.mutex);
  const QByteArray d(domain);
  if (!s.boundDomains.contains(d)) bindDomainLocked(s, d);
}

// gettext ignores LANGUAGE while LC_MESSAGES is "C"; C.UTF-8 (built into the
// C library) keeps the untranslated behaviour but lets LANGUAGE work.
void ensureMessagesLocale() {
  const char *cur = std::setlocale(LC_MESSAGES, nullptr);
  if (cur && std::strcmp(cur, "C") != 0 && std::strcmp(cur, "POSIX") != 0) return;
  for (const char *name : {"C.UTF-8", "C.utf8", "en_US.UTF-8", "en_GB.UTF-8"})
    if (std::setlocale(LC_MESSAGES, name)) return;
}

// Qt's own texts (standard buttons, context menus of edits) follow the language
// too: qtbase_<lang>.qm from the program's translations folder, else Qt's.
void switchQtTranslatorLocked(TState &s, const QString &langCode) {
  QCoreApplication *app = QCoreApplication::instance();
  if (!app || QThread::currentThread() != app->thread()) return;
  if (s.qtTranslator) {
    QCoreApplication::removeTranslator(s.qtTranslator);
    delete s.qtTranslator;
    s.qtTranslator = nullptr;
  }
  const QByteArray list = GettextLanguageList(langCode);
  if (list == "C") return;
  const QString code = QString::fromUtf8(list.split(':').first());
  auto *tr = new QTranslator(app);
  for (const QString &dir : {baseDirLocked(s) + QStringLiteral("/translations"),
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath)}) {
    // load() tries qtbase_de_AT, then qtbase_de.
    if (tr->load(QStringLiteral("qtbase_") + code, dir)) {
      QCoreApplication::installTranslator(tr);
      s.qtTranslator = tr;
      return;
    }
  }
  delete tr;
}

}  // namespace

QByteArray GettextLanguageList(const QString &langCode) {
  QString code = langCode.trimmed();
  // Drop a codeset or modifier (de_DE.UTF-8@euro): gettext adds its own.
  const int cut = code.indexOf(QRegularExpression(QStringLiteral("[.@]")));
  if (cut >= 0) code.truncate(cut);
  code.replace(QLatin1Char('-'), QLatin1Char('_'));
  if (code.isEmpty() || code.compare(QLatin1String("C"), Qt::CaseInsensitive) == 0 ||
      code.compare(QLatin1String("POSIX"), Qt::CaseInsensitive) == 0)
    return QByteArrayLiteral("C");
  const QStringList parts = code.split(QLatin1Char('_'));
  QString lang = parts.first().toLower();
  QStringList list;
  if (parts.size() > 1) {
    // Script subtags (zh_Hans_CN) are not used by gettext folders; keep the region.
    QString region = parts.last();
    region = region.size() == 2 ? region.toUpper() : region;
    list << lang + QLatin1Char('_') + region;
  }
  list << lang;
  return list.join(QLatin1Char(':')).toUtf8();
}

QString BvTrD(const char *domain, const char *msgid) {
  if (!msgid || !*msgid) return QString();
  if (!domain || !*domain) domain = DefaultDomain;
  ensureBound(domain);
  const char *res = dgettext(domain, msgid);
  return QString::fromUtf8(res ? res : msgid);
}

QString BvTr(const char *msgid) { return BvTrD(DefaultDomain, msgid); }

QString BvTrN(const char *Msgid, const char *MsgidPlural, unsigned long N) {
  if (!Msgid || !*Msgid || !MsgidPlural) return QString();
  ensureBound(DefaultDomain);
  const char *res = dngettext(DefaultDomain, Msgid, MsgidPlural, N);
  return QString::fromUtf8(res ? res : (N == 1 ? Msgid : MsgidPlural));
}

QString BvTrRes(const char *msgid) {
  if (!msgid || !*msgid) return QString();
  ensureBound(DefaultDomain);
  const char *res = dgettext(DefaultDomain, msgid);
  if (res && std::strcmp(res, msgid) != 0) return QString::fromUtf8(res);
  for (const QString &d : ResourceDomains()) {
    const QByteArray dn = d.toUtf8();
    ensureBound(dn.constData());
    res = dgettext(dn.constData(), msgid);
    if (res && std::strcmp(res, msgid) != 0) return QString::fromUtf8(res);
  }
  return QString::fromUtf8(msgid);
}

void AddResourceDomain(const QString &domain) {
  if (domain.isEmpty()) return;
  TState &s = state();
  QMutexLocker lock(&s.mutex);
  if (s.resourceDomains.contains(domain)) return;
  s.resourceDomains.append(domain);
  bindDomainLocked(s, domain.toUtf8());
}

QStringList ResourceDomains() {
  TState &s = state();
  QMutexLocker lock(&s.mutex);
  return s.resourceDomains;
}

void UseLanguage(const QString &langCode) {
  TState &s = state();
  QMutexLocker lock(&s.mutex);
  s.language = langCode;
  if (!s.savedLanguageEnv) s.savedLanguageEnv = qgetenv("LANGUAGE");
  ensureMessagesLocale();
  // Rebind every known domain: the catalogue folder may differ per language.
  QSet<QByteArray> domains = s.boundDomains;
  for (const char *d : {DefaultDomain, DialogsDomain, UnitsDomain}) domains.insert(QByteArray(d));
  for (const QString &d : s.resourceDomains) domains.insert(d.toUtf8());
  for (const QByteArray &d : domains) bindDomainLocked(s, d);
  qputenv("LANGUAGE", GettextLanguageList(langCode));
  ++_nl_msg_cat_cntr;
  switchQtTranslatorLocked(s, langCode);
}

QString GetCurrentTranslationLanguage() {
  TState &s = state();
  QMutexLocker lock(&s.mutex);
  return s.language;
}

void SetLocaleBaseDir(const QString &dir) {
  TState &s = state();
  QMutexLocker lock(&s.mutex);
  s.baseDir = dir;
}

QString LocaleBaseDir() {
  TState &s = state();
  QMutexLocker lock(&s.mutex);
  return baseDirLocked(s);
}

QByteArray UserLanguageEnv() {
  TState &s = state();
  QMutexLocker lock(&s.mutex);
  return s.savedLanguageEnv ? *s.savedLanguageEnv : qgetenv("LANGUAGE");
}
