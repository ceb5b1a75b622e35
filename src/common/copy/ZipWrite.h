#pragma once
// Writes zip archives: files, streams and folder entries, deflated or stored,
// optionally encrypted with WinZip AES (AE-1/AE-2) and with encrypted entry
// names, with Zip64 records for large data, split into segments of a fixed
// size. The data of each entry is produced by a worker thread while the
// caller waits with its events processed; sizes and CRC are then patched into
// the local header (no data descriptors), and WriteDirectory writes the
// central directory. Entries record "made by Unix" with the mode bits in the
// upper half of the external attributes, so unzip restores permissions.
//
// Every public operation reports failure by raising EZipError. A failed add
// leaves the archive as it was before the call, so the caller can go on.
#include "copy/Zip.h"
#include "archive/ZipNames.h"
#include "copy/ZipError.h"
#include "files/FileData.h"

#include <QStringList>

class TZipWrite : public TZip {
 public:
  // Creates the archive file (a split archive, AMaxSize > 0, begins with the
  // split marker). Raises EZipError "Error creating "%s"" with code 257.
  TZipWrite(const QString &ZipName, const QString &BasicDirectory, qint64 AMaxSize, const QByteArray &Password,
            int AKeyMode, int ABufSize);
  TZipWrite(const QString &ZipName, const QString &BasicDirectory, const QByteArray &Password, int AKeyMode,
            int ABufSize);
  ~TZipWrite() override;

  // Files under their path relative to the base folder, or under FileName.
  // ARatio: packed size per mille of the source, -1 when stored, empty or not
  // smaller. ACompress is ignored in encrypted archives (always deflated).
  void AddFile(const QString &SourceName, bool ACompress);
  void AddFile(const QString &SourceName, int &ARatio, bool ACompress);
  void AddFile(const QString &SourceName, const TFileAttrData &FileData, bool ACompress);
  void AddFile(const QString &SourceName, const QString &FileName, bool ACompress);
  void AddFile(const QString &SourceName, const QString &FileName, int &ARatio, bool ACompress);
  void AddFile(const QString &SourceName, const QString &FileName, const TFileAttrData &FileData, int &ARatio,
               bool ACompress);
  // Data from SourceName, stored name relative to the base folder taken from FilePath.
  void AddFileFrom(const QString &SourceName, const QString &FilePath, const TFileAttrData &FileData, int &ARatio,
                   bool ACompress);
  // Adds every file of Directory that matches one of the ";"-separated masks
  // of Filter (each file once), deflated, under SubDir joined with its name.
  // A failing file adds its message to ErrList and the loop goes on.
  void AddFiles(const QString &Directory, const QString &Filter, const QString &SubDir, int &Count,
                QStringList *ErrList);
  // Adds a stream under AName; the writer takes it over and frees it.
  void AddStream(std::unique_ptr<TStream> ASource, const QString &AName, bool ACompress);
  // A folder entry for an existing folder below the base folder.
  void AddDir(const QString &DirName);
  // When the last entry is a folder entry: removes it, cuts the archive back
  // and returns its name; otherwise an empty text.
  QString RemLastDir();

  // 0 when not split; else closes the current segment, moves it to its
  // segment name and starts a new archive file. 7 when the caller gave up for
  // lack of room, 31 on failure (the archive file then stays closed).
  int NewSegment();
  // A split archive where ASpace more bytes do not fit into the segment.
  bool CheckSegment(qint64 ASpace) const;
  // The central directory and the end records; the archive is complete after it.
  void WriteDirectory();
  // Reads every entry back and checks it; raises EZipError for the first bad
  // one (268 damaged data, 260 read or inflate error, 36 a missing segment),
  // and with 128 when the writer was cancelled before all were checked.
  // The writer's OnProgress is dropped for good.
  void Verify();
  // Closes the archive and deletes its segments and the archive file.
  void DeleteZipFile();
  // Closes the archive and renames its segments and the archive file.
  void RenameZipFile(const QString &NewName);

  // Releases a paused worker, cancels it and stops pending segment copies.
  void Cancel();
  void Suspend();
  void Resume();

