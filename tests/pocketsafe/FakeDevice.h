#pragma once
// A device that lives in memory, for tests of the device wrapper and the
// backup run: objects with any names, sizes and times the test chooses, and
// faults on demand (a folder that cannot be listed, a stream that ends early,
// goes on longer than announced, fails part-way, a device that vanishes).
#include "pocketsafe/devices/DeviceBackend.h"
#include "files/DeviceStream.h"

#include <QBuffer>
#include <QMap>

#include <functional>
#include <memory>

namespace bvtest {

struct TFakeObject {
  TDeviceObjectInfo Info;
  QByteArray Data;
  qint64 FailAfter = -1;     // the stream fails after this many bytes (-1: never)
  bool OpenFails = false;    // OpenStream fails
  bool ListFails = false;    // ListChildren fails
};

struct TFakeDeviceState {
  QString Id = QStringLiteral("fake:1");
  QString Name = QStringLiteral("Fake Phone");
  QVector<TFakeObject> Objects;  // in the order the device lists them
  bool Gone = false;
  // Called whenever a stream delivers bytes (after each read).
  std::function<void(qint64)> OnRead;
  // Called on the caller's thread when an object's stream is opened.
  std::function<void(const QString &Id)> OnOpen;

  TFakeObject *Find(const QString &Id) {
    for (TFakeObject &o : Objects)
      if (o.Info.Id == Id) return &o;
    return nullptr;
  }
  // Adds a storage, folder or file and returns it.
  TFakeObject &Add(const QString &Id, const QString &Parent, const QString &Name, TContentType Content,
                   const QByteArray &Data = {}, TDateTime Modified = 46000.5) {
    TFakeObject o;
    o.Info.Id = Id;
    o.Info.ParentId = Parent;
    o.Info.Name = Name;
    o.Info.Content = Content;
    if (Content != ctFolder && Content != ctFunctionalObject) {
      o.Info.OriginalName = Name;
      o.Info.Size = Data.size();
      o.Data = Data;
    }
    o.Info.Modified = o.Info.Created = Modified;
    Objects.append(o);
    return Objects.last();
  }
};

class TFakeStream : public TDeviceStream {
 public:
  TFakeStream(std::shared_ptr<TFakeDeviceState> State, QByteArray Data, qint64 FailAfter)
      : FState(std::move(State)), FData(std::move(Data)), FFailAfter(FailAfter) {
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  }
  bool isSequential() const override { return true; }
  int ErrorCode() const override { return FError; }

 protected:
  qint64 readData(char *data, qint64 max) override {
    if (FState->Gone) return Fail(ERROR_DEVICE_NOT_CONNECTED_CODE);
    qint64 n = std::min<qint64>(max, FData.size() - FPos);
    if (FFailAfter >= 0) {
      if (FPos >= FFailAfter) return Fail(ERROR_GEN_FAILURE_CODE);
      n = std::min<qint64>(n, FFailAfter - FPos);
    }
    memcpy(data, FData.constData() + FPos, size_t(n));
    FPos += n;
    if (FState->OnRead) FState->OnRead(FPos);
    return n;
  }
  qint64 writeData(const char *, qint64) override { return -1; }

 private:
  qint64 Fail(int Code) {
    FError = Code;
    setErrorString(QStringLiteral("device failure"));
    return -1;
  }
  std::shared_ptr<TFakeDeviceState> FState;
  QByteArray FData;
  qint64 FFailAfter;
  qint64 FPos = 0;
  int FError = 0;
};

class TFakeConnection : public TDeviceConnection {
 public:
  explicit TFakeConnection(std::shared_ptr<TFakeDeviceState> S) : FState(std::move(S)) {}
  QString DeviceId() const override { return FState->Id; }
  HRESULT ReadProperties(TDeviceProperties &P) override {
    if (FState->Gone) return DeviceError(ERROR_DEVICE_NOT_CONNECTED_CODE);
    P = TDeviceProperties();
    P.FriendlyName = FState->Name;
    P.Manufacturer = QStringLiteral("Fake");
    return 0;
  }
  HRESULT ListChildren(const QString &ParentId, QVector<TDeviceObjectInfo> &Children) override {
    Children.clear();
    if (FState->Gone) return DeviceError(ERROR_DEVICE_NOT_CONNECTED_CODE);
    if (TFakeObject *p = FState->Find(ParentId); p && p->ListFails) return DeviceError(ERROR_ACCESS_DENIED_CODE);
    for (const TFakeObject &o : FState->Objects)
      if (o.Info.ParentId == ParentId) Children.append(o.Info);
    return 0;
  }
  HRESULT ReadObject(const QString &Id, TDeviceObjectInfo &Info) override {
    if (FState->Gone) return DeviceError(ERROR_DEVICE_NOT_CONNECTED_CODE);
    if (Id == QLatin1String(DeviceObjectId)) {
      Info = TDeviceObjectInfo();
      Info.Id = Id;
      Info.Name = FState->Name;
      Info.Content = ctFunctionalObject;
      return 0;
    }
    TFakeObject *o = FState->Find(Id);
    if (!o) return DeviceError(ERROR_FILE_NOT_FOUND_CODE);
    Info = o->Info;
    return 0;
  }
  HRESULT OpenStream(const QString &Id, std::shared_ptr<QIODevice> &Stream, quint32 &BufferSize) override {
    if (FState->Gone) return DeviceError(ERROR_DEVICE_NOT_CONNECTED_CODE);
    TFakeObject *o = FState->Find(Id);
    if (!o) return DeviceError(ERROR_FILE_NOT_FOUND_CODE);
    if (o->OpenFails) return DeviceError(ERROR_ACCESS_DENIED_CODE);
    if (FState->OnOpen) FState->OnOpen(Id);
    Stream = std::make_shared<TFakeStream>(FState, o->Data, o->FailAfter);
    BufferSize = 4096;
    return 0;
  }

 private:
  std::shared_ptr<TFakeDeviceState> FState;
};

class TFakeBackend : public TDeviceBackend {
 public:
  explicit TFakeBackend(std::shared_ptr<TFakeDeviceState> S) : FState(std::move(S)) {}
  QVector<TDeviceEntry> Enumerate() override {
    if (FState->Gone) return {};
    return {{FState->Id, FState->Name}};
  }
  std::unique_ptr<TDeviceConnection> Open(const QString &Id, HRESULT &Result) override {
    if (FState->Gone || Id != FState->Id) {
      Result = DeviceError(ERROR_DEVICE_NOT_CONNECTED_CODE);
      return nullptr;
    }
    Result = 0;
    return std::make_unique<TFakeConnection>(FState);
  }

 private:
  std::shared_ptr<TFakeDeviceState> FState;
};

}  // namespace bvtest
