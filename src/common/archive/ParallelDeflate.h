#pragma once
// Raw deflate of one input on all cores, into one ordinary deflate stream.
//
// The input is cut into blocks; each block is deflated on a worker of its own
// with the 32 KiB of input before it as its preset dictionary, so matches reach
// back across the cut as they would in one stream. Every block but the last
// ends with a sync flush (an empty stored block, byte-aligned, no final bit),
// the last with the final block; written one after the other they form a
// single valid raw deflate stream that any inflater reads. The CRC-32 of the
// input is computed per block and combined.
//
// The caller's thread reads the input, hands blocks out and writes the results
// in order; at most a few blocks per worker are held in memory. Between blocks
// the caller's gate is asked whether to go on (a worker thread waits on its
// pause gate there and answers its cancel flag).
#include <QtGlobal>

#include <functional>

class TParallelDeflate {
 public:
  // Reads up to Count bytes into Buffer: the count read, 0 at the end of the
  // input, -1 on failure (the run then ends with pdReadError).
  using TReader = std::function<qint64(char *Buffer, qint64 Count)>;
  // Takes the next deflate bytes. May raise: the run stops, its workers are
  // ended and the exception reaches the caller of Run.
  using TWriter = std::function<void(const char *Data, qint64 Count)>;
  // Asked on the caller's thread before each block is read; false stops the
  // run (pdCancelled). It may block, e.g. while paused.
  using TGate = std::function<bool()>;
  // After each block is written: the input bytes consumed so far.
  using TProgress = std::function<void(qint64 TotalIn)>;

  enum TResult { pdOk, pdReadError, pdCancelled };

  // Level as zlib's (-1 default, 0-9). Threads 0: one per core. BlockSize is
  // the input per block (at least 32 KiB).
  explicit TParallelDeflate(int Level = -1, int Threads = 0, int BlockSize = DefaultBlockSize);

  // Deflates everything Reader gives. Raises EZCompressionError when zlib
  // fails (no memory), or what Writer raises. Crc, TotalIn and TotalOut
  // describe what was read and written, also after a stop.
  TResult Run(const TReader &Reader, const TWriter &Writer, const TGate &Gate = {},
              const TProgress &Progress = {});

  quint32 Crc() const { return FCrc; }
  qint64 TotalIn() const { return FTotalIn; }
  qint64 TotalOut() const { return FTotalOut; }
  int Threads() const { return FThreads; }

  static constexpr int DefaultBlockSize = 128 * 1024;
  static constexpr int DictSize = 32 * 1024;
  // One worker per core the process may use.
  static int DefaultThreads();

 private:
  int FLevel;
  int FThreads;
  int FBlockSize;
  quint32 FCrc = 0;
  qint64 FTotalIn = 0;
  qint64 FTotalOut = 0;
};
