/*
 * Reads the tree of an opened device into one flat list and finds its objects by index, id, type
 * or path. Refresh empties the list and fills it through ScanObjects, so lookups find nothing
 * before it has run. Objects hold the list indices of their parent and children, and a hash beside
 * the list leads from device ids to the same indices. Names and types come from this scan, while
 * Size, the time methods and the stream calls ask the connection anew. A folder that cannot be
 * listed goes to the error list and the scan carries on.
 */
#include "DeviceContent.h"

#include "PathUtils.h"
#include "DeviceTimes.h"
#include "files/DeviceStream.h"
#include "files/FileData.h"

#include <QDateTime>
#include <QSaveFile>
#include <QThread>

#include <unistd.h>

namespace {
// Attempts in all, with a pause only between them: a time that stays unreadable holds the calling
// thread for two pauses, 200 ms, besides the reads themselves.
constexpr int TimeAttempts = 3;
constexpr unsigned long TimeRetryMs = 100;
constexpr int CopyBufferSize = 1024 * 1024;

TDateTime NowLocal() {
  TDateTime t = 0;
  FileTimeToLocalDateTime(GetCurrentFileTime(), t);
  return t;
}

bool SameText(const QString &A, const QString &B) { return A.compare(B, Qt::CaseInsensitive) == 0; }

// Of Count objects (At gives each, possibly null), the one whose display
// name is Name: the first of exactly that name, else the one whose name
// differs in case only. Where two differ from Name in case only, neither is
// it: which of them was meant cannot be told.
template <class TAt>
TPortableDeviceObject *FindByName(int Count, const TAt &At, const QString &Name) {
  TPortableDeviceObject *folded = nullptr;
  int foldedCount = 0;
  for (int i = 0; i < Count; ++i) {
    TPortableDeviceObject *o = At(i);
    if (!o) continue;
    const QString n = o->DisplayName();
    if (n == Name) return o;
    // The loop runs on after a match by case folding, because an exact one may still follow: for
    // "dcim", the names "DCIM" and "Dcim" count 2 and give null, but a later "dcim" wins.
    if (SameText(n, Name) && foldedCount++ == 0) folded = o;
  }
  return foldedCount == 1 ? folded : nullptr;
}
}  // namespace

// ---------------------------------------------------------------- TErrorList

void TErrorList::AddError(const QString &ObjectId, quint32 ErrorCode) {
  // Both lists grow together, so one index serves for the id and its code.
  FIds.append(ObjectId);
  FCodes.append(ErrorCode);
}

void TErrorList::Clear() {
  FIds.clear();
  FCodes.clear();
}

// ---------------------------------------------------------------- TPortableDeviceObject

TPortableDeviceObject::TPortableDeviceObject(TPortableDeviceContent *AContent, const TDeviceObjectInfo &AInfo,
                                             int AParentIndex, int ALevel)
    : FContent(AContent), FInfo(AInfo), FParentIndex(AParentIndex), FLevel(ALevel) {}

TObjectType TPortableDeviceObject::ObjectType() const {
  // Device and storage share one content type; only the empty parent id tells them apart.
  if (FInfo.Content == ctFunctionalObject) return FInfo.ParentId.isEmpty() ? otDevice : otRoot;
  if (FInfo.Content == ctFolder) return otFolder;
  return IsFileContentType(FInfo.Content) ? otFile : otUnknown;
}

QString TPortableDeviceObject::DisplayName() const {
  if (ObjectType() == otFile) {
    if (!FInfo.OriginalName.isEmpty()) return FInfo.OriginalName;
    if (!FInfo.Name.isEmpty()) return FInfo.Name;
    return FInfo.Id + QStringLiteral(".data");
  }
  if (!FInfo.Name.isEmpty()) return FInfo.Name;
  if (!FInfo.OriginalName.isEmpty()) return FInfo.OriginalName;
  return FInfo.Id;
}

