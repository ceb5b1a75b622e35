#pragma once
// Named streams of a file, kept as "user." extended attributes (a stream "name" is
// the attribute "user.name"). Every routine reports failure through its result
// (an error code of the suite's code space); none raises.
#include <QByteArray>
#include <QString>

#include <memory>

enum : quint32 {
  ERROR_CALL_NOT_IMPLEMENTED_CODE = 120,  // never returned here: the functions always exist
};

struct TStreamSearch;  // the search state behind a handle

struct TWin32FindStream {
  std::shared_ptr<TStreamSearch> FindHandle;  // empty: no search (invalid handle)
  qint64 Size = 0;
  QString Name;  // ":" + stream name + ":$DATA"; the file's own data is "::$DATA"
};

// The first stream of a file: its unnamed data stream (a folder has none), then its
// named streams. 0, or the error: 2/3 when the file is missing, 38 when there is no
// stream; the handle is then empty. A file system without extended attributes has
// no named streams.
quint32 FindFirstStream(const QString &FileName, TWin32FindStream &Stream);
// The next stream; 38 at the end (the handle is then released).
quint32 FindNextStream(TWin32FindStream &Stream);

// Reads, writes or removes one named stream. 0, or the error: 2 for a stream (or
// file) that is not there, 50 when the file system keeps no streams, 112 when the
// value does not fit, 87 for an empty name.
quint32 ReadAltStream(const QString &FileName, const QString &StreamName, QByteArray &Data);
quint32 WriteAltStream(const QString &FileName, const QString &StreamName, const QByteArray &Data);
quint32 DeleteAltStream(const QString &FileName, const QString &StreamName);
// Whether the file system of an existing path keeps named streams.
bool AltStreamsSupported(const QString &Path);
// Copies every named stream of Source onto Dest (streams of the same name are
// replaced), so that a copy or a move keeps them. 0, or the error; a file
// system without streams on either side is no error (a copy to such a medium
// never fails for it), and symbolic links carry no streams.
quint32 CopyAltStreams(const QString &Source, const QString &Dest);

