// What a device says about its objects (names, sizes, times, types, the tree
// itself) goes through the device wrapper and a whole backup run: whatever it
// says, the run ends, and every file and folder it makes lies below the
// destination with names the file system takes, and no two device files
// share one target. Size texts and gvfs mount names are read on the side.
#include "FuzzSupport.h"

#include "pocketsafe/DeviceBackupRun.h"
#include "pocketsafe/DeviceNames.h"
#include "NumberUtils.h"
#include "pocketsafe/TimeSlot.h"
#include "pocketsafe/devices/DeviceContent.h"
#include "pocketsafe/devices/DeviceTimes.h"
#include "pocketsafe/devices/FolderDevices.h"
#include "pocketsafe/devices/PortableDeviceUtils.h"
#include "files/DeviceStream.h"

#include <QBuffer>
#include <QDirIterator>
#include <QHash>

#include <cstring>

namespace {

struct TObject {
  TDeviceObjectInfo Info;
  QByteArray Data;
};

class TInputDevice : public TDeviceConnection, public TDeviceBackend {
 public:
  QVector<TObject> Objects;
  QString DeviceId() const override { return QStringLiteral("fuzz"); }
  HRESULT ReadProperties(TDeviceProperties &P) override {
    P = TDeviceProperties();
    P.FriendlyName = Name;
    return 0;
  }
  HRESULT ListChildren(const QString &ParentId, QVector<TDeviceObjectInfo> &Children) override {
    Children.clear();
    for (const TObject &o : Objects)
      if (o.Info.ParentId == ParentId) Children.append(o.Info);
    return 0;
  }
  HRESULT ReadObject(const QString &Id, TDeviceObjectInfo &Info) override {
    for (const TObject &o : Objects)
      if (o.Info.Id == Id) {
        Info = o.Info;
        return 0;
      }
    Info = TDeviceObjectInfo();
    Info.Id = Id;
    Info.Content = ctFunctionalObject;
    return Id == QLatin1String(DeviceObjectId) ? 0 : DeviceError(ERROR_FILE_NOT_FOUND_CODE);
  }
  HRESULT OpenStream(const QString &Id, std::shared_ptr<QIODevice> &Stream, quint32 &BufferSize) override {
    for (const TObject &o : Objects)
      if (o.Info.Id == Id) {
        auto b = std::make_shared<QBuffer>();
        b->setData(o.Data);
        b->open(QIODevice::ReadOnly);
        Stream = b;
        BufferSize = 4096;
        return 0;
      }
    return DeviceError(ERROR_FILE_NOT_FOUND_CODE);
  }
  QVector<TDeviceEntry> Enumerate() override { return {{QStringLiteral("fuzz"), Name}}; }
  std::unique_ptr<TDeviceConnection> Open(const QString &, HRESULT &Result) override;
  QString Name;
};

// The backend hands out connections that forward to the one input device.
class TForward : public TDeviceConnection {
 public:
  explicit TForward(TInputDevice &D) : FD(D) {}
  QString DeviceId() const override { return FD.DeviceId(); }
  HRESULT ReadProperties(TDeviceProperties &P) override { return FD.ReadProperties(P); }
  HRESULT ListChildren(const QString &Id, QVector<TDeviceObjectInfo> &C) override { return FD.ListChildren(Id, C); }
  HRESULT ReadObject(const QString &Id, TDeviceObjectInfo &I) override { return FD.ReadObject(Id, I); }
  HRESULT OpenStream(const QString &Id, std::shared_ptr<QIODevice> &S, quint32 &B) override {
    return FD.OpenStream(Id, S, B);
  }