// Climbs by parent id and puts each name in front: "a.jpg", "Camera\a.jpg", "DCIM\Camera\a.jpg". A
// parent that is not in the list ends the climb, and the path then starts below it.
QString TPortableDeviceObject::Path() const {
  QString path = DisplayName();
  QString parent = FInfo.ParentId;
  // Never more steps than objects: a device may report a loop.
  for (int steps = 0; steps < FContent->ObjectCount(); ++steps) {
    if (parent.isEmpty() || SameText(parent, QLatin1String(DeviceObjectId))) break;
    const TPortableDeviceObject *p = FContent->GetObjectByID(parent);
    if (!p) break;
    path = p->DisplayName() + QLatin1Char('\\') + path;
    parent = p->ParentID();
  }
  return path;
}

// Index counts the children of this object; FChildObjects turns it into an index of the whole
// list.
TPortableDeviceObject *TPortableDeviceObject::GetChild(int Index) const {
  if (Index < 0 || Index >= ChildCount()) return nullptr;
  return FContent->GetObject(FChildObjects[size_t(Index)]);
}

TPortableDeviceObject *TPortableDeviceObject::GetChildByName(const QString &AName) const {
  for (int i = 0; i < ChildCount(); ++i)
    if (TPortableDeviceObject *c = GetChild(i); c && SameText(c->ObjectName(), AName)) return c;
  return nullptr;
}

TPortableDeviceObject *TPortableDeviceObject::GetChildByOriginalName(const QString &AName) const {
  for (int i = 0; i < ChildCount(); ++i)
    if (TPortableDeviceObject *c = GetChild(i); c && SameText(c->OriginalName(), AName)) return c;
  return nullptr;
}

TPortableDeviceObject *TPortableDeviceObject::GetChildByDisplayName(const QString &AName) const {
  return FindByName(ChildCount(), [this](int i) { return GetChild(i); }, AName);
}

bool TPortableDeviceObject::ReadLastWriteTime(TDateTime &Time, HRESULT *Result, TDeviceObjectInfo *Info) const {
  for (int attempt = 0; attempt < TimeAttempts; ++attempt) {
    TDeviceObjectInfo info;
    const HRESULT r = FContent->Connection().ReadObject(FInfo.Id, info);
    if (Result) *Result = r;
    // Filled even when the object has no time, so that the caller can still use its size without
    // another read.
    if (Info && r >= 0) *Info = info;
    // An instant counts as a time even where Modified is 0; a caller that needs it must pass Info,
    // since Time carries only the local form.
    if (r >= 0 && (info.Modified != 0 || info.HasInstant)) {
      Time = info.Modified;
      return true;
    }
    // A failed read may succeed a moment later; a device without a time
    // will not give one on asking again, nor one that has gone.
    if (r >= 0 || DeviceErrorCode(r) == ERROR_DEVICE_NOT_CONNECTED_CODE) break;
    if (attempt + 1 < TimeAttempts) QThread::msleep(TimeRetryMs);
  }
  Time = NowLocal();
  return false;
}

// Does not tell a real time from the current one put in its place; ReadLastWriteTime does, by its
// result.
TDateTime TPortableDeviceObject::LastWriteTime() const {
  TDateTime t = 0;
  ReadLastWriteTime(t);
  return t;
}

TDateTime TPortableDeviceObject::CreationTime() const {
  TDeviceObjectInfo info;
  if (FContent->Connection().ReadObject(FInfo.Id, info) >= 0 && info.Created != 0) return info.Created;
  return NowLocal();
}

qint64 TPortableDeviceObject::Size() const {
  TDeviceObjectInfo info;
  if (FContent->Connection().ReadObject(FInfo.Id, info) < 0) return -1;
  return info.Size;
}

HRESULT TPortableDeviceObject::GetFileData(TFileData &AFileData, bool AGetStream) const {
  InitFileData(AFileData);
  TDeviceObjectInfo info;
  const HRESULT r = FContent->Connection().ReadObject(FInfo.Id, info);
  if (r < 0) return r;
  return GetFileData(AFileData, AGetStream, info);
}

