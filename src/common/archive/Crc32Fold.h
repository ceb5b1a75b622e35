#pragma once
// The engine behind UpdateCrc32 (archive/ArchiveHelpers.h), which is what
// callers use: zlib's CRC-32, with the bulk of a long buffer folded by
// carry-less multiplication where the processor has it (several times
// zlib's table speed, which a copy at disk speed would otherwise wait for).
#include <QtGlobal>

quint32 Crc32Fold(quint32 Crc, const void *Buffer, qint64 Length);