  qint64 MaxSize() const { return fMaxSize; }
  const std::vector<TZipListEntry> &Directory() const { return FileList; }
  bool EncryptNames() const { return FEncNames; }
  void SetEncryptNames(bool Value) { FEncNames = FEncrypt && Value; }
  bool ResetArchiveBit() const { return FResetArchive; }
  void SetResetArchiveBit(bool Value) { FResetArchive = Value; }
  const QString &TempDir() const { return fZipTmpDir; }
  // An existing folder (a trailing delimiter is added), else the user's temporary folder.
  void SetTempDir(const QString &Value);
  void SetOnVerifyProgress(TFileProgressEvent Handler) { FOnVerifyProgress = std::move(Handler); }
  void SetOnFullDisk(TConfirmEvent Handler) { FOnFullDisk = std::move(Handler); }

  // The size above which split entries are staged in a temporary file rather
  // than in memory (50 MiB); tests lower it.
  qint64 StageInMemoryLimit = 52428800;

 private:
  void AddFileEntry(const QString &SourceName, std::unique_ptr<TStream> Source, const QString &FileName,
                    const TFileAttrData &FileData, int &ARatio, bool ACompress, bool IsStream);
  // Cuts the archive back to where an entry's local header began; after a
  // segment change the header's segment is restored first. False when that
  // was impossible (the archive file is then closed).
  bool Rollback(int HeaderSegment, qint64 HeaderOffset);
  // Copies a staged entry into the archive, starting new segments as needed.
  int CopyStaged(TStream &Staged, qint64 Length, QString &SysErrorMsg);
  // What the worker of one entry wrote.
  struct TEntryData {
    quint32 Crc = 0;
    qint64 CSize = 0, USize = 0;
  };
  // A split entry is staged first (in memory, or in a private temporary file
  // when larger than StageInMemoryLimit), because its header must be
  // complete before its data may run into the next segment; the source is
  // read once, stored or not. Null with Code and SysErrorMsg on failure.
  std::unique_ptr<TStream> CreateStage(qint64 Size, int &Code, QString &SysErrorMsg);
  // Runs the worker that packs an entry's data (Source when IsStream, else
  // the file SourceName) into Dest and waits for it: 0, or the result code
  // with the system's text.
  int PackEntryData(bool IsStream, const QString &SourceName, std::unique_ptr<TStream> Source, TStream *Dest,
                    bool Deflate, bool SpeedLimit, TEntryData &Data, QString &SysErrorMsg);
  // What every entry's header starts from: the stored name and its flags,
  // the name encrypted (and a numbered placeholder in its place) when the
  // names are. ErrText words a failure.
  void SetEntryName(TPkHeader &Ph, const TZipName &Name, const char *ErrText);
  // The local header for Ph: sizes left to be patched (as Zip64 sizes with
  // Zip64), then the extra fields: Zip64, AesField (empty for none), the
  // encrypted name, the Unicode path.
  QByteArray LocalHeaderOf(const TPkHeader &Ph, bool Zip64, const QByteArray &AesField) const;
  // Starts a new segment when a header of HeaderSize bytes does not fit in
  // this one. ErrText words a failure.
  void MakeRoomFor(qint64 HeaderSize, const char *ErrText);
  // Writes a local header at the archive's position: 0, or the result code
  // with the system's text in SysErrorMsg.
  int WriteLocalHeader(const QByteArray &Header, QString &SysErrorMsg);
  void PatchHeader(qint64 HeaderOffset, int NameLength, bool Zip64, bool WriteCrc, quint32 Crc, qint64 CSize,
                   qint64 USize);
  QString RelativeName(const QString &Path) const;
  // The file that holds a segment: its segment name, or the archive's own
  // name for the segment being written.
  QString SegmentFileName(int Segment) const;
  // Runs a verify worker on Stream standing at the entry's data; 0 or its result.
  int VerifyEntry(TStream &Stream, const TPkHeader &Header, QString &SysErrorMsg);
  // An entry of the archive file being written (any entry when not split).
  int VerifyEntryAt(const TPkHeader &Header, QString &SysErrorMsg);
  // An entry of a split archive, read across the segments it spans; 36 when
  // one of them is missing.
  int VerifySegmentedEntry(const TPkHeader &Header, QString &SysErrorMsg);
  // The writer's own progress goes straight to the handler; pending events
  // are processed so that the window keeps up.
  void Report(TFileAction Action, qint64 Count, bool SpeedLimit);
  [[noreturn]] void Fail(const char *ResText, int Code, const QString &SysErrorMsg);
  bool ArchiveOpen() const { return FStream != nullptr; }

  TFileProgressEvent FOnVerifyProgress;
  TConfirmEvent FOnFullDisk;
  bool FResetArchive = false;
  qint64 fMaxSize = 0;
  QString FLastSysMsg;  // the system's text of the last failed segment operation
};