HRESULT TPortableDeviceObject::GetFileData(TFileData &AFileData, bool AGetStream,
                                           const TDeviceObjectInfo &Fresh) const {
  InitFileData(AFileData);
  AFileData.FileName = DisplayName();
  AFileData.FileSize = Fresh.Size;
  // The time came with the object; only a device that did not tell it is
  // asked again. An instant is taken as it is, a local time through the
  // computer's time zone.
  TFileTime utc;
  bool valid = Fresh.HasInstant;
  if (valid) {
    utc = TimespecToFileTime(Fresh.ModifiedAt);
  } else {
    TDateTime local = Fresh.Modified;
    // Should the device still give no time, ReadLastWriteTime sets local to the current one, so
    // its result need not be tested here.
    if (local == 0) ReadLastWriteTime(local);
    valid = DeviceTimeToUtc(local, utc);
  }
  // TDeviceObjectInfo has no access time, so the modification time serves for both. Without a
  // valid time the stamps stay as InitFileData left them.
  if (valid) {
    AFileData.TimeStamps.Valid = true;
    AFileData.TimeStamps.LastWriteTime = utc;
    AFileData.TimeStamps.LastAccessTime = utc;
  }
  // Whatever is not a file ends here, before a stream could be asked for, and is marked as a
  // directory, otUnknown entries included.
  if (ObjectType() != otFile) {
    AFileData.FileAttr = FILE_ATTRIBUTE_DIRECTORY;
    return 0;
  }
  AFileData.FileAttr = FILE_ATTRIBUTE_NORMAL;
  if (!AGetStream) return 0;
  const HRESULT s = GetFileStream(AFileData.StreamData);
  // The name, size and times are already set by now; the reset keeps a failed call from handing
  // out a half-filled record.
  if (s < 0) InitFileData(AFileData);
  return s;
}

HRESULT TPortableDeviceObject::GetFileStream(TFileStreamData &AStreamData) const {
  ClearStreamData(AStreamData);
  return FContent->Connection().OpenStream(FInfo.Id, AStreamData.FileStream, AStreamData.BufferSize);
}

HRESULT TPortableDeviceObject::CopyToFile(const QString &AFilename) const {
  TFileStreamData data;
  HRESULT r = GetFileStream(data);
  if (r < 0) return r;
  // What is there stays untouched until the copy is complete.
  QSaveFile out(AFilename);
  if (!out.open(QIODevice::WriteOnly)) return DeviceError(ErrnoToWinError(errno, AFilename));
  QByteArray buf(CopyBufferSize, Qt::Uninitialized);
  for (;;) {
    const qint64 got = data.FileStream->read(buf.data(), buf.size());
    if (got < 0) {
      out.cancelWriting();
      // The stream is a plain QIODevice to this code; only a TDeviceStream can name the cause, and
      // for others, or a code of 0, a general read fault is reported.
      const auto *d = dynamic_cast<const TDeviceStream *>(data.FileStream.get());
      return DeviceError(d && d->ErrorCode() ? d->ErrorCode() : ERROR_READ_FAULT_CODE);
    }
    if (got == 0) break;
    if (out.write(buf.constData(), got) != got) {
      out.cancelWriting();
      return DeviceError(ERROR_WRITE_FAULT_CODE);
    }
  }
  // QSaveFile buffers its writes, so they must reach the descriptor before fdatasync can put them
  // on disk. Both come before commit, whose rename would otherwise give the final name to data
  // that a power cut could still lose.
  out.flush();
  ::fdatasync(out.handle());
  return out.commit() ? 0 : DeviceError(ERROR_WRITE_FAULT_CODE);
}

// An extension already there is kept even if the format has another: with "jpg", "IMG_1" becomes
// "IMG_1.jpg" but "IMG_1.png" stays.
QString TPortableDeviceObject::AddNameExtension(const QString &AFilename) const {
  const QString ext = ObjectExtension();
  if (ext.isEmpty() || !ExtractExt(AFilename).isEmpty()) return AFilename;
  return AFilename + QLatin1Char('.') + ext;
}

