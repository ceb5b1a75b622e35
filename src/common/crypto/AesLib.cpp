/*
 * Seals data into password-protected containers and opens them again, either block by block or as
 * whole streams. TFCryptContext holds the running state: derive() sets the keys from password and
 * salt, ctr() turns plain text into ciphertext and back, authenticate() feeds the HMAC and
 * finish() closes the container. TEncryption calls these in a fixed order of header, blocks and
 * trailer, and the keyed flag makes block calls outside that order throw. The stream methods run
 * the whole sequence through the shared CBuffer, so one object handles one container at a time.
 */
#include "crypto/AesLib.h"

#include "platform/SyncObjs.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr int BlockSize = 16;
constexpr int VerifierLength = 2;
constexpr int KdfIterations = 1000;
constexpr int MacLength = 20;
// Counter blocks encrypted in one call: keeps the cipher call count low
// without a large extra buffer.
constexpr int BatchBlocks = 256;

// Key bytes for modes 1, 2 and 3: 16, 24 and 32.
int keyLength(int mode) { return 8 + 8 * mode; }

// ECB is used only to encrypt counter blocks; ctr() makes the stream cipher from them. OpenSSL's
// own CTR mode counts big-endian and would not match this scheme's little-endian counter.
const EVP_CIPHER *cipherFor(int mode) {
  switch (mode) {
    case 1: return EVP_aes_128_ecb();
    case 2: return EVP_aes_192_ecb();
    default: return EVP_aes_256_ecb();
  }
}

// Reads until n bytes arrived or the source has no more; -1 on a read error.
qint64 readFully(QIODevice *d, char *buf, qint64 n) {
  // A result below n therefore means the end of the source, or a sequential device that stayed
  // silent for the whole wait. EncryptStreamEx relies on this to recognise the last block.
  qint64 got = 0;
  while (got < n) {
    const qint64 r = d->read(buf + got, n - got);
    if (r < 0) return -1;
    if (r == 0) {
      // A pipe or socket may simply be slow; a file at its end is done.
      if (d->isSequential() && d->waitForReadyRead(30000)) continue;
      break;
    }
    got += r;
  }
  return got;
}

// A partial write counts as a failure and is not continued. Zero bytes succeed without touching
// the device.
bool writeFully(QIODevice *d, const void *buf, qint64 n) {
  return n == 0 || d->write(static_cast<const char *>(buf), n) == n;
}

}  // namespace

// Cipher, authentication and counter state of the container being handled.
struct TFCryptContext {
  EVP_CIPHER_CTX *aes = nullptr;
  EVP_MAC *macAlg = nullptr;
  EVP_MAC_CTX *mac = nullptr;
  uint8_t nonce[BlockSize] = {};
  // Key stream of the last partly used block. ksPos is the next unused byte in it, and BlockSize
  // means that nothing is left over.
  uint8_t keyStream[BlockSize] = {};
  int ksPos = BlockSize;
  uint8_t verifier[VerifierLength] = {};
  // True from a successful derive() until finish() or a failure; the block calls check it before
  // they touch the cipher.
  bool keyed = false;
  uint8_t batch[BatchBlocks * BlockSize] = {};

  TFCryptContext() {
    aes = EVP_CIPHER_CTX_new();
    macAlg = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    if (macAlg) mac = EVP_MAC_CTX_new(macAlg);
  }
  ~TFCryptContext() {
    EVP_CIPHER_CTX_free(aes);
    EVP_MAC_CTX_free(mac);
    EVP_MAC_free(macAlg);
    OPENSSL_cleanse(keyStream, sizeof keyStream);
    OPENSSL_cleanse(batch, sizeof batch);
  }

