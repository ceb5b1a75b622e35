// Pocketsafe's device layer reading every file of the first MTP device: each
// object's stream copied into DEST by the copy thread that a backup uses
// (plain copy, flushed, put in place). Prints the seconds of the copies
// alone, the bytes, and the part of the seconds spent opening the objects.
//
//   bench_device DEST [part|whole [read]]
//
// "part" and "whole" make every object come in chunks or in one transfer
// (by default the size decides);
// "read" only reads the streams, without the copy thread (to tell the two
// apart when looking for time).
#include "pocketsafe/devices/DeviceContent.h"
#include "pocketsafe/devices/MtpDevices.h"
#include "pocketsafe/devices/MtpObjectStream.h"
#include "pocketsafe/devices/PortableDeviceUtils.h"
#include "copy/WinCopyThread.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) return 2;
  if (argc > 2) TMtpObjectStream::ForcedTransfer = qstrcmp(argv[2], "whole") == 0 ? TMtpObjectStream::trWhole
                                                                                : TMtpObjectStream::trChunks;
  const bool readOnly = argc > 3;
  std::vector<std::unique_ptr<TDeviceBackend>> b;
  b.push_back(std::make_unique<TMtpDeviceBackend>());
  TPortableDeviceManager m(std::move(b));
  TPortableDevice *d = m.GetDevice(0);
  if (!d) return 1;
  TPortableDeviceContent *c = d->Content();
  c->Refresh();
  qint64 bytes = 0;
  int files = 0;
  QElapsedTimer timer, part;
  timer.start();
  qint64 openNs = 0;
  for (int i = 0; i < c->ObjectCount(); ++i) {
    const TPortableDeviceObject *o = c->GetObject(i);
    if (o->ObjectType() != otFile) continue;
    TFileData data;
    part.start();
    if (o->GetFileData(data, true) < 0) return 1;
    openNs += part.nsecsElapsed();
    if (readOnly) {
      QByteArray buf(4 << 20, Qt::Uninitialized);
      for (qint64 n; (n = data.StreamData.FileStream->read(buf.data(), buf.size())) > 0;) bytes += n;
      ++files;
      continue;
    }
    TWinCopyThread t(data, QString::fromLocal8Bit(argv[1]) + QStringLiteral("/%1").arg(i), nullptr,
                     CopyOptions({coOverwrite, coTimeStamp}), true);
    t.Start();
    WaitForWorker(t, 1, false);
    if (t.ErrorCode() != 0) {
      std::fprintf(stderr, "%s\n", qPrintable(t.SysErrorMsg()));
      return 1;
    }
    bytes += t.UncompressedTotal();
    ++files;
  }
  std::printf("result seconds %.3f bytes %lld files %d opening %.3f\n", timer.nsecsElapsed() / 1e9,
              static_cast<long long>(bytes), files, openNs / 1e9);
  return 0;
}
