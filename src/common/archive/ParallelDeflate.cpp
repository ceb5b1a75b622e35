/*
 * Deflates an input as one raw deflate stream on several threads. Run, on the caller's thread,
 * reads blocks into a ring, queues them to a TPool and writes the results in the order read,
 * combining the blocks' CRCs as it goes. Each worker compresses one block at a time with its own
 * zlib state, primed with the input just before the block. A block's state, changed under the
 * pool's mutex when it is queued or done, says who may touch it.
 */
#include "archive/ParallelDeflate.h"

#include "archive/ArchiveHelpers.h"
#include "archive/ZLibEx.h"

#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <sched.h>

namespace {

// From Submit until bsDone a worker owns the output fields and the caller leaves the block's input
// unchanged; reading it for the next dictionary is allowed, since the worker does not change it
// either.
struct TBlock {
  enum TState { bsFree, bsQueued, bsDone };
  // The dictionary region (DictSize bytes, filled at its end) and the block's data after it.
  std::vector<char> In;
  size_t DictLen = 0;
  size_t Len = 0;
  bool Last = false;
  std::vector<char> Out;
  size_t OutLen = 0;
  quint32 Crc = 0;
  int ZError = Z_OK;
  TState State = bsFree;
};

// The workers and the queue between them and the caller. Its destructor ends
// and joins every worker, so no path out of Run leaves a thread behind.
class TPool {
 public:
  TPool(int Threads, int Level) : FLevel(Level) {
    FWorkers.reserve(size_t(Threads));
    for (int i = 0; i < Threads; ++i) FWorkers.emplace_back([this] { Work(); });
  }
  ~TPool() {
    {
      std::lock_guard<std::mutex> lock(FMutex);
      // Set under the lock, so that a worker between testing the condition and going to sleep
      // cannot miss it. Queued blocks are dropped; one being compressed is still finished before
      // join returns.
      FQuit = true;
      FQueue.clear();
    }
    FWorkCv.notify_all();
    for (std::thread &t : FWorkers) t.join();
  }

  void Submit(TBlock *B) {
    {
      std::lock_guard<std::mutex> lock(FMutex);
      B->State = TBlock::bsQueued;
      FQueue.push_back(B);
    }
    FWorkCv.notify_one();
  }

  bool IsDone(const TBlock *B) {
    std::lock_guard<std::mutex> lock(FMutex);
    return B->State == TBlock::bsDone;
  }

  void WaitDone(const TBlock *B) {
    std::unique_lock<std::mutex> lock(FMutex);
    FDoneCv.wait(lock, [B] { return B->State == TBlock::bsDone; });
  }

 private:
  void Work() {
    z_stream s{};
    // A failed set-up does not end the worker: it passes the code on in every block it takes,
    // because a block never marked done would leave WaitDone waiting for ever.
    const int initRc = deflateInit2(&s, FLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    for (;;) {
      TBlock *b;
      {
        std::unique_lock<std::mutex> lock(FMutex);
        FWorkCv.wait(lock, [this] { return FQuit || !FQueue.empty(); });
        if (FQuit) break;
        b = FQueue.front();
        FQueue.pop_front();
      }
      b->ZError = initRc == Z_OK ? Deflate(s, *b) : initRc;
      {
        std::lock_guard<std::mutex> lock(FMutex);
        b->State = TBlock::bsDone;
      }
      FDoneCv.notify_all();
    }
    if (initRc == Z_OK) deflateEnd(&s);
  }

  static int Deflate(z_stream &s, TBlock &b) {
    const char *data = b.In.data() + TParallelDeflate::DictSize;
    b.Crc = UpdateCrc32(0, data, qint64(b.Len));
    int rc = deflateReset(&s);
    if (rc != Z_OK) return rc;
    if (b.DictLen) {
      rc = deflateSetDictionary(&s, reinterpret_cast<const Bytef *>(data - b.DictLen), uInt(b.DictLen));
      if (rc != Z_OK) return rc;
    }
    // Room for the whole block in one call, the flush marker included.
    const size_t bound = deflateBound(&s, uLong(b.Len)) + 64;
    if (b.Out.size() < bound) b.Out.resize(bound);
    s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
    s.avail_in = uInt(b.Len);
    b.OutLen = 0;
    // A sync flush ends the block on a byte boundary without closing the stream, so that the next
    // block's output can be appended directly; the last block alone closes it.
    const int flush = b.Last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
      if (b.OutLen == b.Out.size()) b.Out.resize(b.Out.size() * 2);
      s.next_out = reinterpret_cast<Bytef *>(b.Out.data() + b.OutLen);
      s.avail_out = uInt(b.Out.size() - b.OutLen);
      rc = deflate(&s, flush);
      b.OutLen = b.Out.size() - s.avail_out;
      if (rc == Z_STREAM_ERROR) return rc;
      if (b.Last ? rc == Z_STREAM_END : (s.avail_out != 0 && s.avail_in == 0)) return Z_OK;
    }
  }

