#pragma once
// Test helper: a translation catalogue made on the spot. Writes a .po file of
// msgid/msgstr pairs and compiles it with msgfmt into
// <prgDir>/locale/<lang>/LC_MESSAGES/<domain>.mo, where SetLocaleBaseDir(prgDir)
// and UseLanguage(lang) find it.
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QList>
#include <QPair>
#include <QString>

inline void MakeCatalogue(const QString &prgDir, const QString &lang, const QString &domain,
                          const QList<QPair<QString, QString>> &pairs) {
  auto quoted = [](QString s) {
    s.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
  };
  QString po = QStringLiteral("msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n\n");
  for (const auto &p : pairs) po += QStringLiteral("msgid %1\nmsgstr %2\n\n").arg(quoted(p.first), quoted(p.second));
  const QString dir = prgDir + QStringLiteral("/locale/") + lang + QStringLiteral("/LC_MESSAGES");
  QDir().mkpath(dir);
  const QString poFile = dir + QLatin1Char('/') + domain + QStringLiteral(".po");
  bvtest::writeFile(poFile, po.toUtf8());
  const bvtest::RunResult r = bvtest::run(
      QStringLiteral("msgfmt"),
      {QStringLiteral("-c"), QStringLiteral("-o"), dir + QLatin1Char('/') + domain + QStringLiteral(".mo"), poFile});
  ASSERT_EQ(r.exitCode, 0) << r.err.constData();
}