  // Derives AES key, HMAC key and verifier from password and salt and starts
  // a new container.
  bool derive(const QByteArray &pwd, const uint8_t *salt, int saltLen, int mode) {
    keyed = false;
    if (!aes || !mac) return false;
    const int kl = keyLength(mode);
    uint8_t keys[2 * 32 + VerifierLength];
    // In mode 1 this is 34 bytes: 0 to 15 are the AES key, 16 to 31 the HMAC key and 32 to 33 the
    // verifier. Mode 3 needs 66, which is exactly the size of keys.
    const int total = 2 * kl + VerifierLength;
    bool ok = PKCS5_PBKDF2_HMAC(pwd.constData(), int(pwd.size()), salt, saltLen, KdfIterations,
                                EVP_sha1(), total, keys) == 1;
    if (ok) ok = EVP_EncryptInit_ex(aes, cipherFor(mode), nullptr, keys, nullptr) == 1 &&
                 EVP_CIPHER_CTX_set_padding(aes, 0) == 1;
    if (ok) {
      char digest[] = "SHA1";
      OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                             OSSL_PARAM_construct_end()};
      ok = EVP_MAC_init(mac, keys + kl, size_t(kl), params) == 1;
    }
    if (ok) std::memcpy(verifier, keys + 2 * kl, VerifierLength);
    OPENSSL_cleanse(keys, sizeof keys);
    // nextCounter() runs before each block is encrypted, so starting from zero makes the first
    // block use counter 1. Any key stream left from the previous container is dropped by resetting
    // ksPos.
    std::memset(nonce, 0, sizeof nonce);
    ksPos = BlockSize;
    keyed = ok;
    return ok;
  }

  // The scheme's counter: little-endian, carried through the low 8 bytes.
  void nextCounter() {
    for (int j = 0; j < 8; ++j)
      if (++nonce[j] != 0) break;
  }

  // XORs the key stream over buf, so the same call encrypts and decrypts. Calls may have any
  // length: after 20 bytes, 4 bytes of the second block are used; a further 20 bytes take the
  // remaining 12 from it and 8 from a third block.
  void ctr(uint8_t *buf, size_t len) {
    size_t i = 0;
    while (i < len && ksPos < BlockSize) buf[i++] ^= keyStream[ksPos++];
    while (len - i >= size_t(BlockSize)) {
      const size_t blocks = std::min((len - i) / BlockSize, size_t(BatchBlocks));
      for (size_t b = 0; b < blocks; ++b) {
        nextCounter();
        // The batch first holds the counter blocks and is then encrypted in place, becoming the
        // key stream for up to 4096 bytes.
        std::memcpy(batch + b * BlockSize, nonce, BlockSize);
      }
      int outl = 0;
      if (EVP_EncryptUpdate(aes, batch, &outl, batch, int(blocks * BlockSize)) != 1 ||
          outl != int(blocks * BlockSize))
        throw ECryptError(QStringLiteral("AES encryption failed"));
      for (size_t k = 0; k < blocks * BlockSize; ++k) buf[i + k] ^= batch[k];
      i += blocks * BlockSize;
    }
    if (i < len) {
      // A tail shorter than a block still uses up a whole counter value. Its key stream goes to
      // keyStream instead of batch, so the next call can carry on in the middle of the block.
      nextCounter();
      int outl = 0;
      if (EVP_EncryptUpdate(aes, keyStream, &outl, nonce, BlockSize) != 1 || outl != BlockSize)
        throw ECryptError(QStringLiteral("AES encryption failed"));
      ksPos = 0;
      while (i < len) buf[i++] ^= keyStream[ksPos++];
    }
  }

  void authenticate(const uint8_t *buf, size_t len) {
    if (len && EVP_MAC_update(mac, buf, len) != 1)
      throw ECryptError(QStringLiteral("HMAC computation failed"));
  }

  // Ends the container: the first 10 bytes of the HMAC. The keys stay unusable
  // until the next header.
  bool finish(uint8_t out[TCrypt::TrailerSize]) {
    uint8_t full[EVP_MAX_MD_SIZE];
    size_t outl = 0;
    // SHA-1 gives 20 bytes, so any other length is treated as a failure, and out is then left
    // unwritten.
    const bool ok = keyed && EVP_MAC_final(mac, full, &outl, sizeof full) == 1 && outl == MacLength;
    if (ok) std::memcpy(out, full, TCrypt::TrailerSize);
    keyed = false;
    return ok;
  }
};

// ---------------------------------------------------------------- TCrypt

TCrypt::TCrypt(const QByteArray &Password, int AMode, int ABufSize)
    : FCryptCtx(std::make_unique<TFCryptContext>()), FPwd(Password.left(MaxPasswordLength)) {
  // The result of left() can share the caller's buffer. Detaching gives FPwd its own bytes from
  // the start, so the destructor wipes the ones that were in use and not a copy made at that
  // moment.
  FPwd.detach();
  CBufSize = quint32(ABufSize >= BlockSize ? ABufSize : DefaultBufSize);
  CBuffer.assign(CBufSize, 0);
  SetKeyMode(AMode);
}

