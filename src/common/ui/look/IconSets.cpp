#include "IconSets.h"

#include "BuConsts.h"
#include "IniFileUtils.h"
#include "PathUtils.h"
#include "StringUtils.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace {

// Icon archives are a few hundred kilobytes; a file far beyond that in the
// images folder is not an icon set and is not read into memory.
constexpr qint64 kMaxArchiveSize = 64 * 1024 * 1024;

int gIconStyle = icNone;
QString gImagesDir;

int ValidStyle(int style) { return style == icNone || style == icPlain ? style : icNone; }

int StyleFromCfgFile(const QString &fileName) {
  try {
    const TMemIniFile ini(fileName);
    return ValidStyle(ini.ReadInteger(QStringLiteral("Config"), QStringLiteral("IconStyle"), 0));
  } catch (const EBvError &) {
    return icNone;  // an unreadable setting file counts as one without the value
  }
}

}  // namespace

const QStringList &IconStyleNames() {
  static const QStringList names = {QStringLiteral("none"), QStringLiteral("plain")};
  return names;
}

TZipImages *TZipImageCollection::AddZipImages(const QString &AImgGroup, const QString &AZipName) {
  const QFileInfo fi(AZipName);
  if (!fi.exists() || fi.isDir()) return nullptr;
  auto item = std::make_unique<TZipImages>();
  item->ImgGroup = AImgGroup;
  QFile f(AZipName);
  if (fi.size() <= kMaxArchiveSize && f.open(QIODevice::ReadOnly)) {
    // A read error ends the reading; what was read is kept.
    char buf[65536];
    for (;;) {
      const qint64 n = f.read(buf, sizeof buf);
      if (n <= 0) break;
      item->Data.append(buf, n);
      if (item->Data.size() > kMaxArchiveSize) {
        item->Data.clear();
        break;
      }
    }
  }
  if (!item->Data.isEmpty()) {
    item->FBuffer.setBuffer(&item->Data);
    item->FBuffer.open(QIODevice::ReadOnly);
    auto reader = std::make_unique<TZipReader>();
    try {
      reader->Open(&item->FBuffer);
      item->ZipFile = std::move(reader);
    } catch (const EZipReadError &) {
      // Damaged archive: the forms keep their built-in icons.
    }
  }
  FItems.push_back(std::move(item));
  return FItems.back().get();
}

TZipReader *TZipImageCollection::GetZipFile(const QString &AImgGroup) const {
  for (const auto &item : FItems)
    if (item->ImgGroup.compare(AImgGroup, Qt::CaseInsensitive) == 0) return item->ZipFile.get();
  return nullptr;
}

TZipImageCollection &ZipImageCollection() {
  static TZipImageCollection collection;
  return collection;
}

int CurrentIconStyle() { return gIconStyle; }
QString ZipImagesDir() { return gImagesDir; }

int ReadIconStyle(const QStringList &Args) {
  QString design;
  for (const QString &arg : Args) {
    QString word;
    if (!IsOptionArgument(arg, &word)) continue;
    QString value = word;
    if (ReadOptionValue(value, QStringLiteral("design"))) {
      design = value;
    } else if (ReadOptionValue(value, QStringLiteral("ini"))) {
      // recognised so that "/i:x" is not read as "design"
    } else if (MatchesOption(word, QStringLiteral("portable"))) {
      // likewise
    }
  }
  if (!design.isEmpty()) {
    const QString lower = design.toLower();
    const QStringList &names = IconStyleNames();
    for (int i = 0; i < names.size(); ++i)
      if (names.at(i).startsWith(lower)) return i;
    return icNone;
  }
  if (!CfgFileName.isEmpty()) {
    if (QFileInfo(CfgFileName).isFile()) return StyleFromCfgFile(CfgFileName);
    const QString local = PrgPath + QFileInfo(CfgFileName).fileName();
    if (QFileInfo(local).isFile()) return StyleFromCfgFile(local);
  }
  return icNone;
}

QString ZipImagesArchiveName(const QString &AImgGroup) {
  const QString dir =
      IsAbsolutePath(gImagesDir) ? gImagesDir : JoinPath(RemoveTrailingDelimiter(PrgPath), gImagesDir);
  return JoinPath(dir,
                  AImgGroup + QLatin1Char('-') + IconStyleNames().value(gIconStyle) + QStringLiteral(".zip"));
}

void LoadZipImages(const QString &ImagesDir, const QStringList &Groups, const QStringList &Args) {
  gImagesDir = ImagesDir;
  gIconStyle = ReadIconStyle(Args);
  TZipImageCollection &collection = ZipImageCollection();
  collection.Clear();
  for (const QString &group : QStringList{QStringLiteral("default")} + Groups)
    collection.AddZipImages(group, ZipImagesArchiveName(group));
}

void LoadZipImages(const QString &ImagesDir, const QStringList &Groups) {
  const QStringList args =
      QCoreApplication::instance() ? QCoreApplication::arguments().mid(1) : QStringList();
  LoadZipImages(ImagesDir, Groups, args);
}
