#pragma once
// A write-only stream that turns what is written to it into one encryption
// container in the destination: the salt and verifier before the first byte,
// the data encrypted block by block, the authentication code at Finish. It
// lets the zip and gzip writers deflate and encrypt in one pass, without
// staging the deflated data in memory or in a temporary file.
#include "files/Streams.h"

#include <QByteArray>

class TEncryption;

class TEncryptStream : public TStream {
 public:
  // Neither the encryption object nor the destination is owned; both outlive
  // the stream. Writes the container header at once; raises EWriteError when
  // the keys cannot be derived, or what the destination raises.
  TEncryptStream(TEncryption &Encryption, TStream &Dest);

  // Encrypts a copy of the bytes and writes it to the destination; raises what
  // the destination's WriteBuffer raises (EWriteFileStreamError with the
  // system's code for the archive file). Returns Count.
  qint64 Write(const void *Buffer, qint64 Count) override;
  void WriteBuffer(const void *Buffer, qint64 Count) override;
  qint64 Read(void *Buffer, qint64 Count) override;  // -1: write only
  // Only the current position: the plain bytes written so far.
  qint64 Seek(qint64 Offset, TSeekOrigin Origin) override;

  // Writes the authentication code; no Write may follow. Raises as Write does.
  void Finish();

 private:
  TEncryption &FEncryption;
  TStream &FDest;
  QByteArray FBuffer;
  qint64 FTotal = 0;
  bool FFinished = false;
};