 private:
  TInputDevice &FD;
};

std::unique_ptr<TDeviceConnection> TInputDevice::Open(const QString &, HRESULT &Result) {
  Result = 0;
  return std::make_unique<TForward>(*this);
}

// A name from raw bytes, read as UTF-8 or UTF-16 as the input chooses.
QString NameOf(const QByteArray &Raw, bool Wide) {
  if (!Wide) return QString::fromUtf8(Raw);
  return QString(reinterpret_cast<const QChar *>(Raw.constData()), Raw.size() / 2);
}

template <class T>
T Take(bvfuzz::TInput &In) {
  T v{};
  char b[sizeof(T)];
  for (char &c : b) c = char(In.Byte());
  std::memcpy(&v, b, sizeof v);
  return v;
}

void CheckName(const QString &Name) {
  const QString safe = SafeDeviceName(Name, 4);
  if (safe.isEmpty() || safe == QLatin1String(".") || safe == QLatin1String("..") || safe.contains(u'/') ||
      safe.contains(QChar(0)) || safe.toUtf8().size() > MaxNameBytes - 4)
    bvfuzz::Fail("unsafe name");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  bvfuzz::TInput in(Data, Size);
  const quint8 flags = in.Byte();
  qint64 parsed = 0;
  (void)ParseSizeText(QString::fromUtf8(in.Until('\n')), parsed, (flags & 1) ? u',' : u'.');
  (void)TFolderDeviceBackend::GvfsDeviceName(QString::fromUtf8(in.Until('\n')));

  auto device = std::make_unique<TInputDevice>();
  TInputDevice &dev = *device;
  dev.Name = NameOf(in.Until('\n'), flags & 2);
  CheckName(dev.Name);
  // Objects: type, parent (an earlier object or the device), name, size, time, data.
  for (int i = 0; i < 24 && !in.AtEnd(); ++i) {
    TObject o;
    const quint8 kind = in.Byte();
    o.Info.Id = QStringLiteral("o%1").arg(i);
    const int parent = i == 0 ? -1 : int(in.Byte()) % (i + 1) - 1;
    o.Info.ParentId = parent < 0 ? QString::fromLatin1(DeviceObjectId) : dev.Objects[parent].Info.Id;
    if (kind & 0x80) o.Info.ParentId = QString::number(kind);  // an unknown parent
    o.Info.Content = TContentType(kind % (ctUnspecified + 1));
    o.Info.Name = NameOf(in.Until('\0'), kind & 0x40);
    o.Info.OriginalName = (kind & 0x20) ? o.Info.Name : QString();
    CheckName(o.Info.Name);
    o.Info.Size = Take<qint16>(in);
    o.Info.Modified = Take<double>(in);
    o.Data = in.Until('\0');
    TFileTime utc;
    (void)DeviceTimeToUtc(o.Info.Modified, utc);
    dev.Objects.append(o);
  }

  std::vector<std::unique_ptr<TDeviceBackend>> backends;
  backends.push_back(std::move(device));
  TPortableDeviceManager manager(std::move(backends));
  TPortableDevice *d = manager.GetDevice(0);
  if (!d) bvfuzz::Fail("device not opened");
  d->Content()->Refresh();
  QVector<int> folders;
  for (int i = 0; i < d->Content()->ObjectCount(); ++i) {
    const TPortableDeviceObject *o = d->Content()->GetObject(i);
    (void)o->Path();
    (void)d->Content()->GetObjectByPath(o->Path());
    if (o->ObjectType() == otRoot || o->ObjectType() == otFolder) folders.append(i);
  }

  bvfuzz::ResetScratch();
  const QString dest = bvfuzz::ScratchDir() + QStringLiteral("/in/dest");
  TDeviceBackupRun run(manager);
  TDeviceRunOptions options;
  options.DestDir = dest + QStringLiteral("/%device%");
  options.Compress = flags & 4;
  options.ZipCompress = flags & 8;
  options.Overwrite = (flags >> 4) % 3;
  options.TimePeriod.Mode = TTimeMode((flags >> 6) + 3);
  options.TimePeriod.Days = int(flags) * 40;
  run.SetOptions(options);
  // Each device file has a target of its own: two that share one (also one
  // that differs only in case, which a medium that ignores case would
  // merge) would keep one copy of the two.
  QHash<QString, QString> owners;
  run.OnTarget = [&owners](const TPortableDeviceObject &File, const QString &Target) {
    const QString key = Target.toCaseFolded();
    const auto it = owners.constFind(key);
    if (it != owners.constEnd() && *it != File.ObjectID()) bvfuzz::Fail("two device files share one target");
    owners.insert(key, File.ObjectID());
  };
  run.RunSelectedFolders(folders);
  QDirIterator it(bvfuzz::ScratchDir(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString p = it.next();
    if (dest.startsWith(p + u'/') || p == dest) continue;
    if (!p.startsWith(dest + u'/')) bvfuzz::Fail("a file outside the destination");
    if (QFileInfo(p).fileName().toUtf8().size() > MaxNameBytes) bvfuzz::Fail("a name too long");
  }
  return 0;
}