// ---------------------------------------------------------------- TPortableDeviceContent

TPortableDeviceContent::TPortableDeviceContent(TPortableDevice *ADevice, TDeviceConnection &AConnection)
    : FDevice(ADevice), FConnection(AConnection) {}
TPortableDeviceContent::~TPortableDeviceContent() = default;


// Destroys the objects of the scan before, so pointers to them end here as well as indices.
bool TPortableDeviceContent::Refresh(const TFindObjects &ACallBack) {
  FObjectList.clear();
  FIndexOfId.clear();
  FErrorObjects.Clear();
  FFindCallback = ACallBack;
  const QString deviceId = QLatin1String(DeviceObjectId);
  TDeviceObjectInfo device;
  const HRESULT r = Connection().ReadObject(deviceId, device);
  // A device object that cannot be read is replaced by a bare one, so that the storages can still
  // be listed under the fixed id.
  if (r < 0) {
    device = TDeviceObjectInfo();
    device.Id = QLatin1String(DeviceObjectId);
    device.Content = ctFunctionalObject;
  }
  if (device.Name.isEmpty()) {
    TDeviceProperties p;
    if (Connection().ReadProperties(p) >= 0) device.Name = p.FriendlyName;
  }
  // ObjectType takes a functional object with a parent for a storage, so the device object must
  // have none.
  device.ParentId.clear();
  const bool ok = ScanObjects(device, nullptr);
  FFindCallback = nullptr;
  return ok;
}

bool TPortableDeviceContent::ScanObjects(const TDeviceObjectInfo &Info, TPortableDeviceObject *Parent) {
  // Depth first, each object before its children, with a list of its own:
  // a device's folders may nest deeper than a call stack would like. A device
  // that reports folders inside themselves must not send the scan round for
  // ever: an object already listed is not entered again.
  struct TFrame {
    TPortableDeviceObject *Obj;
    QVector<TDeviceObjectInfo> Children;
    int Next = 0;
  };
  std::vector<TFrame> pending;
  bool result = true;
  const auto add = [&](const TDeviceObjectInfo &Object, TPortableDeviceObject *Owner) {
    const int level = Owner ? Owner->Level() + 1 : 0;
    const int index = int(FObjectList.size());
    FObjectList.push_back(
        std::make_unique<TPortableDeviceObject>(this, Object, Owner ? Owner->Index() : -1, level));
    // This pointer stays good while the list grows: a reallocation moves the unique_ptr, not the
    // object.
    TPortableDeviceObject *obj = FObjectList.back().get();
    obj->FIndex = index;
    FIndexOfId.insert(Object.Id, index);
    // The callback can already find the object by index or id, but its parent does not count it as
    // a child yet and its own children are not listed.
    if (FFindCallback) FFindCallback(index, Object.Id);
    if (Owner) Owner->AddChild(index);
    // An entry whose details could not be read is an error like a folder
    // that could not be listed.
    if (Object.Fault == efUnreadable) {
      FErrorObjects.AddError(Object.Id, quint32(DeviceError(Object.FaultCode)));
      result = false;
      return;
    }
    // Files have no children to ask for.
    if (obj->ObjectType() == otFile || obj->ObjectType() == otUnknown) return;
    QVector<TDeviceObjectInfo> children;
    const HRESULT r = Connection().ListChildren(Object.Id, children);
    // The object itself stays in the list, without children, and its siblings are still scanned;
    // only the result turns false.
    if (r < 0) {
      FErrorObjects.AddError(Object.Id, quint32(r));
      result = false;
      return;
    }
    pending.push_back({obj, std::move(children)});
  };
  add(Info, Parent);
  while (!pending.empty()) {
    TFrame &f = pending.back();
    if (f.Next >= f.Children.size()) {
      pending.pop_back();
      continue;
    }
    TPortableDeviceObject *owner = f.Obj;
    // Copied, not referenced: add may push onto pending, and a reallocation there would leave f
    // and its Children dangling. For the same reason owner is taken out first.
    const TDeviceObjectInfo child = f.Children[f.Next++];
    // An object reported under two parents stays with the one scanned first. An entry without an
    // id is dropped, as nothing could be asked about it.
    if (!child.Id.isEmpty() && !FIndexOfId.contains(child.Id)) add(child, owner);
  }
  return result;
}

