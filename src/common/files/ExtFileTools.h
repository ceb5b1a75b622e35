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
  ERROR_DIRECTORY_CODE = 267,
  ERROR_CANCELLED_CODE = 1223,
  ERROR_TIMEOUT_CODE = 1460,
  // errno values without a Windows counterpart are kept as ERRNO_CODE_BASE + errno.
  ERRNO_CODE_BASE = 0x10000,
};

// Maps an errno value onto the suite's error space. ENOENT becomes 3 (path not
// found) when the parent folder of `path` is missing, else 2.
int ErrnoToWinError(int err, const QString &path = QString());

// The standard error text: the system's message followed by " (0x%.8x)", or
// "Error code = 0x%.8x" when there is no message for the code.
QString SystemErrorMessage(int errorCode);
