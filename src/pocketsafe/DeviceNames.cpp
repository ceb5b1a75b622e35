#include "DeviceNames.h"

#include "FileNameCodec.h"
#include "PathUtils.h"

#include <QStringList>

#include <algorithm>

namespace {
constexpr QChar Replacement = u'_';
// Room a shortened name keeps for its extension.
constexpr int MaxKeptExtension = 16;

int Utf8Size(const QString &S) { return S.toUtf8().size(); }

// S cut to at most Bytes bytes, on a character boundary.
QString CutToBytes(QString S, int Bytes) {
  while (!S.isEmpty() && Utf8Size(S) > Bytes) {
    S.chop(1);
    if (!S.isEmpty() && S.back().isHighSurrogate()) S.chop(1);
  }
  return S;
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
  const QString ext = s.mid(DeviceNameExtensionStart(s));
  QString base = CutToBytes(s.left(s.size() - ext.size()), limit - Utf8Size(ext));
  if (base.isEmpty()) return CutToBytes(s, limit);
  return base + ext;
}

int DeviceNameExtensionStart(const QString &Name) {
  const int dot = Name.lastIndexOf(u'.');
  return dot > 0 && Name.size() - dot <= MaxKeptExtension ? dot : Name.size();
}

QString SafeDevicePath(const QString &Dir, const QString &DevicePath) {
  QString path = Dir;
  for (const QString &part : DevicePath.split(u'\\', Qt::SkipEmptyParts)) path = JoinPath(path, SafeDeviceName(part));
  return path;
}

QString ShownDeviceName(const QString &Name) { return EscapedFileName(Name); }

QString ShownDevicePath(const QString &DevicePath) {
  QStringList parts = DevicePath.split(u'\\');
  for (QString &p : parts) p = ShownDeviceName(p);
  return parts.join(u'\\');
}