TCrypt::~TCrypt() {
  // The password and the last plain block must not linger in freed memory.
  if (!FPwd.isEmpty()) OPENSSL_cleanse(FPwd.data(), size_t(FPwd.size()));
  if (!CBuffer.empty()) OPENSSL_cleanse(CBuffer.data(), CBuffer.size());
}

void TCrypt::SetKeyMode(int Value) {
  if (Value >= 1 && Value <= 3) {
    FMode = Value;
    FFixedKey = true;
    return;
  }
  const auto len = FPwd.size();
  // Counts the bytes kept after the cut in the constructor: up to 31 give mode 1, 32 to 47 mode 2,
  // and 48 or more mode 3.
  FMode = len < 32 ? 1 : (len >= 48 ? 3 : 2);
  FFixedKey = false;
}

// Half the key length: 8, 12 or 16 bytes, so the 16-byte salt arrays below hold the largest.
int TCrypt::SaltLength(int mode) { return 4 + 4 * mode; }

int TCrypt::GetHeaderSize() const { return SaltLength(FMode) + VerifierLength; }

// ---------------------------------------------------------------- TEncryption

TEncryption::TEncryption(const QByteArray &Password, int AMode, int ABufSize)
    : TCrypt(Password, AMode, ABufSize) {}

TEncryption::~TEncryption() = default;

void TEncryption::WaitGate() {
  if (FEvent) FEvent->WaitFor();
}

void TEncryption::Report(TFileAction action, qint64 count, bool speedLimit) {
  if (FOnProgress) FOnProgress(action, count, speedLimit);
}

bool TEncryption::WriteHeader(QIODevice *sDest) {
  try {
    if (!sDest) return false;
    const int saltLen = SaltLength(FMode);
    uint8_t salt[16];
    // A new salt gives each container its own keys. This matters because the counter restarts at 1
    // every time: the same keys twice would repeat the key stream.
    if (RAND_bytes(salt, saltLen) != 1) return false;
    if (!FCryptCtx->derive(FPwd, salt, saltLen, FMode)) return false;
    return writeFully(sDest, salt, saltLen) && writeFully(sDest, FCryptCtx->verifier, VerifierLength);
  } catch (...) {
    return false;
  }
}

// Encrypts first because the HMAC covers the ciphertext. DecryptBlock therefore runs the two steps
// in the opposite order, before its ciphertext is overwritten.
void TEncryption::EncryptBlock(void *Buffer, quint32 BLen) {
  if (!FCryptCtx->keyed) throw ECryptError(QStringLiteral("Encryption without a container header"));
  auto *p = static_cast<uint8_t *>(Buffer);
  FCryptCtx->ctr(p, BLen);
  FCryptCtx->authenticate(p, BLen);
}

bool TEncryption::WriteTrailer(QIODevice *sDest) {
  try {
    uint8_t code[TrailerSize];
    if (!FCryptCtx->finish(code) || !sDest) return false;
    return writeFully(sDest, code, TrailerSize);
  } catch (...) {
    return false;
  }
}

TOpResult TEncryption::EncryptStreamEx(QIODevice *sSource, QIODevice *sDest, bool SpeedLimit,
                                       const TStatusEvent &CancelEncryption) {
  if (!sSource || !sDest) return orError;
  const auto run = [&]() -> TOpResult {
    if (!WriteHeader(sDest)) return orError;
    char *buf = reinterpret_cast<char *>(CBuffer.data());
    qint64 total = 0;
    for (;;) {
      WaitGate();
      const qint64 n = readFully(sSource, buf, CBufSize);
      if (n < 0) return orError;
      total += n;
      Report(acEncrypt, total, SpeedLimit);
      EncryptBlock(buf, quint32(n));
      if (!writeFully(sDest, buf, n)) return orError;
      if (CancelEncryption && CancelEncryption()) return orUserBreak;
      // Only a short read ends the loop. A source of exactly one buffer takes a second round that
      // reads 0 bytes and changes nothing, and an empty source gives just header and trailer.
      if (n < qint64(CBufSize)) break;
    }
    return WriteTrailer(sDest) ? orOk : orError;
  };
  TOpResult result = orError;
  try {
    result = run();
  } catch (...) {
    result = orError;
  }
  // A broken-off container must not be continued by stray block calls.
  if (result != orOk) FCryptCtx->keyed = false;
  return result;
}

bool TEncryption::EncryptStream(QIODevice *sSource, QIODevice *sDest, bool SpeedLimit) {
  return EncryptStreamEx(sSource, sDest, SpeedLimit, TStatusEvent()) == orOk;
}

