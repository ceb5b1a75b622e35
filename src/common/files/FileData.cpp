/*
 * Resets the records that describe a copy source and fills in their time stamps, so that a record
 * used again keeps nothing of its previous source.
 */
#include "files/FileData.h"

void ClearStreamData(TFileStreamData &StreamData) {
  // Gives up this record's share only; other holders keep the device alive.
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

TDateTime GetFileDataCreationTime(const TFileData &FileData) {
  return FileTimeToLocalDateTimeDef(FileData.TimeStamps.CreationTime);
}

void FindDataToTimestamps(const TFileAttrData &FindData, TFileTimestamps &TimeStamps) {
  TimeStamps.Valid = true;
  TimeStamps.CreationTime = FindData.CreationTime;
  TimeStamps.LastAccessTime = FindData.LastAccessTime;
  TimeStamps.LastWriteTime = FindData.LastWriteTime;
}