TPortableDeviceObject *TPortableDeviceContent::GetObject(int Index) const {
  if (Index < 0 || Index >= ObjectCount()) return nullptr;
  return FObjectList[size_t(Index)].get();
}

TPortableDeviceObject *TPortableDeviceContent::GetObjectByID(const QString &AObjectID) const {
  const auto it = FIndexOfId.constFind(AObjectID);
  return it == FIndexOfId.constEnd() ? nullptr : GetObject(*it);
}

// AIndex stays on the object found, so a caller that wants the next one must add 1 first. With
// folders at 2 and 4, a start at 0 gives 2, at 3 gives 4, and at 5 null.
TPortableDeviceObject *TPortableDeviceContent::FindNextObject(TObjectType AObjectType, int &AIndex) const {
  for (AIndex = std::max(AIndex, 0); AIndex < ObjectCount(); ++AIndex)
    if (FObjectList[size_t(AIndex)]->ObjectType() == AObjectType) return FObjectList[size_t(AIndex)].get();
  return nullptr;
}

// Index counts storages only, so 0 is the first storage although the device object comes before it
// in the list. A negative Index matches none.
TPortableDeviceObject *TPortableDeviceContent::GetRootObject(int Index) const {
  int found = 0;
  for (const auto &o : FObjectList)
    if (o->ObjectType() == otRoot && found++ == Index) return o.get();
  return nullptr;
}

TPortableDeviceObject *TPortableDeviceContent::DeviceObject() const {
  int i = 0;
  return FindNextObject(otDevice, i);
}

int TPortableDeviceContent::FolderCount() const {
  int n = 0;
  for (const auto &o : FObjectList) n += o->ObjectType() == otFolder;
  return n;
}

int TPortableDeviceContent::RootCount() const {
  int n = 0;
  for (const auto &o : FObjectList) n += o->ObjectType() == otRoot;
  return n;
}

// "Internal storage\DCIM\Camera" gives "Internal storage" and "DCIM\Camera". First is emptied
// before Path is read, so the two must not be the same string.
void SplitFirstPathPart(const QString &Path, QString &First, QString &Rest) {
  First.clear();
  Rest = Path;
  if (Path.isEmpty() || Path.startsWith(QLatin1Char('\\'))) return;
  const int p = Path.indexOf(QLatin1Char('\\'));
  if (p < 0) {
    First = Path;
    Rest.clear();
  } else {
    First = Path.left(p);
    Rest = Path.mid(p + 1);
  }
}

TPortableDeviceObject *TPortableDeviceContent::GetObjectByPath(const QString &APath) const {
  QString first, rest;
  SplitFirstPathPart(APath, first, rest);
  if (first.isEmpty()) return nullptr;
  std::vector<TPortableDeviceObject *> roots;
  for (const auto &o : FObjectList)
    if (o->ObjectType() == otRoot) roots.push_back(o.get());
  TPortableDeviceObject *obj = FindByName(int(roots.size()), [&roots](int i) { return roots[size_t(i)]; }, first);
  // Path is made of display names, so each step is found by its display name.
  if (rest.isEmpty()) return obj;
  // Empty parts are kept and match no child, as a display name falls back to the id, which the
  // scan requires. "Card\DCIM\" thus finds nothing, while "Card\" leaves rest empty and gives the
  // storage.
  for (const QString &part : rest.split(QLatin1Char('\\'))) {
    if (!obj) break;
    obj = obj->GetChildByDisplayName(part);
  }
  return obj;
}

int TPortableDeviceContent::GetObjectIndexByPath(const QString &APath) const {
  const TPortableDeviceObject *o = GetObjectByPath(APath);
  return o ? o->Index() : -1;
}
