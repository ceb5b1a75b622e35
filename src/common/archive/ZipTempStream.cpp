/*
 * Makes a staging file reachable only through its descriptor, since the name is unlinked as soon
 * as the file exists.
 */
#include "archive/ZipTempStream.h"

#include "FileNameCodec.h"
#include "PathUtils.h"
#include "ErrorCodes.h"

#include <QFile>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>

std::unique_ptr<TStream> CreateZipTempStream(const QString &Dir, int &Error) {
  QByteArray tmpl = EncodeFileName(JoinPath(Dir, QStringLiteral("borvane-zip-XXXXXX")));
  // mkostemp writes the chosen name into tmpl, which the unlink below then uses.
  const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) {
    Error = ErrnoToWinError(errno, Dir);
    return nullptr;
  }
  ::unlink(tmpl.constData());
  Error = 0;
  return std::make_unique<THandleStream>(fd, true);
}
