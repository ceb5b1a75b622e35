/*
 * Turns failures of system calls into Windows-style error numbers and those numbers into
 * translated text. An errno goes through ErrnoToWinError, and SystemErrorMessage later finds the
 * wording for the result. An errno with no Windows counterpart is shifted up by ERRNO_CODE_BASE,
 * and SystemErrorMessage shifts it back down to ask strerror, so both functions must agree on that
 * base. The helpers that read errno themselves must be called right after the failing call, before
 * another library call can overwrite it.
 */
#include "ErrorCodes.h"

#include "GnuGetText.h"
#include "StringFormat.h"
#include "StringUtils.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

// Several errno values share one result, for example EACCES and EPERM, so the original errno
// cannot be recovered from a mapped code.
int ErrnoToWinError(int err, const QString &path) {
  switch (err) {
    case 0: return ERROR_SUCCESS_CODE;
    case ENOENT:
      // ENOENT does not say whether the file or its folder is missing, so the parent folder is
      // looked up now. For /a/b/c.txt with no /a/b the answer is path not found; with an empty
      // path it is file not found.
      if (!path.isEmpty() && !QFileInfo(QFileInfo(path).absolutePath()).isDir())
        return ERROR_PATH_NOT_FOUND_CODE;
      return ERROR_FILE_NOT_FOUND_CODE;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND_CODE;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED_CODE;
    case EROFS: return ERROR_WRITE_PROTECT_CODE;
    case EEXIST: return ERROR_FILE_EXISTS_CODE;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL_CODE;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE_CODE;
    case EFBIG: return ERROR_FILE_TOO_LARGE_CODE;  // e.g. 4 GiB on a FAT stick
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES_CODE;
    case EBADF: return ERROR_INVALID_HANDLE_CODE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY_CODE;
    case EBUSY:
    case ETXTBSY: return ERROR_SHARING_VIOLATION_CODE;
    case EINVAL: return ERROR_INVALID_PARAMETER_CODE;
    case EPIPE: return ERROR_BROKEN_PIPE_CODE;
    case EISDIR: return ERROR_DIRECTORY_CODE;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY_CODE;
    case EIO: return ERROR_GEN_FAILURE_CODE;
    case ENXIO: return ERROR_NOT_READY_CODE;  // a device that is gone, a fifo without a reader
    case ENOTSUP: return ERROR_NOT_SUPPORTED_CODE;
    case ETIMEDOUT: return ERROR_TIMEOUT_CODE;
    case ECANCELED: return ERROR_CANCELLED_CODE;
    case EHOSTUNREACH:
    case ENETUNREACH:
    case ECONNREFUSED: return ERROR_BAD_NETPATH_CODE;
    default: return ERRNO_CODE_BASE + err;  // no counterpart: keep errno in a range of its own
  }
}

