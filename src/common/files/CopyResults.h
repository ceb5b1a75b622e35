#pragma once
// Result codes of the file workers. 0 is success; otherwise the low byte says
// what failed, bits 8-11 the severity and bits 12-15 the kind of worker that
// produced it. The low-byte texts live here so that every worker and every
// log that words a result use the same table.
#include <QString>

// What failed (the low byte).
enum TCopyResultCode : int {
  crSuccess = 0,
  crCreateFile = 1,
  crOpenFile = 2,
  crCloseFile = 3,
  crReadFile = 4,
  crWriteFile = 5,
  crSetAttributes = 6,
  crLowDiskSpace = 7,
  crIllegalHeader = 8,
  crCorruptFile = 9,
  crEncrypt = 10,
  crDecrypt = 11,
  crVerify = 12,
  crPathTooLong = 13,
  crFileNotFound = 14,
  crSetTimestamp = 15,
  crDocSummary = 16,
  crTimeout = 17,
  crUndefinedStream = 18,
  crPermissions = 19,
  crFileExists = 20,
  crSizeMismatch = 21,
  crOpenVerify = 22,
  crCreateDir = 23,
  crFtpRead = 24,
  crFtpWrite = 25,
  crFtpConnect = 26,
  crFtpClosed = 27,
  crFtpDataConnection = 28,
  crFtpTimeout = 29,
  crDifferentContent = 30,
  crNewZipSegment = 31,
  crZipSignature = 32,
  crExtract = 33,
  crUnsupportedFormat = 34,
  crRenameTemp = 35,
  crReadZipSegment = 36,
  crAltStreams = 37,
  crDeleteFile = 38,
  crUnknown = 39,  // has no text of its own
  crZipFormat = 40,
  // The source was written to, grown, replaced or removed while it was read:
  // the copy would mix old and new contents and is discarded.
  crSourceChanged = 41,
  crUserBreak = 128,  // carries no severity bits
};

// Severity (bits 8-11).
enum : int {
  crsError = 0x100,
  crsWarning = 0x200,  // the file was copied, a secondary property was not
  crsError2 = 0x300,
  crSeverityMask = 0xF00,
};

// Kind of worker (bits 12-15), added when a worker finishes.
enum : int {
  ctCopy = 0x1000,
  ctGzip = 0x2000,
  ctGunzip = 0x3000,
  ctZip = 0x4000,
  ctEncrypt = 0x5000,
  ctDecrypt = 0x6000,
  ctUnzip = 0x7000,
  crKindMask = 0xF000,
};

// An error (severity 1) or warning (severity 2) of the given low byte.
constexpr int CopyError(int Code) { return crsError | Code; }
constexpr int CopyWarning(int Code) { return crsWarning | Code; }
// Whether a result leaves a complete copy: success, or a warning about a
// secondary property.
constexpr bool IsCompleteResult(int Code) { return Code == 0 || (Code & crSeverityMask) == crsWarning; }

// The text of the low byte of Code: the table's words (translated); 0 gives
// the system's text for success; a code without text gives
// "Unknown error code ($%.8x)" filled with the whole of Code.
QString CopyResultCodeText(int Code);
