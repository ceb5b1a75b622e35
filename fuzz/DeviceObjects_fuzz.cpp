// What a device says about its objects (names, sizes, times, types, the tree
// itself) goes through the device wrapper and two backup runs into one
// destination, with objects coming, going and re-dated between them:
// whatever it says, each run ends, every file and folder it makes lies below
// the destination with names the file system takes, no two device files
// share one target in a run, and no target is given to two device files
// over both runs (also when the second compresses where the first did not). The record of the names kept in a destination folder is
// outside data too: it is read from the input (what is read must read back
// the same, and a name it gives twice is nobody's), and a run over a folder
// holding it stays within the destination. A path of an object finds that
// object or one of the same name. Size texts and gvfs mount names are read on the side.
#include "FuzzSupport.h"

#include "pocketsafe/DeviceBackupRun.h"
#include "pocketsafe/DeviceNames.h"
#include "pocketsafe/NameRecord.h"
#include "NumberUtils.h"
#include "pocketsafe/TimeSlot.h"
#include "pocketsafe/devices/DeviceContent.h"
#include "pocketsafe/devices/DeviceTimes.h"
#include "pocketsafe/devices/FolderDevices.h"
#include "pocketsafe/devices/PortableDeviceUtils.h"
#include "files/DeviceStream.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QSet>

#include <cstring>

