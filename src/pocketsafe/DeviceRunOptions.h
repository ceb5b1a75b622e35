#pragma once
// What a device backup is asked to do: the destination, the overwrite rule,
// compression and the types never compressed, the file-name filter and the
// time slot. The window, task files and settings fill it; the run takes it.
#include "TextFilter.h"
#include "TimeSlot.h"

#include <QString>

// The mark of error lines in the log (the log viewer finds errors by it).
inline constexpr char LogErrorMark[] = "  *** ";

// Overwrite rules (the window's radio group).
enum TOverwriteRule { owOlder, owAll, owNone };

// Extensions that are never compressed unless the user changes the list.
inline constexpr char DefaultNoCompTypes[] =
    "7z,ace,arc,arj,bz2,cab,docx,epub,gif,gz,gze,jpeg,jpg,lha,lzh,mp3,mp4,mpg,odg,odp,ods,odt,otp,ots,ott,pdf,"
    "png,pptx,rar,webm,webp,xlsm,xlsx,xpi,zip,zipx";

// The file-name filter of a device backup: file masks or a regular
// expression, both without regard to case, since phones and camera cards keep
// names on file systems that ignore it ("*.jpg" takes IMG_0001.JPG).
inline TTextFilter DeviceNameFilter() {
  TTextFilter f(true, true);
  f.SetMaskCaseSensitivity(Qt::CaseInsensitive);
  return f;
}

struct TDeviceRunOptions {
  QString DestDir;        // may hold placeholders (DestPlaceholders.h)
  int Overwrite = owOlder;
  bool ArchiveBit = false;  // "Set archive bit"
  bool Compress = false;
  bool ZipCompress = false;  // "as zip" (only with Compress)
  QString NoCompTypes = QLatin1String(DefaultNoCompTypes);  // comma list, without dots
  TTextFilter Filter = DeviceNameFilter();
  TTimePeriod TimePeriod;
};
