#pragma once
// The suite's encryption container: the WinZip AES scheme (AE-1/AE-2) applied
// to any stream. One container is
//   salt (8/12/16 bytes) | password verifier (2) | AES-CTR data | HMAC-SHA1 (first 10 bytes)
// Keys come from PBKDF2-HMAC-SHA1 (1000 iterations) of the password and the
// salt: the AES key, the HMAC key, then the 2-byte verifier. The counter block
// is the scheme's little-endian block counter starting at 1. The same container
// is the data of an AES zip entry, the payload of the suite's encrypted gzip
// files and of the watchdog's encrypted copies, and the raw form of stored
// passwords.
#include "CBFunctions.h"
#include "Exceptions.h"

#include <QByteArray>
#include <QIODevice>

#include <cstdint>
#include <memory>
#include <vector>

class TEvent;

// Raised by the block operations when they are used out of order (no header
// handled yet) or the cryptographic library fails; the stream operations turn
// it into orError.
BV_DECLARE_ERROR(ECryptError, EBvError)

enum TOpResult { orOk, orError, orUserBreak };

// Opaque state of the cipher, the authentication and the counter.
struct TFCryptContext;

class TCrypt {
 public:
  // Password bytes are used as they stand (the suite passes UTF-8); only the
  // first 128 are kept. AMode 1, 2, 3 fixes AES-128/192/256; any other value
  // chooses the mode from the password length. ABufSize is the block size of
  // the stream loops (a size below one block gets a default of 64 KiB).
  TCrypt(const QByteArray &Password, int AMode, int ABufSize);
  virtual ~TCrypt();
  TCrypt(const TCrypt &) = delete;
  TCrypt &operator=(const TCrypt &) = delete;

  int KeyMode() const { return FMode; }
  void SetKeyMode(int Value);
  bool FixedKey() const { return FFixedKey; }

  int GetHeaderSize() const;
  int GetTrailerSize() const { return TrailerSize; }

  static constexpr int MaxPasswordLength = 128;
  static constexpr int TrailerSize = 10;
  static constexpr int DefaultBufSize = 64 * 1024;
  static int SaltLength(int mode);

 protected:
  int FMode = 1;
  bool FFixedKey = false;
  std::unique_ptr<TFCryptContext> FCryptCtx;
  QByteArray FPwd;
  quint32 CBufSize = 0;
  std::vector<uint8_t> CBuffer;
  TEvent *FEvent = nullptr;  // pause gate, not owned
};

class TEncryption : public TCrypt {
 public:
  TEncryption(const QByteArray &Password, int AMode, int ABufSize);
  ~TEncryption() override;

  // Pause gate waited on before every block (the running thread's event); none by default.
  void SetEvent(TEvent *AEvent) { FEvent = AEvent; }
  const TFileProgressEvent &OnProgress() const { return FOnProgress; }
  void SetOnProgress(TFileProgressEvent AHandler) { FOnProgress = std::move(AHandler); }

  // Draws a new salt, derives the keys and writes salt and verifier.
  bool WriteHeader(QIODevice *sDest);
  // Encrypts in place and adds the ciphertext to the authentication.
  void EncryptBlock(void *Buffer, quint32 BLen);
  // Writes the 10-byte authentication code of the container.
  bool WriteTrailer(QIODevice *sDest);
  // Writes one whole container holding the rest of sSource.
  TOpResult EncryptStreamEx(QIODevice *sSource, QIODevice *sDest, bool SpeedLimit,
                            const TStatusEvent &CancelEncryption);
  bool EncryptStream(QIODevice *sSource, QIODevice *sDest, bool SpeedLimit);

  // Reads the salt, derives the keys and checks the verifier (false: wrong
  // password or not a container).
  bool ReadHeader(QIODevice *sSource);
  // Adds the ciphertext to the authentication, then decrypts in place.
  void DecryptBlock(void *Buffer, quint32 BLen);
  // Reads the authentication code and compares it with the computed one.
  bool ReadTrailer(QIODevice *sSource);
  // Reads one container of SLength bytes. sDest may be null: the data is then
  // only authenticated. On orError the bytes already written are not to be
  // trusted and the caller discards them.
  TOpResult DecryptStreamEx(QIODevice *sSource, QIODevice *sDest, qint64 SLength, bool SpeedLimit,
                            const TStatusEvent &CancelDecryption);
  bool DecryptStream(QIODevice *sSource, QIODevice *sDest, qint64 SLength, bool SpeedLimit);

 private:
  void WaitGate();
  void Report(TFileAction action, qint64 count, bool speedLimit);

  TFileProgressEvent FOnProgress;
};
