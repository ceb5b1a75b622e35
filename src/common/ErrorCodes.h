#pragma once
// File errors in the suite's own code space. The suite keeps the Windows error
// numbers (2, 3, 5, 32, 80, 87, 112, 206, ...) because messages and result codes
// compare them; errno values are mapped onto that space in one place.
#include <QString>

// Well-known codes of the suite's error space.
enum : int {
  ERROR_SUCCESS_CODE = 0,
  ERROR_FILE_NOT_FOUND_CODE = 2,
  ERROR_PATH_NOT_FOUND_CODE = 3,
  ERROR_TOO_MANY_OPEN_FILES_CODE = 4,
  ERROR_ACCESS_DENIED_CODE = 5,
  ERROR_INVALID_HANDLE_CODE = 6,
  ERROR_NOT_ENOUGH_MEMORY_CODE = 8,
  ERROR_WRITE_PROTECT_CODE = 19,
  ERROR_NOT_READY_CODE = 21,
  ERROR_CRC_CODE = 23,
  ERROR_WRITE_FAULT_CODE = 29,
  ERROR_READ_FAULT_CODE = 30,
  ERROR_GEN_FAILURE_CODE = 31,
  ERROR_SHARING_VIOLATION_CODE = 32,
  ERROR_LOCK_VIOLATION_CODE = 33,
  ERROR_HANDLE_EOF_CODE = 38,
  ERROR_NOT_SUPPORTED_CODE = 50,
  ERROR_BAD_NETPATH_CODE = 53,
  ERROR_FILE_EXISTS_CODE = 80,
  ERROR_INVALID_PARAMETER_CODE = 87,
  ERROR_BROKEN_PIPE_CODE = 109,
  ERROR_DISK_FULL_CODE = 112,
  ERROR_INVALID_NAME_CODE = 123,
  ERROR_DIR_NOT_EMPTY_CODE = 145,
  ERROR_ALREADY_EXISTS_CODE = 183,
  ERROR_FILENAME_EXCED_RANGE_CODE = 206,
  ERROR_FILE_TOO_LARGE_CODE = 223,
  ERROR_DIRECTORY_CODE = 267,
  ERROR_STOPPED_ON_SYMLINK_CODE = 681,  // a link met where none is followed
  ERROR_DEVICE_NOT_CONNECTED_CODE = 1167,  // a phone or camera unplugged while it was used
  ERROR_CANCELLED_CODE = 1223,
  ERROR_TIMEOUT_CODE = 1460,
  // errno values without a Windows counterpart are kept as ERRNO_CODE_BASE + errno.
  ERRNO_CODE_BASE = 0x10000,
};

// Maps an errno value onto the suite's error space. ENOENT becomes 3 (path not
// found) when the parent folder of `path` is missing, else 2.
int ErrnoToWinError(int err, const QString &path = QString());

// The standard error text: the system's message, or "Error code = 0x%.8x"
// when there is no message for the code.
QString SystemErrorMessage(int errorCode);

// "System error: " followed by SystemErrorMessage(Code): the error text of the
// worker threads.
QString FormatSysError(int Code);
// FormatSysError of the calling thread's errno, mapped onto the suite's codes.
QString FormatLastError();
// The suite's code of the calling thread's errno (for the path, as ErrnoToWinError).
int LastErrorCode(const QString &path = QString());
// Facility in the high word, code in the low word: (7, 5) gives 0x00070005.
int MakeErrorCode(quint16 Facility, quint16 Code);
// COM-style status codes of the shortcut routines: 0 for success, a negative
// code for a failure that carries a code of the suite's error space in its low
// word (SystemErrorMessage shows it).
int HResultFromError(int ErrorCode);

// The shared file-error texts, untranslated: pass them through BvTrRes and
// SafeFormat. "%s" is a file name unless noted.
inline constexpr const char *rsErrOpen = "Error opening \"%s\"";
inline constexpr const char *rsErrCreate = "Error creating \"%s\"";
inline constexpr const char *rsErrRead = "Error reading from \"%s\"";
inline constexpr const char *rsErrWrite = "Error writing to \"%s\"";
inline constexpr const char *rsErrVerify = "Error verifying \"%s\"";
inline constexpr const char *rsErrSetAttr = "Error setting attributes of \"%s\"";
inline constexpr const char *rsErrTimeStamp = "Error setting timestamps of \"%s\"";
inline constexpr const char *rsErrWriteDir = "Error writing directory entry: \"%s\"";
inline constexpr const char *rsErrAddDir = "Error adding directory to \"%s\"";
inline constexpr const char *rsErrAddFile = "Error adding file to \"%s\"";
inline constexpr const char *rsErrAddStream = "Error adding stream to \"%s\"";
inline constexpr const char *rsErrWriteEnd = "Error writing end record";
inline constexpr const char *rsErrNotFound = "File not found: \"%s\"";
inline constexpr const char *rsErrSystem = "System error: %s";  // %s: a system error text
inline constexpr const char *rsErrDelete = "Error deleting file";
inline constexpr const char *rsErrRename = "Error renaming file";
// The class library's texts of a failed open: the absolute path and the system's text.
inline constexpr const char *rsFCreateErrorEx = "Cannot create file \"%s\". %s";
inline constexpr const char *rsFOpenErrorEx = "Cannot open file \"%s\". %s";
