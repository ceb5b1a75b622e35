/*
 * Turns a worker's result code into a message for the user. CopyResultCodeText strips the severity
 * and worker bits, looks the low byte up in CodeText and translates what it finds. Success and
 * codes without a text are handled outside the table.
 */
#include "files/CopyResults.h"

#include "GnuGetText.h"
#include "StringFormat.h"
#include "StringUtils.h"
#include "ErrorCodes.h"

namespace {
// Returns the untranslated literal, or nullptr when the code has none; translation is left to the
// caller, so it happens anew at each call. A new code needs a case here as well as its enum value,
// or it is worded as unknown.
const char *CodeText(int lowByte) {
  switch (lowByte) {
    case crCreateFile: return "Could not create file";
    case crOpenFile: return "Could not open file";
    case crCloseFile: return "Could not close file";
    case crReadFile: return "Could not read from file";
    case crWriteFile: return "Could not write to file";
    case crSetAttributes: return "Attributes could not be set";
    case crLowDiskSpace: return "Low disk space";
    case crIllegalHeader: return "Illegal file header";
    case crCorruptFile: return "Corrupt file";
    case crEncrypt: return "Encryption failed";
    case crDecrypt: return "Decryption failed";
    case crVerify: return "Verification failed";
    case crPathTooLong: return "Path too long";
    case crFileNotFound: return "File not found";
    case crSetTimestamp: return "Timestamp could not be set";
    case crDocSummary: return "Error copying document summary";
    case crTimeout: return "Timeout error on copying file";
    case crUndefinedStream: return "Undefined stream";
    case crPermissions: return "Permissions could not be copied";
    case crFileExists: return "File already exists";
    case crSizeMismatch: return "Size mismatch";
    case crOpenVerify: return "Could not open destination file for verification";
    case crCreateDir: return "Could not create directory";
    case crFtpRead: return "Could not read from FTP";
    case crFtpWrite: return "Could not write to FTP";
    case crFtpConnect: return "Could not connect to FTP server";
    case crFtpClosed: return "FTP connection was closed by server";
    case crFtpDataConnection: return "Could not open FTP data connection";
    case crFtpTimeout: return "Timeout error on copying file via FTP";
    case crDifferentContent: return "Different content";
    case crNewZipSegment: return "Error creating new zip segment";
    case crZipSignature: return "Illegal zip signature";
    case crExtract: return "Could not extract file";
    case crUnsupportedFormat: return "Unsupported file format";
    case crRenameTemp: return "Could not rename temporary file";
    case crReadZipSegment: return "Error reading next zip segment";
    case crAltStreams: return "Error copying alternate data streams";
    case crDeleteFile: return "Error deleting file";
    case crZipFormat: return "Invalid zip format";
    case crSourceChanged: return "File changed while it was copied";
    case crUserBreak: return "Terminated by user";
    // Reached by crUnknown and by unassigned values such as 42.
    default: return nullptr;
  }
}
}  // namespace

QString CopyResultCodeText(int Code) {
  // 0x1205 (ctCopy, crsWarning, crWriteFile) becomes 5, "Could not write to file". The mask must
  // keep all eight bits, since crUserBreak is 128.
  const int lowByte = Code & 0xFF;
  // Tested before the lookup because CodeText has no case for 0 and would make success look
  // unknown.
  if (lowByte == crSuccess) return SystemErrorMessage(0);
  if (const char *text = CodeText(lowByte)) return BvTrRes(text);
  // Formats the full Code, not lowByte, so the severity and worker stay readable: 0x1127 has low
  // byte 39 and is shown as $00001127.
  return SafeFormat(BvTrRes("Unknown error code ($%.8x)"), Code);
}