namespace {

struct TObject {
  TDeviceObjectInfo Info;
  QByteArray Data;
  bool Present[2] = {true, true};  // in the first and the second run
  TDateTime Later = 0;             // the time of the second run (0: unchanged)
  qint64 LaterShift = 0;           // the same step for an instant, in seconds
};

class TInputDevice : public TDeviceConnection, public TDeviceBackend {
 public:
  QVector<TObject> Objects;
  int Run = 0;
  const TObject *Find(const QString &Id) const {
    for (const TObject &o : Objects)
      if (o.Present[Run] && o.Info.Id == Id) return &o;
    return nullptr;
  }
  TDeviceObjectInfo InfoOf(const TObject &O) const {
    TDeviceObjectInfo i = O.Info;
    if (Run == 1 && O.Later != 0) {
      i.Modified = O.Later;
      i.ModifiedAt.tv_sec += O.LaterShift;
    }
    return i;
  }
  QString DeviceId() const override { return QStringLiteral("fuzz"); }
  HRESULT ReadProperties(TDeviceProperties &P) override {
    P = TDeviceProperties();
    P.FriendlyName = Name;
    return 0;
  }
  HRESULT ListChildren(const QString &ParentId, QVector<TDeviceObjectInfo> &Children) override {
    Children.clear();
    for (const TObject &o : Objects)
      if (o.Present[Run] && o.Info.ParentId == ParentId) Children.append(InfoOf(o));
    return 0;
  }
  HRESULT ReadObject(const QString &Id, TDeviceObjectInfo &Info) override {
    if (const TObject *o = Find(Id)) {
      Info = InfoOf(*o);
      return 0;
    }
    Info = TDeviceObjectInfo();
    Info.Id = Id;
    Info.Content = ctFunctionalObject;
    return Id == QLatin1String(DeviceObjectId) ? 0 : DeviceError(ERROR_FILE_NOT_FOUND_CODE);
  }
  HRESULT OpenStream(const QString &Id, std::shared_ptr<QIODevice> &Stream, quint32 &BufferSize) override {
    if (const TObject *o = Find(Id)) {
      auto b = std::make_shared<QBuffer>();
      b->setData(o->Data);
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

// A record of stored names from the input: what is read of it reads back the
// same, and a name it gives twice is given to nobody.
void CheckRecord(const QByteArray &Text) {
  QVector<TStoredName> names;
  QStringList disputed;
  int bad = 0;
  const bool whole = ParseStoredNames(Text, names, bad, &disputed);
  if (whole != (bad == 0)) bvfuzz::Fail("a record read in part without saying where");
  if (!disputed.isEmpty() && whole) bvfuzz::Fail("a name given twice read as a whole record");
  QSet<QString> given;
  for (const TStoredName &n : names) {
    if (given.contains(n.Stored.toCaseFolded())) bvfuzz::Fail("one name given to two");
    given.insert(n.Stored.toCaseFolded());
  }
  for (const QString &d : disputed)
    if (given.contains(d.toCaseFolded())) bvfuzz::Fail("a name given twice is given all the same");
  QVector<TStoredName> back;
  if (!ParseStoredNames(StoredNamesText(names), back, bad) || back != names)
    bvfuzz::Fail("a record does not read back what was read of it");
  for (const TStoredName &n : names) CheckName(n.Stored);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  bvfuzz::TInput in(Data, Size);
  const quint8 flags = in.Byte();
  const quint8 more = in.Byte();
  qint64 parsed = 0;
  (void)ParseSizeText(QString::fromUtf8(in.Until('\n')), parsed, (flags & 1) ? u',' : u'.');
  (void)TFolderDeviceBackend::GvfsDeviceName(QString::fromUtf8(in.Until('\n')));
  // With a record of names planted in the destination, that record says who
  // owns which name; it is read and checked on its own.
  const QByteArray planted = (more & 1) ? in.Until('\0') : QByteArray();
  if (more & 1) CheckRecord(planted);

  auto device = std::make_unique<TInputDevice>();
  TInputDevice &dev = *device;
  dev.Name = NameOf(in.Until('\n'), flags & 2);
  CheckName(dev.Name);
  // Objects: type, parent (an earlier object or the device), name, size, time,
  // whether it is there in each run and its time in the second, data.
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
    const quint8 change = in.Byte();
    o.Present[0] = !(change & 1);
    o.Present[1] = !(change & 2);
    if (change & 4) o.Later = o.Info.Modified + (change >> 3) - 15;
    // A device folder's objects carry their time as an instant too, with
    // nanoseconds as a file system gives them.
    if (kind & 0x10) {
      o.Info.HasInstant = true;
      o.Info.ModifiedAt.tv_sec = Take<qint32>(in);
      o.Info.ModifiedAt.tv_nsec = long(Take<quint32>(in) % 1000000000u);
      o.LaterShift = (qint64((change >> 3)) - 15) * 86400;
    }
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

  bvfuzz::ResetScratch();
  const QString dest = bvfuzz::ScratchDir() + QStringLiteral("/in/dest");
  TDeviceRunOptions options;
  options.DestDir = dest + QStringLiteral("/%device%");
  options.Compress = flags & 4;
  options.ZipCompress = flags & 8;
  options.Overwrite = (flags >> 4) % 3;
  options.TimePeriod.Mode = TTimeMode((flags >> 6) + 3);
  options.TimePeriod.Days = int(flags) * 40;
  // Over both runs: who each target went to (its device path).
  QHash<QString, QString> owners;
  for (dev.Run = 0; dev.Run < 2; ++dev.Run) {
    d->Content()->Refresh();
    QVector<int> folders;
    for (int i = 0; i < d->Content()->ObjectCount(); ++i) {
      const TPortableDeviceObject *o = d->Content()->GetObject(i);
      // A path finds nothing or an object of its last name (exactly, or in
      // another case where one object alone has it).
      const TPortableDeviceObject *found = d->Content()->GetObjectByPath(o->Path());
      if (found && found->DisplayName().compare(o->DisplayName(), Qt::CaseInsensitive) != 0)
        bvfuzz::Fail("a path found an object of another name");
      if (o->ObjectType() == otRoot || o->ObjectType() == otFolder) folders.append(i);
    }
    if (dev.Run == 1 && (more & 1)) {
      // The record of the folder of the device's storages, as the input has it.
      const QString root = dest + u'/' + SafeDeviceName(dev.Name);
      QDir().mkpath(root);
      QFile f(root + u'/' + QLatin1String(StoredNamesFileName));
      if (f.open(QIODevice::WriteOnly)) f.write(planted);
    }
    // The second run may compress where the first did not, or the other way.
    if (dev.Run == 1) {
      if (more & 2) options.Compress = !options.Compress;
      if (more & 4) options.ZipCompress = !options.ZipCompress;
    }
    TDeviceBackupRun run(manager);
    run.SetOptions(options);
    // Each device file has a target of its own: two that share one (also one
    // that differs only in case, which a medium that ignores case would
    // merge) would keep one copy of the two. And a target, once given, is
    // its file's in the next run too, whatever came and went beside it.
    QHash<QString, QString> inRun;
    run.OnTarget = [&](const TPortableDeviceObject &File, const QString &Target) {
      const QString key = Target.toCaseFolded();
      const auto it = inRun.constFind(key);
      if (it != inRun.constEnd() && *it != File.ObjectID()) bvfuzz::Fail("two device files share one target");
      inRun.insert(key, File.ObjectID());
      if (more & 1) return;
      const auto before = owners.constFind(key);
      if (before != owners.constEnd() && *before != File.Path())
        bvfuzz::Fail("a target went to another device file in the next run");
      owners.insert(key, File.Path());
    };
    run.RunSelectedFolders(folders);
  }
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
