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

#include <sys/stat.h>

class TDeviceStream : public QIODevice {
 public:
  using QIODevice::QIODevice;
  // The suite's error code of the last failed read (0: none).
  virtual int ErrorCode() const = 0;
  // The descriptor of the open file the stream reads (a device folder's
  // file), which tells the copy what it reads and whether that changes while
  // it is read; -1 for a stream that reads no file of its own.
  virtual int Handle() const { return -1; }
  // The state of that file as it was opened (its fstat), when the stream
  // took it then; false when it did not, and the copy asks the descriptor.
  virtual bool OpenedState(struct stat &) const { return false; }
  // Whether the stream lends its data: a stream that receives it into
  // buffers of its own can hand them to the reader, which then needs no
  // copy of its own.
  virtual bool CanLend() const { return false; }
  // The next at most MaxSize bytes as they lie in the stream's buffer; Data
  // stays valid until the next Lend or read, or the close. Returns the count,
  // 0 at the end, -1 on a failure (ErrorCode tells), as read does.
  virtual qint64 Lend(const char *&Data, qint64 MaxSize) {
    Data = nullptr;
    return MaxSize > 0 ? -1 : 0;
  }
};

// Reads a QIODevice for the copy threads. Read fills the whole count unless
// the data ends first, as a file stream does, so a short count means the end;
// a failed read gives -1 with LastError set (the device stream's own code, or
// 30 "cannot read from the device"). Nothing can be written or sought.
class TIODeviceStream : public TStream {
 public:
  explicit TIODeviceStream(std::shared_ptr<QIODevice> Device);
  qint64 Read(void *Buffer, qint64 Count) override;
  // Whether Lend serves: the device is a TDeviceStream that lends its data.
  bool CanLend() const { return FLender != nullptr; }
  // TDeviceStream::Lend through this stream: the count (short blocks are
  // usual, 0 is the end), or -1 with LastError set as Read sets it.
  qint64 Lend(const char *&Data, qint64 MaxSize);
  qint64 Write(const void *Buffer, qint64 Count) override;
  qint64 Seek(qint64 Offset, TSeekOrigin Origin) override;
  // The device's words on the last failure.
  QString ErrorText() const;

 private:
  // The error code of a failed read of the device.
  int ReadErrorCode() const;

  std::shared_ptr<QIODevice> FDevice;
  TDeviceStream *FLender = nullptr;  // the device, when it lends
  qint64 FPosition = 0;
};
