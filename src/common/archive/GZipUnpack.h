#pragma once
// Reads a gzip file back: the suite's own (sizes and key mode in the extra
// field, the data optionally in an encryption container) and those of other
// tools (gzip, pigz; several members one after the other are one file).
// Every byte is checked: the deflate data must end where the sizes say, the
// CRC-32 and the length in the trailer must match, an encryption container
// must authenticate, and nothing but another member may follow.
#include "archive/GZipHeader.h"

#include <QString>

class TEncryption;
class TStream;

// Unpacks the gzip file that starts at Source's position into Dest (null:
// only checked). Encryption is needed for an encrypted file; its key mode is
// set from the header. Returns 0 or a result code without kind bits:
// crIllegalHeader (not a gzip file, or a damaged header), crCorruptFile
// (damaged or cut-off data, wrong CRC or length), crDecrypt (no password,
// a wrong one, or data that fails authentication), crReadFile, crWriteFile /
// crLowDiskSpace (Dest failed). ErrorMsg then says what was found. Header
// receives the first member's header.
int UnpackGzip(TStream &Source, TStream *Dest, TEncryption *Encryption, TGzipHeader &Header, QString &ErrorMsg);
