#include "DeviceNames.h"

#include "FileNameCodec.h"
#include "PathUtils.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <numeric>

namespace {
constexpr QChar Replacement = u'_';
// Room a shortened name keeps for its extension.
constexpr int MaxKeptExtension = 16;
// The first number a name that is taken gets: "a (2).txt".
constexpr int FirstCopyNumber = 2;

int Utf8Size(const QString &S) { return S.toUtf8().size(); }

// S cut to at most Bytes bytes, on a character boundary.
QString CutToBytes(QString S, int Bytes) {
  while (!S.isEmpty() && Utf8Size(S) > Bytes) {
    S.chop(1);
    if (!S.isEmpty() && S.back().isHighSurrogate()) S.chop(1);
  }
  return S;
}

// Where a name's extension begins (the one a shortened name keeps); its
// length when it has none.
int ExtensionStart(const QString &S) {
  const int dot = S.lastIndexOf(u'.');
  return dot > 0 && S.size() - dot <= MaxKeptExtension ? dot : S.size();
}

// Request's safe name with Tag before its extension, and its suffix.
QString TargetCandidate(const TTargetRequest &Request, const QString &Tag) {
  QString s = SafeDeviceName(Request.Name, Request.ReserveBytes + Utf8Size(Tag));
  s.insert(ExtensionStart(s), Tag);
  return s + Request.Suffix;
}
}  // namespace

QString SafeDeviceName(const QString &Name, int ReserveBytes) {
  QString s = MakeValidFileName(Name, Replacement);
  // Characters beyond MakeValidFileName's: the rest of the C0 and C1
  // controls, and unpaired surrogates, which no file system name can hold.
  for (int i = 0; i < s.size(); ++i) {
    const QChar c = s.at(i);
    const bool pair = c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate();
    if (pair) {
      ++i;
      continue;
    }
    if (c.unicode() < 0x20 || c.unicode() == 0x7F || (c.unicode() >= 0x80 && c.unicode() < 0xA0) || c.isSurrogate())
      s[i] = Replacement;
  }
  bool onlyDots = true;
  for (const QChar c : s) onlyDots = onlyDots && c == u'.';
  if (onlyDots) s = QString(Replacement);

  const int limit = std::max(1, MaxNameBytes - std::max(0, ReserveBytes));
  if (Utf8Size(s) <= limit) return s;
  const int dot = s.lastIndexOf(u'.');
  const QString ext = dot > 0 && s.size() - dot <= MaxKeptExtension ? s.mid(dot) : QString();
  QString base = CutToBytes(s.left(s.size() - ext.size()), limit - Utf8Size(ext));
  if (base.isEmpty()) return CutToBytes(s, limit);
  return base + ext;
}

QString SafeDevicePath(const QString &Dir, const QString &DevicePath) {
  QString path = Dir;
  for (const QString &part : DevicePath.split(u'\\', Qt::SkipEmptyParts)) path = JoinPath(path, SafeDeviceName(part));
  return path;
}

QVector<TTargetName> UniqueTargetNames(const QVector<TTargetRequest> &Entries) {
  QVector<TTargetName> names(Entries.size());
  QVector<int> order(Entries.size());
  std::iota(order.begin(), order.end(), 0);
  QVector<bool> unchanged(Entries.size());
  for (int i = 0; i < Entries.size(); ++i) {
    names[i].Wanted = TargetCandidate(Entries[i], QString());
    unchanged[i] = names[i].Wanted == Entries[i].Name + Entries[i].Suffix;
  }
  std::stable_sort(order.begin(), order.end(), [&](int A, int B) {
    if (Entries[A].Last != Entries[B].Last) return Entries[B].Last;
    if (unchanged[A] != unchanged[B]) return bool(unchanged[A]);
    if (Entries[A].Name != Entries[B].Name) return Entries[A].Name < Entries[B].Name;
    // A folder before a file of the same name; two files of one name (a
    // device may have them) in the device's order.
    return Entries[A].ReserveBytes < Entries[B].ReserveBytes;
  });
  QHash<QString, int> owner;  // case-folded name -> entry
  for (const int i : order) {
    TTargetName &n = names[i];
    n.Name = n.Wanted;
    const auto taken = owner.constFind(n.Name.toCaseFolded());
    if (taken != owner.constEnd()) {
      n.TakenBy = *taken;
      // At most Entries.size() names are taken: one of as many numbers is free.
      for (int k = FirstCopyNumber;; ++k) {
        n.Name = TargetCandidate(Entries[i], QStringLiteral(" (%1)").arg(k));
        if (!owner.contains(n.Name.toCaseFolded())) break;
      }
    }
    owner.insert(n.Name.toCaseFolded(), i);
  }
  return names;
}

QString ShownDeviceName(const QString &Name) { return EscapedFileName(Name); }

QString ShownDevicePath(const QString &DevicePath) {
  QStringList parts = DevicePath.split(u'\\');
  for (QString &p : parts) p = ShownDeviceName(p);
  return parts.join(u'\\');
}