namespace {
// errno values are below this.
constexpr int kErrnoRange = 4096;

// Gives the untranslated English text, or null for a code not listed, which makes the caller fall
// back to showing the number.
const char *messageFor(int code) {
  switch (code) {
    case 0: return "The operation completed successfully";
    case 1: return "Incorrect function";
    case 2: return "The system cannot find the file specified";
    case 3: return "The system cannot find the path specified";
    case 4: return "The system cannot open the file";
    case 5: return "Access is denied";
    case 6: return "The handle is invalid";
    case 8: return "Not enough memory resources are available to process this command";
    case 13: return "The data is invalid";
    case 19: return "The media is write protected";
    case 21: return "The device is not ready";
    case 23: return "Data error (cyclic redundancy check)";
    case 29: return "The system cannot write to the specified device";
    case 30: return "The system cannot read from the specified device";
    case 31: return "A device attached to the system is not functioning";
    case 32: return "The process cannot access the file because it is being used by another process";
    case 33: return "The process cannot access the file because another process has locked a portion of the file";
    case 38: return "Reached the end of the file";
    case 50: return "The request is not supported";
    case 53: return "The network path was not found";
    case 80: return "The file exists";
    case 87: return "The parameter is incorrect";
    case 109: return "The pipe has been ended";
    case 112: return "There is not enough space on the disk";
    case 123: return "The filename, directory name, or volume label syntax is incorrect";
    case 145: return "The directory is not empty";
    case 183: return "Cannot create a file when that file already exists";
    case 206: return "The filename or extension is too long";
    case 223: return "The file size exceeds the limit allowed and cannot be saved";
    case 267: return "The directory name is invalid";
    case 681: return "The create operation stopped after reaching a symbolic link";
    case 1167: return "The device is not connected";
    case 1223: return "The operation was canceled by the user";
    case 1326: return "The user name or password is incorrect";
    case 1332: return "No mapping between account names and security IDs was done";
    // Results of scheduled tasks and of the task runner.
    case 0x00041301: return "The task is currently running";
    case 0x00041303: return "The task has not yet run";
    case 0x00041306: return "The last run of the task was terminated by the user";
    case 0x00041325: return "The task is queued to run";
    // The cast is required: with the top bit set the literal is unsigned, and a case label of an
    // int switch may not narrow. As int these codes are negative.
    case int(0x80041315u): return "The task runner bv-taskrun is not installed beside the programs";
    case int(0x8004131Au): return "The task definition is damaged";
    case int(0x8004131Fu): return "An instance of this task is already running";
    case int(0x80041326u): return "The task is disabled";
    case 1460: return "This operation returned because the timeout period expired";
    default: return nullptr;
  }
}
}  // namespace

// Tries the shifted errno range first, then the table, and finally prints the number, so the
// result is never empty for an unlisted code.
QString SystemErrorMessage(int errorCode) {
  const quint32 code = static_cast<quint32>(errorCode);
  // An HRESULT of the Win32 facility carries the plain code in its low word.
  int plain = errorCode;
  // For example, 0x80070005 becomes 5 and reads "Access is denied", while 0x80041326 has another
  // upper half and is looked up whole.
  if ((code & 0xFFFF0000u) == 0x80070000u) plain = static_cast<int>(code & 0xFFFFu);
  // A text that says what happened stands alone: its number would tell a user
  // nothing more.
  if (errorCode > ERRNO_CODE_BASE && errorCode < ERRNO_CODE_BASE + kErrnoRange) {
    // An errno without Windows counterpart.
    const QString text = QString::fromLocal8Bit(strerror(errorCode - ERRNO_CODE_BASE));
    if (!text.isEmpty()) return text;
  }
  // The table is searched with the unwrapped code, but the fallback below prints the full one:
  // 0x80070007 has no entry for 7 and ends in "0x80070007".
  if (const char *msg = messageFor(plain)) return BvTrRes(msg);
  return BvTrRes("Error code") + QStringLiteral(" = 0x%1").arg(code, 8, 16, QLatin1Char('0'));
}

QString FormatSysError(int Code) { return SafeFormat(BvTrRes(rsErrSystem), SystemErrorMessage(Code)); }

// The path only helps to tell a missing folder from a missing file.
int LastErrorCode(const QString &path) { return ErrnoToWinError(errno, path); }

QString FormatLastError() { return FormatSysError(LastErrorCode()); }

int MakeErrorCode(quint16 Facility, quint16 Code) {
  // Widening before the shift matters: a quint16 would be promoted to int, and 0x8007 shifted by
  // 16 does not fit there. Facility 0x8007 with code 5 gives 0x80070005, a negative int.
  return static_cast<int>((static_cast<quint32>(Facility) << 16) | Code);
}

// Wraps a plain code so that SystemErrorMessage can unwrap it again: 5 becomes 0x80070005.
// Negative values pass unchanged, so applying this twice does no harm. A positive value above
// 0xFFFF does not fit the low word and its number is lost.
int HResultFromError(int ErrorCode) {
  if (ErrorCode <= 0) return ErrorCode;  // success, or already a status
  if (ErrorCode <= 0xFFFF) return int(0x80070000u | quint32(ErrorCode));
  return int(0x80004005u);  // an error without a plain code: unspecified failure
}
