#include "FolderDevices.h"

#include "IniFileUtils.h"
#include "PathUtils.h"
#include "ErrorCodes.h"
#include "platform/Volumes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QUrl>

#include <cerrno>

#include <sys/stat.h>

namespace {

constexpr char FolderIdPrefix[] = "folder:";
constexpr char DevicesSection[] = "Devices";
constexpr char GvfsMtpPrefix[] = "mtp:host=";
constexpr char CardMediaFolder[] = "DCIM";
constexpr char DefaultCardStorage[] = "Card";
// Reads of a file in a device folder: large enough that a FUSE or gvfs mount
// moves its data in few round trips.
constexpr quint32 FolderStreamBufferSize = 1024 * 1024;

bool IsDir(const QString &Path) {
  struct stat st;
  return ::stat(QFile::encodeName(Path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QString CleanRoot(const QString &Path) { return QDir::cleanPath(QFileInfo(Path).absoluteFilePath()); }

// A label made fit to be a storage's id: no "/" and never "." or "..".
QString StorageIdOf(const QString &Label) {
  QString s = Label;
  s.replace(QLatin1Char('/'), QLatin1Char('_'));
  if (s.isEmpty() || s == QLatin1String(".") || s == QLatin1String("..")) s = QLatin1String(DefaultCardStorage);
  return s;
}

// The parts of a relative id; false when one of them could lead elsewhere.
bool SplitId(const QString &Id, QStringList &Parts) {
  Parts = Id.split(QLatin1Char('/'));
  for (const QString &p : Parts)
    if (p.isEmpty() || p == QLatin1String(".") || p == QLatin1String("..") || p.contains(QChar(0))) return false;
  return true;
}

class TFolderConnection : public TDeviceConnection {
 public:
  explicit TFolderConnection(const TFolderDevice &Device) : FDevice(Device) {}

  QString DeviceId() const override { return FDevice.Id; }

  HRESULT ReadProperties(TDeviceProperties &P) override {
    P = TDeviceProperties();
    if (!IsDir(FDevice.Root)) return Gone();
    P.FriendlyName = FDevice.Name;
    P.Description = FDevice.Root;
    P.Protocol = FDevice.Card ? QStringLiteral("Mass storage") : QStringLiteral("Folder");
    P.PowerSource = 1;
    P.DeviceType = FDevice.Card ? 1 : 0;
    return 0;
  }

  HRESULT ListChildren(const QString &ParentId, QVector<TDeviceObjectInfo> &Children) override {
    Children.clear();
    if (ParentId == QLatin1String(DeviceObjectId)) return ListStorages(Children);
    QString path;
    const HRESULT r = Resolve(ParentId, path);
    if (r < 0) return r;
    QDir dir(path);
    if (!IsDir(path)) return Failure(path);
    const QStringList names =
        dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &n : names) {
      TDeviceObjectInfo info;
      if (Describe(ParentId + QLatin1Char('/') + n, ParentId, path + QLatin1Char('/') + n, info))
        Children.append(info);
    }
    return 0;
  }

  HRESULT ReadObject(const QString &Id, TDeviceObjectInfo &Info) override {
    if (Id == QLatin1String(DeviceObjectId)) {
      Info = TDeviceObjectInfo();
      Info.Id = Id;
      Info.Name = FDevice.Name;
      Info.Content = ctFunctionalObject;
      return IsDir(FDevice.Root) ? 0 : Gone();
    }
    QString path;
    const HRESULT r = Resolve(Id, path);
    if (r < 0) return r;
    const int slash = Id.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) {
      QVector<TDeviceObjectInfo> storages;
      const HRESULT s = ListStorages(storages);
      if (s < 0) return s;
      for (const TDeviceObjectInfo &st : storages)
        if (st.Id == Id) {
          Info = st;
          return 0;
        }
      return DeviceError(ERROR_FILE_NOT_FOUND_CODE);
    }
    if (!Describe(Id, Id.left(slash), path, Info)) return Failure(path);
    return 0;
  }

  HRESULT OpenStream(const QString &Id, std::shared_ptr<QIODevice> &Stream, quint32 &BufferSize) override {
    Stream.reset();
    BufferSize = 0;
    QString path;
    const HRESULT r = Resolve(Id, path);
    if (r < 0) return r;
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return Failure(path);
    if (!S_ISREG(st.st_mode)) return DeviceError(ERROR_DIRECTORY_CODE);
    auto file = std::make_shared<QFile>(path);
    if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return Failure(path);
    Stream = std::move(file);
    BufferSize = FolderStreamBufferSize;
    return 0;
  }

 private:
  // The error of the last system call, or "not connected" when the device's
  // folder itself has gone.
  HRESULT Failure(const QString &Path) {
    const int err = ErrnoToWinError(errno, Path);
    return IsDir(FDevice.Root) ? DeviceError(err) : Gone();
  }
  HRESULT Gone() const { return DeviceError(ERROR_DEVICE_NOT_CONNECTED_CODE); }

  HRESULT ListStorages(QVector<TDeviceObjectInfo> &Storages) {
    if (!IsDir(FDevice.Root)) return Gone();
    const auto storage = [](const QString &Id, const QString &Name) {
      TDeviceObjectInfo s;
      s.Id = Id;
      s.ParentId = QLatin1String(DeviceObjectId);
      s.Name = Name;
      s.Content = ctFunctionalObject;
      return s;
    };
    if (FDevice.Card) {
      Storages.append(storage(StorageIdOf(FDevice.CardLabel), FDevice.CardLabel.isEmpty()
                                                                  ? QLatin1String(DefaultCardStorage)
                                                                  : FDevice.CardLabel));
      return 0;
    }
    const QStringList names =
        QDir(FDevice.Root).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
    for (const QString &n : names) Storages.append(storage(n, n));
    return 0;
  }

  // The absolute path of an object id of this device.
  HRESULT Resolve(const QString &Id, QString &Path) const {
    QStringList parts;
    if (!SplitId(Id, parts)) return DeviceError(ERROR_INVALID_NAME_CODE);
    if (FDevice.Card) {
      if (parts.first() != StorageIdOf(FDevice.CardLabel)) return DeviceError(ERROR_FILE_NOT_FOUND_CODE);
      Path = FDevice.Root;
    } else {
      Path = FDevice.Root + QLatin1Char('/') + parts.first();
    }
    for (int i = 1; i < parts.size(); ++i) Path += QLatin1Char('/') + parts.at(i);
    return 0;
  }

  // An entry of a device folder; false for one that cannot be read or is
  // neither a file nor a folder (sockets, devices, links to folders).
  static bool Describe(const QString &Id, const QString &ParentId, const QString &Path, TDeviceObjectInfo &Info) {
    const QByteArray name = QFile::encodeName(Path);
    struct stat st;
    if (::lstat(name.constData(), &st) != 0) return false;
    if (S_ISLNK(st.st_mode)) {
      // A link to a file stands for the file; a link to a folder may loop.
      if (::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    }
    Info = TDeviceObjectInfo();
    Info.Id = Id;
    Info.ParentId = ParentId;
    Info.Name = QFileInfo(Path).fileName();
    TDateTime t = 0;
    if (FileTimeToLocalDateTime(TimespecToFileTime(st.st_mtim), t)) Info.Modified = t;
    Info.Created = Info.Modified;
    if (S_ISDIR(st.st_mode)) {
      Info.Content = ctFolder;
      return true;
    }
    if (!S_ISREG(st.st_mode)) return false;
    Info.OriginalName = Info.Name;
    Info.Format = ObjectFormatOfExtension(ExtractExt(Info.Name));
    Info.Content = ContentTypeOfFormat(Info.Format);
    Info.Size = st.st_size;
    return true;
  }

  TFolderDevice FDevice;
};

}  // namespace

TFolderDeviceBackend::TFolderDeviceBackend(const QString &SettingsFile) : FSettingsFile(SettingsFile) {}

QString TFolderDeviceBackend::GvfsDeviceName(const QString &FolderName) {
  if (!FolderName.startsWith(QLatin1String(GvfsMtpPrefix))) return QString();
  QString host = FolderName.mid(int(qstrlen(GvfsMtpPrefix)));
  host = QUrl::fromPercentEncoding(host.toUtf8());
  host.replace(QLatin1Char('_'), QLatin1Char(' '));
  return host.trimmed();
}

bool TFolderDeviceBackend::IsFuseMtpType(const QString &FsType) {
  static const char *const types[] = {"fuse.jmtpfs", "fuse.simple-mtpfs", "fuse.go-mtpfs", "fuse.mtpfs",
                                      "fuse.aft-mtp-mount", "fuse.android-file-transfer"};
  for (const char *t : types)
    if (FsType == QLatin1String(t)) return true;
  return false;
}

QVector<TFolderDevice> TFolderDeviceBackend::FindDevices() const {
  QVector<TFolderDevice> found;
  const auto add = [&found](const QString &Name, const QString &Root, bool Card, const QString &Label) {
    if (Root.isEmpty() || !IsDir(Root)) return;
    TFolderDevice d;
    d.Root = CleanRoot(Root);
    for (const TFolderDevice &o : found)
      if (o.Root == d.Root) return;
    d.Id = QLatin1String(FolderIdPrefix) + d.Root;
    d.Name = Name.isEmpty() ? QFileInfo(d.Root).fileName() : Name;
    d.Card = Card;
    d.CardLabel = Label;
    found.append(d);
  };

  // 1. Folders the user named.
  if (!FSettingsFile.isEmpty() && QFileInfo(FSettingsFile).isFile()) {
    try {
      const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(FSettingsFile);
      for (const QString &key : ini.ReadSection(QLatin1String(DevicesSection)))
        add(key, ExpandPath(ini.ReadString(QLatin1String(DevicesSection), key, QString())), false, QString());
    } catch (const EBvError &) {
      // An unreadable settings file names no devices.
    }
  }

  // 2. gvfs MTP mounts.
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty()) {
    const QDir gvfs(runtime + QStringLiteral("/gvfs"));
    for (const QString &n : gvfs.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
      if (n.startsWith(QLatin1String(GvfsMtpPrefix))) add(GvfsDeviceName(n), gvfs.filePath(n), false, QString());
  }

  // 3. FUSE MTP mounts, 4. camera cards.
  const QList<TMountEntry> mounts = ReadMountTable();
  for (const TMountEntry &m : mounts)
    if (IsFuseMtpType(m.FsType)) add(QString(), m.MountPoint, false, QString());
  for (const TMountEntry &m : mounts) {
    if (m.MountPoint == QLatin1String("/") || ClassifyFsType(m.FsType) != fcDisk || IsFuseMtpType(m.FsType)) continue;
    if (!IsDir(m.MountPoint + QLatin1Char('/') + QLatin1String(CardMediaFolder))) continue;
    QString label = ReadMountLabel(m);
    if (label.isEmpty()) label = QFileInfo(m.MountPoint).fileName();
    add(label, m.MountPoint, true, label);
  }
  return found;
}

QVector<TDeviceEntry> TFolderDeviceBackend::Enumerate() {
  QVector<TDeviceEntry> list;
  for (const TFolderDevice &d : FindDevices()) list.append({d.Id, d.Name});
  return list;
}

std::unique_ptr<TDeviceConnection> TFolderDeviceBackend::Open(const QString &Id, HRESULT &Result) {
  for (const TFolderDevice &d : FindDevices())
    if (d.Id == Id) {
      Result = 0;
      return std::make_unique<TFolderConnection>(d);
    }
  Result = DeviceError(ERROR_DEVICE_NOT_CONNECTED_CODE);
  return nullptr;
}