bool TEncryption::ReadHeader(QIODevice *sSource) {
  try {
    if (!sSource) return false;
    // The salt length comes from FMode, not from the data, so the mode must match the one the
    // container was written with.
    const int saltLen = SaltLength(FMode);
    uint8_t salt[16];
    uint8_t ver[VerifierLength];
    if (readFully(sSource, reinterpret_cast<char *>(salt), saltLen) != saltLen) return false;
    if (!FCryptCtx->derive(FPwd, salt, saltLen, FMode)) return false;
    // Two bytes let about one wrong password in 65536 through, so a match is no proof. Only the
    // trailer check settles it.
    if (readFully(sSource, reinterpret_cast<char *>(ver), VerifierLength) != VerifierLength ||
        CRYPTO_memcmp(ver, FCryptCtx->verifier, VerifierLength) != 0) {
      FCryptCtx->keyed = false;
      return false;
    }
    return true;
  } catch (...) {
    FCryptCtx->keyed = false;
    return false;
  }
}

void TEncryption::DecryptBlock(void *Buffer, quint32 BLen) {
  if (!FCryptCtx->keyed) throw ECryptError(QStringLiteral("Decryption without a container header"));
  auto *p = static_cast<uint8_t *>(Buffer);
  FCryptCtx->authenticate(p, BLen);
  FCryptCtx->ctr(p, BLen);
}

bool TEncryption::ReadTrailer(QIODevice *sSource) {
  try {
    uint8_t expected[TrailerSize];
    uint8_t stored[TrailerSize];
    // finish() is evaluated first, so the container is closed even when there is no source to read
    // the stored code from.
    if (!FCryptCtx->finish(expected) || !sSource) return false;
    return readFully(sSource, reinterpret_cast<char *>(stored), TrailerSize) == TrailerSize &&
           CRYPTO_memcmp(stored, expected, TrailerSize) == 0;
  } catch (...) {
    return false;
  }
}

TOpResult TEncryption::DecryptStreamEx(QIODevice *sSource, QIODevice *sDest, qint64 SLength,
                                       bool SpeedLimit, const TStatusEvent &CancelDecryption) {
  // A length that cannot even hold header and trailer is not a container; do
  // not read past it into whatever follows in the stream.
  if (!sSource || SLength < qint64(GetHeaderSize()) + TrailerSize) return orError;
  try {
    if (!ReadHeader(sSource)) return orError;
    // Bytes of ciphertext alone: in mode 3 the header takes 18 and the trailer 10, so an SLength
    // of 100 leaves 72.
    qint64 left = SLength - GetHeaderSize() - TrailerSize;
    char *buf = reinterpret_cast<char *>(CBuffer.data());
    qint64 total = 0;
    while (left > 0) {
      WaitGate();
      const qint64 want = std::min<qint64>(CBufSize, left);
      const qint64 n = readFully(sSource, buf, want);
      // The source ended before the length the caller gave, which is an error here, unlike in
      // EncryptStreamEx, where the end of the source is the normal finish.
      if (n <= 0) {
        FCryptCtx->keyed = false;
        return orError;
      }
      total += n;
      Report(acDecrypt, total, SpeedLimit);
      DecryptBlock(buf, quint32(n));
      left -= n;
      // The last block is held back until the authentication code has been
      // checked: a damaged container never yields its complete plain text,
      // and one that fits into the buffer yields none at all.
      if (left == 0) {
        if (!ReadTrailer(sSource)) return orError;
        return sDest && !writeFully(sDest, buf, n) ? orError : orOk;
      }
      if (sDest && !writeFully(sDest, buf, n)) {
        FCryptCtx->keyed = false;
        return orError;
      }
      if (CancelDecryption && CancelDecryption()) {
        FCryptCtx->keyed = false;
        return orUserBreak;
      }
    }
    // Reached only by a container without data, where the loop never ran; otherwise the trailer is
    // checked inside the loop.
    return ReadTrailer(sSource) ? orOk : orError;
  } catch (...) {
    FCryptCtx->keyed = false;
    return orError;
  }
}

// The empty event means no cancel check, so false stands for an error.
bool TEncryption::DecryptStream(QIODevice *sSource, QIODevice *sDest, qint64 SLength, bool SpeedLimit) {
  return DecryptStreamEx(sSource, sDest, SLength, SpeedLimit, TStatusEvent()) == orOk;
}
