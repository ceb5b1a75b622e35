/*
 * Computes zlib's CRC-32 of a buffer, continuing from a running value so that a long input can be
 * fed in pieces. On x86 a cached check of the processor decides whether the largest multiple of 16
 * bytes goes through a carry-less multiplication fold; zlib takes the tail that is left. Buffers
 * under 64 bytes and other processors take the zlib path alone, with the same result either way.
 */
#include "archive/Crc32Fold.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define BV_CRC_CLMUL 1
#endif

namespace {

#ifdef BV_CRC_CLMUL
// Folds 64 bytes at a time in four lanes, then 16, then reduces to 32 bits
// (Barrett); the constants are powers of x modulo the CRC-32 polynomial, bit
// reflected. Works on the inverted CRC, on a length of at least 64 that is a
// multiple of 16.
__attribute__((target("pclmul,sse4.1")))
uint32_t FoldClmul(const unsigned char *buf, size_t len, uint32_t crc) {
  static const uint64_t __attribute__((aligned(16))) k1k2[] = {0x0154442bd4, 0x01c6e41596};
  static const uint64_t __attribute__((aligned(16))) k3k4[] = {0x01751997d0, 0x00ccaa009e};
  static const uint64_t __attribute__((aligned(16))) k5k0[] = {0x0163cd6124, 0x0000000000};
  static const uint64_t __attribute__((aligned(16))) poly[] = {0x01db710641, 0x01f7011641};
  __m128i x0, x1, x2, x3, x4, x5, x6, x7, x8, y5, y6, y7, y8;
  x1 = _mm_loadu_si128((const __m128i *)(buf + 0x00));
  x2 = _mm_loadu_si128((const __m128i *)(buf + 0x10));
  x3 = _mm_loadu_si128((const __m128i *)(buf + 0x20));
  x4 = _mm_loadu_si128((const __m128i *)(buf + 0x30));
  // The running CRC is XORed into the first four bytes of data, so that folding the data carries
  // it along and a chained call equals one over the joined buffers.
  x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128(static_cast<int>(crc)));
  x0 = _mm_load_si128((const __m128i *)k1k2);
  buf += 64; len -= 64;
  // The first 64 bytes are already loaded, so a length of 64 skips this loop. Otherwise each lane
  // moves 64 bytes ahead: its two halves are multiplied by their own constants and XORed with the
  // 16 bytes found there.
  while (len >= 64) {
    x5 = _mm_clmulepi64_si128(x1, x0, 0x00);
    x6 = _mm_clmulepi64_si128(x2, x0, 0x00);
    x7 = _mm_clmulepi64_si128(x3, x0, 0x00);
    x8 = _mm_clmulepi64_si128(x4, x0, 0x00);
    x1 = _mm_clmulepi64_si128(x1, x0, 0x11);
    x2 = _mm_clmulepi64_si128(x2, x0, 0x11);
    x3 = _mm_clmulepi64_si128(x3, x0, 0x11);
    x4 = _mm_clmulepi64_si128(x4, x0, 0x11);
    y5 = _mm_loadu_si128((const __m128i *)(buf + 0x00));
    y6 = _mm_loadu_si128((const __m128i *)(buf + 0x10));
    y7 = _mm_loadu_si128((const __m128i *)(buf + 0x20));
    y8 = _mm_loadu_si128((const __m128i *)(buf + 0x30));
    x1 = _mm_xor_si128(_mm_xor_si128(x1, x5), y5);
    x2 = _mm_xor_si128(_mm_xor_si128(x2, x6), y6);
    x3 = _mm_xor_si128(_mm_xor_si128(x3, x7), y7);
    x4 = _mm_xor_si128(_mm_xor_si128(x4, x8), y8);
    buf += 64; len -= 64;
  }
  // The four lanes merge in buffer order; each step moves the sum 16 bytes ahead onto the next
  // lane, so the order x2, x3, x4 must stay.
  x0 = _mm_load_si128((const __m128i *)k3k4);
  x5 = _mm_clmulepi64_si128(x1, x0, 0x00); x1 = _mm_clmulepi64_si128(x1, x0, 0x11);
  x1 = _mm_xor_si128(_mm_xor_si128(x1, x2), x5);
  x5 = _mm_clmulepi64_si128(x1, x0, 0x00); x1 = _mm_clmulepi64_si128(x1, x0, 0x11);
  x1 = _mm_xor_si128(_mm_xor_si128(x1, x3), x5);
  x5 = _mm_clmulepi64_si128(x1, x0, 0x00); x1 = _mm_clmulepi64_si128(x1, x0, 0x11);
  x1 = _mm_xor_si128(_mm_xor_si128(x1, x4), x5);
  while (len >= 16) {
    x2 = _mm_loadu_si128((const __m128i *)buf);
    x5 = _mm_clmulepi64_si128(x1, x0, 0x00); x1 = _mm_clmulepi64_si128(x1, x0, 0x11);
    x1 = _mm_xor_si128(_mm_xor_si128(x1, x2), x5);
    buf += 16; len -= 16;
  }
  x2 = _mm_clmulepi64_si128(x1, x0, 0x10);
  x3 = _mm_setr_epi32(~0, 0, ~0, 0);
  x1 = _mm_srli_si128(x1, 8);
  x1 = _mm_xor_si128(x1, x2);
  x0 = _mm_loadl_epi64((const __m128i *)k5k0);
  x2 = _mm_srli_si128(x1, 4);
  x1 = _mm_and_si128(x1, x3);
  x1 = _mm_clmulepi64_si128(x1, x0, 0x00);
  x1 = _mm_xor_si128(x1, x2);
  x0 = _mm_load_si128((const __m128i *)poly);
  x2 = _mm_and_si128(x1, x3);
  x2 = _mm_clmulepi64_si128(x2, x0, 0x10);
  x2 = _mm_and_si128(x2, x3);
  x2 = _mm_clmulepi64_si128(x2, x0, 0x00);
  x1 = _mm_xor_si128(x1, x2);
  return static_cast<uint32_t>(_mm_extract_epi32(x1, 1));
}
bool HasClmul() {
  static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  return has;
}
#endif

}  // namespace

quint32 Crc32Fold(quint32 Crc, const void *Buffer, qint64 Length) {
  // A length of zero or less returns before Buffer is touched.
  if (Length <= 0) return Crc;
  auto p = static_cast<const unsigned char *>(Buffer);
  auto len = static_cast<std::size_t>(Length);
#ifdef BV_CRC_CLMUL
  if (len >= 64 && HasClmul()) {
    const std::size_t bulk = len & ~std::size_t(15);
    // zlib's CRC is the inverted register and the fold works on the register itself, hence the
    // inversion on the way in and out. With 100 bytes, bulk is 96 and zlib gets the last 4.
    Crc = ~FoldClmul(p, bulk, ~Crc);
    p += bulk;
    len -= bulk;
    if (len == 0) return Crc;
  }
#endif
  return static_cast<quint32>(crc32_z(Crc, p, static_cast<z_size_t>(len)));
}
