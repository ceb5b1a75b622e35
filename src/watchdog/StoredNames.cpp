#include "StoredNames.h"

#include "PathUtils.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

const QString kGzSuffix = QStringLiteral(".gz");
const QString kZipSuffix = QStringLiteral(".zip");
const QString kVersionMark = QStringLiteral(".bak-");

}  // namespace

TStoredNames::TStoredNames(int Compress, const TMatchList &NoComp, int Versions)
    : FCompress(Compress), FNoComp(NoComp), FVersions(std::clamp(Versions, 0, MaxVersions)) {}

bool TStoredNames::Deflated(const QString &Name) const {
  if (FCompress != 1 && FCompress != 2) return false;
  const QString ext = ExtractExt(Name);
  return ext.isEmpty() || !FNoComp.Contains(ext);
}

QString TStoredNames::Suffix(const QString &Name) const {
  if (FCompress == 2) return kZipSuffix;
  if (FCompress == 1 && Deflated(Name)) return kGzSuffix;
  return QString();
}

QString TStoredNames::Of(const QString &Name, int Version) const {
  if (Version <= 0) return Name + Suffix(Name);
  return InsertSuffix(Name, kVersionMark + QString::number(Version)) + Suffix(Name);
}

QStringList TStoredNames::Guesses(const QString &Stored) {
  // Undo the suffix (any of them), then, for a version, the inserted mark:
  // the names found are checked forwards, so a guess too many costs nothing.
  QStringList bases{Stored};
  if (Stored.endsWith(kGzSuffix)) bases << Stored.chopped(kGzSuffix.size());
  if (Stored.endsWith(kZipSuffix)) bases << Stored.chopped(kZipSuffix.size());
  // The mark stands either at the end (a name without extension, or with a
  // trailing dot, which the mark replaces) or before the one extension; both
  // can match one name ("n.bak-2.bak-1" is version 2 of "n.bak-1").
  static const QRegularExpression atEnd(QStringLiteral("^(.*)\\.bak-[1-9]$"));
  static const QRegularExpression beforeExt(QStringLiteral("^(.*)\\.bak-[1-9](\\.[^.]*)$"));
  QStringList guesses;
  for (const QString &b : bases) {
    guesses << b;
    const QRegularExpressionMatch e = atEnd.match(b);
    if (e.hasMatch()) guesses << e.captured(1) << e.captured(1) + u'.';
    const QRegularExpressionMatch x = beforeExt.match(b);
    if (x.hasMatch()) guesses << x.captured(1) + x.captured(2);
  }
  guesses.removeAll(QString());
  guesses.removeDuplicates();
  return guesses;
}

QStringList TStoredNames::OwnersOf(const QString &Stored) const {
  QStringList owners;
  for (const TClaim &c : ClaimsOf(Stored))
    if (c.Version <= FVersions && !owners.contains(c.Name)) owners << c.Name;
  return owners;
}

QList<TStoredNames::TClaim> TStoredNames::ClaimsOf(const QString &Stored) const {
  QList<TClaim> claims;
  for (const QString &g : Guesses(Stored))
    for (int v = 0; v <= MaxVersions; ++v)
      if (Of(g, v) == Stored) {
        claims << TClaim{g, v};
        break;
      }
  return claims;
}