  int FLevel;
  std::mutex FMutex;
  std::condition_variable FWorkCv, FDoneCv;
  std::deque<TBlock *> FQueue;
  bool FQuit = false;
  std::vector<std::thread> FWorkers;
};

}  // namespace

TParallelDeflate::TParallelDeflate(int Level, int Threads, int BlockSize)
    : FLevel(Level < -1 || Level > 9 ? -1 : Level),
      FThreads(Threads > 0 ? Threads : DefaultThreads()),
      FBlockSize(std::max(BlockSize, DictSize)) {}

// Counts the processors this process may run on: confined to 2 of 16, it gets 2 threads.
// hardware_concurrency may return 0, hence the floor of 1.
int TParallelDeflate::DefaultThreads() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  return int(std::max(1u, std::thread::hardware_concurrency()));
}

TParallelDeflate::TResult TParallelDeflate::Run(const TReader &Reader, const TWriter &Writer, const TGate &Gate,
                                                const TProgress &Progress) {
  FCrc = 0;
  FTotalIn = 0;
  FTotalOut = 0;
  // A few blocks per worker keep every worker busy while the caller writes.
  const int slots = FThreads * 2 + 2;
  // Declared before the pool and therefore destroyed after it: the workers are joined before their
  // blocks go, also when Reader or Writer raises.
  std::vector<std::unique_ptr<TBlock>> ring;
  for (int i = 0; i < slots; ++i) ring.emplace_back(new TBlock);
  TPool pool(FThreads, FLevel);

  TResult result = pdOk;
  qint64 nextRead = 0, nextWrite = 0;
  bool eof = false, stop = false;
  TBlock *prev = nullptr;
  const auto slot = [&](qint64 n) { return ring[size_t(n % slots)].get(); };

  const auto writeBlock = [&](TBlock *b) {
    if (b->ZError != Z_OK)
      throw EZCompressionError(QString::fromLatin1(zError(b->ZError)), b->ZError);
    if (b->OutLen) Writer(b->Out.data(), qint64(b->OutLen));
    FCrc = quint32(crc32_combine(FCrc, b->Crc, z_off_t(b->Len)));
    FTotalIn += qint64(b->Len);
    FTotalOut += qint64(b->OutLen);
    b->State = TBlock::bsFree;
    if (Progress) Progress(FTotalIn);
  };

  // The gate is asked before every block read and every block written, so a
  // pause or a cancel takes effect within one block either way.
  const auto goOn = [&] {
    if (stop) return false;
    if (Gate && !Gate()) {
      stop = true;
      result = pdCancelled;
    }
    return !stop;
  };

  for (;;) {
    // Whatever is finished goes out in order, without waiting.
    while (nextWrite < nextRead && pool.IsDone(slot(nextWrite)) && goOn()) writeBlock(slot(nextWrite++));
    // Fewer than slots blocks under way means that the slot of nextRead was written out or never
    // used. With 4 threads there are 10 slots, and block 23 uses slot 3.
    if (!eof && !stop && nextRead - nextWrite < slots) {
      if (!goOn()) break;
      TBlock *b = slot(nextRead);
      if (b->In.empty()) b->In.resize(size_t(DictSize + FBlockSize));
      char *data = b->In.data() + DictSize;
      // The input before the cut: the tail of the previous block, which is
      // contiguous with that block's own dictionary.
      b->DictLen = 0;
      if (prev) {
        const size_t avail = prev->DictLen + prev->Len;
        b->DictLen = std::min<size_t>(DictSize, avail);
        const char *end = prev->In.data() + DictSize + prev->Len;
        std::memcpy(data - b->DictLen, end - b->DictLen, b->DictLen);
      }
      size_t len = 0;
      while (len < size_t(FBlockSize)) {
        const qint64 got = Reader(data + len, qint64(FBlockSize) - qint64(len));
        if (got < 0) {
          stop = true;
          result = pdReadError;
          break;
        }
        if (got == 0) {
          eof = true;
          break;
        }
        len += size_t(got);
      }
      if (stop) continue;
      b->Len = len;
      // When the input ends exactly at a block's edge, that block is not the last; an empty one
      // follows to close the stream, as for empty input.
      b->Last = eof;
      pool.Submit(b);
      prev = b;
      ++nextRead;
      continue;
    }
    if (stop || nextWrite == nextRead) break;
    // Nothing can be read now, so wait for the oldest block; later ones may be done but must
    // follow it.
    pool.WaitDone(slot(nextWrite));
  }
  return result;
}
