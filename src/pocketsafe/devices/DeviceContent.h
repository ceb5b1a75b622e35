#pragma once
// The object tree of an opened device, read once into a flat list in which
// every object knows its parent and children by list index: the device
// object "DEVICE", its storages, their folders and files, depth first, each
// object before its children. Names, content type and format are kept per
// object; the modification time and the size are read anew on each access.
//
// Object indices are valid until the next Refresh.
#include "DeviceBackend.h"
#include "files/FileData.h"

#include <QString>
#include <QVector>

#include <functional>
#include <memory>
#include <vector>

class TPortableDevice;
class TPortableDeviceContent;

// Called once for every object added to the list.
using TFindObjects = std::function<void(int Index, const QString &AObjectID)>;

// The objects whose children the device refused to list, with the status.
class TErrorList {
 public:
  void AddError(const QString &ObjectId, quint32 ErrorCode);
  quint32 GetErrorCode(int AIndex) const { return FCodes.at(AIndex); }
  const QString &ObjectId(int AIndex) const { return FIds.at(AIndex); }
  int Count() const { return FIds.size(); }
  bool IsEmpty() const { return FIds.isEmpty(); }
  // The entry of ObjectId; -1 when it has none.
  int IndexOf(const QString &ObjectId) const { return FIds.indexOf(ObjectId); }
  void Clear();

 private:
  QStringList FIds;
  QVector<quint32> FCodes;
};

class TPortableDeviceObject {
 public:
  TPortableDeviceObject(TPortableDeviceContent *AContent, const TDeviceObjectInfo &AInfo, int AParentIndex,
                        int ALevel);

  const QString &ObjectID() const { return FInfo.Id; }
  const QString &ParentID() const { return FInfo.ParentId; }
  const QString &ObjectName() const { return FInfo.Name; }
  const QString &OriginalName() const { return FInfo.OriginalName; }
  TContentType ContentType() const { return FInfo.Content; }
  TObjectFormat ObjectFormat() const { return FInfo.Format; }
  QString ObjectExtension() const { return ObjectFormatExtension(FInfo.Format); }
  TObjectType ObjectType() const;
  // Why an entry the device lists is no object to copy (efNone for objects).
  TEntryFault Fault() const { return FInfo.Fault; }
  // Files: the original name, else the object name, else the id + ".data";
  // everything else: the object name, else the original name, else the id.
  QString DisplayName() const;
  // Display names from the storage down, joined by "\" ("Internal
  // storage\DCIM\Camera"); the device object is never part of it.
  QString Path() const;

  int Index() const { return FIndex; }
  int ParentIndex() const { return FParentIndex; }
  int Level() const { return FLevel; }
  int ChildCount() const { return int(FChildObjects.size()); }
  TPortableDeviceObject *GetChild(int Index) const;
  // The first child whose name equals AName without regard to case.
  TPortableDeviceObject *GetChildByName(const QString &AName) const;
  TPortableDeviceObject *GetChildByOriginalName(const QString &AName) const;
  // The child whose display name is AName: exactly, else the one child whose
  // name differs in case only (none where two do).
  TPortableDeviceObject *GetChildByDisplayName(const QString &AName) const;

  // The device's local modification time, read anew with up to three
  // attempts; false when it stays unreadable (Time is then the current
  // local time, so the file counts as brand new). Result, when given, gets
  // the status of the last read, and Info what it read (when Result is not
  // negative); a device that is no longer connected is not asked again.
  bool ReadLastWriteTime(TDateTime &Time, HRESULT *Result = nullptr, TDeviceObjectInfo *Info = nullptr) const;
  TDateTime LastWriteTime() const;
  // One attempt; the current local time when unreadable.
  TDateTime CreationTime() const;
  // Bytes, read anew; -1 when the device does not tell.
  qint64 Size() const;

  // The record the copy threads take: name, size (-1 unknown), times (the
  // device's instant as it is, or its local time turned into UTC, where a
  // time the local clock never shows leaves them invalid), attributes, and
  // with AGetStream the object's data stream. 0 or the failing call's status
  // (the record stays reset).
  HRESULT GetFileData(TFileData &AFileData, bool AGetStream) const;
  // The same from the object's properties as just read (Fresh, from
  // ReadLastWriteTime): the device is asked only for the stream.
  HRESULT GetFileData(TFileData &AFileData, bool AGetStream, const TDeviceObjectInfo &Fresh) const;
  HRESULT GetFileStream(TFileStreamData &AStreamData) const;
  // Copies the object's data into a file (written under a temporary name,
  // then renamed). 0 or a failure status.
  HRESULT CopyToFile(const QString &AFilename) const;
  // AFilename + "." + ObjectExtension when AFilename has no extension and the
  // format has one; else AFilename.
  QString AddNameExtension(const QString &AFilename) const;

 private:
  friend class TPortableDeviceContent;
  void AddChild(int AIndex) { FChildObjects.push_back(AIndex); }

  TPortableDeviceContent *FContent;
  TDeviceObjectInfo FInfo;
  std::vector<int> FChildObjects;
  int FIndex = -1;
  int FParentIndex;
  int FLevel;
};

class TPortableDeviceContent {
 public:
  // The content of ADevice, read through its connection (which outlives the
  // content: the device owns both).
  TPortableDeviceContent(TPortableDevice *ADevice, TDeviceConnection &AConnection);
  ~TPortableDeviceContent();

  // Enumerates the whole tree anew; true when every folder could be listed.
  bool Refresh(const TFindObjects &ACallBack = {});

  int ObjectCount() const { return int(FObjectList.size()); }
  TPortableDeviceObject *GetObject(int Index) const;
  TPortableDeviceObject *GetObjectByID(const QString &AObjectID) const;
  // The first object of that type at AIndex or later, AIndex moved to it;
  // null (AIndex = ObjectCount) when none.
  TPortableDeviceObject *FindNextObject(TObjectType AObjectType, int &AIndex) const;
  // The Index-th storage in list order.
  TPortableDeviceObject *GetRootObject(int Index) const;
  TPortableDeviceObject *DeviceObject() const;
  int FolderCount() const;
  int RootCount() const;
  const TErrorList &ErrorObjects() const { return FErrorObjects; }

  // Finds an object by its device path (as Path gives it), a step at a time
  // by display name as GetChildByDisplayName finds it (the storage likewise
  // among the storages); null for an empty path or one that begins with "\".
  TPortableDeviceObject *GetObjectByPath(const QString &APath) const;
  int GetObjectIndexByPath(const QString &APath) const;

  TPortableDevice *Device() const { return FDevice; }
  TDeviceConnection &Connection() const { return FConnection; }

 private:
  bool ScanObjects(const TDeviceObjectInfo &Info, TPortableDeviceObject *Parent);

  TPortableDevice *FDevice;
  TDeviceConnection &FConnection;
  std::vector<std::unique_ptr<TPortableDeviceObject>> FObjectList;
  QHash<QString, int> FIndexOfId;
  TFindObjects FFindCallback;
  TErrorList FErrorObjects;
};

// "Path" split at its first "\": nothing is split (First empty, Rest = Path)
// for an empty path or one that begins with "\". A ":" is part of a name
// like any other character (a folder may hold one; a drive path names no
// storage and so finds nothing).
void SplitFirstPathPart(const QString &Path, QString &First, QString &Rest);
