#include "FolderDevices.h"

#include "ErrorCodes.h"
#include "FileNameCodec.h"
#include "IniFileUtils.h"
#include "PathUtils.h"
#include "files/DeviceStream.h"
#include "platform/Volumes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
  return ::stat(EncodeFileName(Path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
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

// A folder opened for listing: the names of its entries as the system gives
// them (bytes, which need not be UTF-8), in byte order, and the open folder
// for describing them. Error is the errno of a failure, 0 when all was read.
class TOpenFolder {
 public:
  TOpenFolder(const QByteArray &Path, bool FollowLink) {
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (FollowLink ? 0 : O_NOFOLLOW);
    do FFd = ::open(Path.constData(), flags);
    while (FFd < 0 && errno == EINTR);
    if (FFd < 0) {
      FError = errno;
      return;
    }
    // readdir gets a descriptor of its own, so that FFd stays for fstatat.
    const int listFd = ::dup(FFd);
    DIR *d = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!d) {
      FError = errno;
      if (listFd >= 0) ::close(listFd);
      return;
    }
    for (;;) {
      errno = 0;
      const dirent *e = ::readdir(d);
      if (!e) {
        FError = errno;
        break;
      }
      const char *n = e->d_name;
      if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
      FNames.emplace_back(n);
    }
    ::closedir(d);
    std::sort(FNames.begin(), FNames.end());
  }
  ~TOpenFolder() {
    if (FFd >= 0) ::close(FFd);
  }
  TOpenFolder(const TOpenFolder &) = delete;
  TOpenFolder &operator=(const TOpenFolder &) = delete;

  int Fd() const { return FFd; }
  int Error() const { return FError; }
  const std::vector<QByteArray> &Names() const { return FNames; }

 private:
  int FFd = -1;
  int FError = 0;
  std::vector<QByteArray> FNames;
};

// Describes the entry Name below the open folder Dir (AT_FDCWD: Name is a
// whole path) as the object Id. Every entry gets an object: one that is no
// file and no folder, or cannot be described, carries the fault that says so.
// FileSystem, when given, gets the file system the entry itself lies on (a
// link's own, not its target's): the one of the folder it was found in.
void DescribeAt(int Dir, const QByteArray &Name, const QString &Id, const QString &ParentId, TDeviceObjectInfo &Info,
                dev_t *FileSystem = nullptr) {
  Info = TDeviceObjectInfo();
  Info.Id = Id;
  Info.ParentId = ParentId;
  const int slash = Name.lastIndexOf('/');
  Info.Name = DecodeFileName(slash < 0 ? Name : Name.mid(slash + 1));
  Info.Content = ctUnknown;
  const auto fault = [&Info](TEntryFault Fault, int Code = 0) {
    Info.Fault = Fault;
    Info.FaultCode = Code;
  };
  struct stat st;
  if (::fstatat(Dir, Name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    fault(efUnreadable, ErrnoToWinError(errno, Info.Name));
    return;
  }
  if (FileSystem) *FileSystem = st.st_dev;
  if (S_ISLNK(st.st_mode)) {
    // A link to a file stands for the file; a link to a folder may loop.
    if (::fstatat(Dir, Name.constData(), &st, 0) != 0) {
      const int err = errno;
      if (err == ENOENT || err == ENOTDIR)
        fault(efDanglingLink);
      else if (err == ELOOP)
        fault(efLinkLoop);
      else
        fault(efUnreadable, ErrnoToWinError(err, Info.Name));
      return;
    }
    if (S_ISDIR(st.st_mode)) {
      fault(efFolderLink);
      return;
    }
  }
  // The file's own instant; its local date and time only for showing it.
  Info.HasInstant = true;
  Info.ModifiedAt = st.st_mtim;
  TDateTime t = 0;
  if (FileTimeToLocalDateTime(TimespecToFileTime(st.st_mtim), t)) Info.Modified = t;
  Info.Created = Info.Modified;
  if (S_ISDIR(st.st_mode)) {
    Info.Content = ctFolder;
    return;
  }
  if (!S_ISREG(st.st_mode)) {
    fault(efSpecial);
    return;
  }
  Info.OriginalName = Info.Name;
  Info.Format = ObjectFormatOfExtension(ExtractExt(Info.Name));
  Info.Content = ContentTypeOfFormat(Info.Format);
  Info.Size = st.st_size;
}

// A file of a device folder, read straight from its descriptor: a failed
// read keeps the system's reason for the copy's error text.
class TFolderFileStream : public TDeviceStream {
 public:
  TFolderFileStream(int Fd, const struct stat &Opened) : FFd(Fd), FOpened(Opened) {
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  }
  ~TFolderFileStream() override {
    QIODevice::close();
    ::close(FFd);
  }
  bool isSequential() const override { return true; }
  int ErrorCode() const override { return FError; }
  int Handle() const override { return FFd; }
  bool OpenedState(struct stat &St) const override {
    St = FOpened;
    return true;
  }

 protected:
  qint64 readData(char *Data, qint64 MaxSize) override {
    ssize_t got;
    do got = ::read(FFd, Data, size_t(MaxSize));
    while (got < 0 && errno == EINTR);
    if (got < 0) {
      FError = ErrnoToWinError(errno);
      setErrorString(SystemErrorMessage(FError));
    }
    return got;
  }
  qint64 writeData(const char *, qint64) override { return -1; }

 private:
  int FFd;
  struct stat FOpened;
  int FError = 0;
};

// The file system a folder is on: one that goes away while its mount point
// stays (a lazy unmount, a FUSE mount ending) leaves a folder of another in
// its place. (Inode numbers would say more, but a FUSE file system may hand
// out new ones for the same folder.)
bool FileSystemOf(const QString &Path, dev_t &Device) {
  struct stat st;
  if (::stat(EncodeFileName(Path).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  Device = st.st_dev;
  return true;
}

dev_t FileSystemOf(int Fd) {
  struct stat st;
  return ::fstat(Fd, &st) == 0 ? st.st_dev : 0;
}

class TFolderConnection : public TDeviceConnection {
 public:
  explicit TFolderConnection(const TFolderDevice &Device) : FDevice(Device) {}

  QString DeviceId() const override { return FDevice.Id; }

  HRESULT ReadProperties(TDeviceProperties &P) override {
    P = TDeviceProperties();
    if (Vanished(QString())) return Gone();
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
    // Below the device's own folder no link is followed.
    const TOpenFolder dir(EncodeFileName(path), path == FDevice.Root);
    if (dir.Fd() < 0 || dir.Error() != 0) return Failure(ParentId, path, dir.Error());
    // Which folder was listed: the run notices when another takes its place.
    FFolders.insert(ParentId, FileSystemOf(dir.Fd()));
    Children.reserve(int(dir.Names().size()));
    for (const QByteArray &n : dir.Names()) {
      TDeviceObjectInfo info;
      DescribeAt(dir.Fd(), n, ParentId + QLatin1Char('/') + DecodeFileName(n), ParentId, info);
      // An entry that cannot be described in a device that has gone: the device went.
      if (info.Fault == efUnreadable && Vanished(ParentId)) {
        Children.clear();
        return Gone();
      }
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
      return Vanished(QString()) ? Gone() : 0;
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
    dev_t fileSystem = 0;
    DescribeAt(AT_FDCWD, EncodeFileName(path), Id, Id.left(slash), Info, &fileSystem);
    if (Info.Fault == efUnreadable) return Vanished(Id) ? Gone() : DeviceError(Info.FaultCode);
    // An entry lies on the file system of the folder it was listed in, or
    // is mounted there itself (a file bound into the folder from another):
    // only then do the folders on its way have to say which. One found in a
    // folder left where the device's was is gone with the device.
    const auto listed = FFolders.constFind(Id.left(slash));
    return listed != FFolders.constEnd() && *listed != fileSystem && Vanished(Id) ? Gone() : 0;
  }

  HRESULT OpenStream(const QString &Id, std::shared_ptr<QIODevice> &Stream, quint32 &BufferSize) override {
    Stream.reset();
    BufferSize = 0;
    QString path;
    const HRESULT r = Resolve(Id, path);
    if (r < 0) return r;
    // Opened without waiting (a pipe would wait for a writer), then checked.
    int fd;
    do fd = ::open(EncodeFileName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return Failure(Id, path, errno);
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return DeviceError(ERROR_DIRECTORY_CODE);
    }
    // Back to blocking reads; it was opened with no other status flag.
    ::fcntl(fd, F_SETFL, 0);
    Stream = std::make_shared<TFolderFileStream>(fd, st);
    BufferSize = FolderStreamBufferSize;
    return 0;
  }

 private:
  // The error Err of a system call on the object Id, or "not connected" when
  // the device's folder has gone.
  HRESULT Failure(const QString &Id, const QString &Path, int Err) const {
    if (Vanished(Id)) return Gone();
    return DeviceError(ErrnoToWinError(Err != 0 ? Err : EIO, Path));
  }

  // Whether the device's folder is no longer the one its objects were listed
  // from, as seen from the object Id (empty: the device itself): the folder
  // or the storage of Id missing, or the folder, or a folder on the way to
  // Id as it was listed, now another file system's (unmounted while its
  // mount point stayed).
  bool Vanished(const QString &Id) const {
    dev_t now;
    if (!FileSystemOf(FDevice.Root, now) || (FRootKnown && now != FRoot)) return true;
    QStringList parts;
    if (Id.isEmpty() || Id == QLatin1String(DeviceObjectId) || !SplitId(Id, parts)) return false;
    QString prefix, path;
    for (int i = 0; i < parts.size(); ++i) {
      prefix = i == 0 ? parts[0] : prefix + QLatin1Char('/') + parts[i];
      const auto listed = FFolders.constFind(prefix);
      if (listed == FFolders.constEnd()) continue;
      if (Resolve(prefix, path) < 0) return false;
      // A storage that went went with the device; a folder that went was
      // deleted, and only its own files are missed.
      if (!FileSystemOf(path, now)) return i == 0;
      if (now != *listed) return true;
    }
    return false;
  }
  HRESULT Gone() const { return DeviceError(ERROR_DEVICE_NOT_CONNECTED_CODE); }

  HRESULT ListStorages(QVector<TDeviceObjectInfo> &Storages) {
    // Each reading of the tree starts from the folder as it is now.
    FRootKnown = FileSystemOf(FDevice.Root, FRoot);
    FFolders.clear();
    if (!FRootKnown) return Gone();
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
    const TOpenFolder root(EncodeFileName(FDevice.Root), true);
    if (root.Fd() < 0 || root.Error() != 0) return Failure(QString(), FDevice.Root, root.Error());
    // Its folders (not links to folders) are the storages.
    for (const QByteArray &n : root.Names()) {
      struct stat st;
      if (::fstatat(root.Fd(), n.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) continue;
      const QString name = DecodeFileName(n);
      Storages.append(storage(name, name));
    }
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

  TFolderDevice FDevice;
  // The device's folder and the folders listed, as the last reading of the
  // tree found them.
  dev_t FRoot = 0;
  bool FRootKnown = false;
  QHash<QString, dev_t> FFolders;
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
