/*
 * Creates a uniquely named file in the destination's folder and holds its descriptor until Close
 * or destruction. The destructor unlinks it unless Keep was called.
 */
#include "files/TempBeside.h"

#include "FileNameCodec.h"
#include "ErrorCodes.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

TTempBeside::TTempBeside(const QString &Dest) {
  const QString dir = QFileInfo(Dest).absolutePath();
  QByteArray pattern = EncodeFileName(dir) + "/.bvcopy-XXXXXX";
  FHandle = ::mkostemp(pattern.data(), O_CLOEXEC);  // O_EXCL and mode 0600
  FError = FHandle < 0 ? ErrnoToWinError(errno, Dest) : 0;
  if (FHandle >= 0) FName = pattern;
}

TTempBeside::~TTempBeside() {
  if (FHandle >= 0) ::close(FHandle);
  if (!FName.isEmpty() && !FKept) ::unlink(FName.constData());
}

int TTempBeside::Close() {
  if (FHandle < 0) return 0;
  const int rc = ::close(FHandle);
  // Reset even when close failed, so the destructor does not close the same number again.
  FHandle = -1;
  return rc == 0 ? 0 : errno;
}
