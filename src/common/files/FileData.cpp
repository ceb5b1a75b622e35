#include "files/FileData.h"

#include "files/FileUtils.h"

void ClearStreamData(TFileStreamData &StreamData) {
  StreamData.FileStream.reset();
  StreamData.BufferSize = 0;
}

void InitFileData(TFileData &FileData) {
  FileData.FileName.clear();
  FileData.FullPath.clear();
  ClearStreamData(FileData.StreamData);
  FileData.FileSize = 0;
  FileData.FileAttr = FILE_ATTRIBUTE_ARCHIVE;
  ClearTimestamps(FileData.TimeStamps);
}

bool ReadFileData(const QString &Path, TFileData &FileData) {
  InitFileData(FileData);
  FileData.FileName = Path.mid(Path.lastIndexOf(QLatin1Char('/')) + 1);
  TFileAttrData data;
  if (GetFileAttrData(Path, data, true) != 0) return false;
  FileData.FileSize = data.FileSize;
  FileData.FileAttr = data.FileAttributes;
  FindDataToTimestamps(data, FileData.TimeStamps);
  return true;
}

TDateTime GetFileDataCreationTime(const TFileData &FileData) {
  return FileTimeToLocalDateTimeDef(FileData.TimeStamps.CreationTime);
}
