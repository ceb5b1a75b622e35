#pragma once
// The data of a device object as the copy threads read it: a sequential
// QIODevice that the device layer opens (files/FileData.h, TFileStreamData)
// and a copy thread reads to its end on its own thread.
//
// TDeviceStream is what a device layer's stream derives from so that a copy
// can tell why a read failed; TIODeviceStream is the stream of the copy
// threads over any such QIODevice.
#include "files/Streams.h"

#include <QIODevice>

#include <memory>

class TDeviceStream : public QIODevice {
 public:
  using QIODevice::QIODevice;
  // The suite's error code of the last failed read (0: none).
  virtual int ErrorCode() const = 0;
};

// Reads a QIODevice for the copy threads. Read fills the whole count unless
// the data ends first, as a file stream does, so a short count means the end;
// a failed read gives -1 with LastError set (the device stream's own code, or
// 30 "cannot read from the device"). Nothing can be written or sought.
class TIODeviceStream : public TStream {
 public:
  explicit TIODeviceStream(std::shared_ptr<QIODevice> Device);
  qint64 Read(void *Buffer, qint64 Count) override;
  qint64 Write(const void *Buffer, qint64 Count) override;
  qint64 Seek(qint64 Offset, TSeekOrigin Origin) override;
  // The device's words on the last failure.
  QString ErrorText() const;

 private:
  std::shared_ptr<QIODevice> FDevice;
  qint64 FPosition = 0;
};
