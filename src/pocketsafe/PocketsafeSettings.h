#pragma once
// Pocketsafe's settings file "Pocketsafe.ini" in the settings folder (the
// suite's UTF-16 settings file): the window's place, the options of the last
// backup and the destination history.
//   [Config]      Top, Left and the option keys of DeviceOptions.h
//   [FileFilter], [TimeSlot]  the option keys of DeviceOptions.h; [FileFilter]
//                 also holds the filter dialog's expression history
//   [Destination] History0, History1, ...: the destinations last used
//   [Devices]     device folders the user names (read by the device layer)
// Saving keeps what it does not write itself (the device folders, the
// filter history).
#include "DeviceOptions.h"

#include <QDate>
#include <QString>
#include <QStringList>

// The section of the destination history and its length.
inline const QString DestinationSection = QStringLiteral("Destination");
inline constexpr int DestinationHistoryCount = 15;

// The parts of the program's version that its title and version box show.
inline constexpr int PocketsafeVersionParts = 3;

// What Pocketsafe's start sets up before any window exists: its version
// record and folders.
struct TPocketsafeStart {
  QString ProgVersName;  // the program's title with its version
  QString ProgVersDate;  // the program file's date
  QString AppPath;       // the suite's application-data folder
  QString UserPath;      // the documents folder
  QString IniName;       // the settings file, in the settings folder (IniDir)
  QString TaskFolder;    // where task files are, with trailing "/"
};
// Fills the program's version record (PrgVersionInfo); makes the settings
// folder (the program's own when it runs from a USB drive, so that its
// settings travel with it) and sets it as IniDir; names the settings file in
// it and the task folder (GetDeviceTaskFolder).
TPocketsafeStart InitPocketsafeStart();

struct TPocketsafeSettings {
  // The window's place; kept as it is when the file has none.
  int Top = 0;
  int Left = 0;
  bool HasPosition = false;  // the file holds a place
  TDeviceRunOptions Options;  // DestDir unused: the history's newest entry stands for it
  QStringList DestHistory;    // newest first
  // Written into [Unicode]; empty: the program's own version record.
  QString ProgramName;
  QString Version;

  // Reads IniName over the values held; a missing file changes nothing.
  // Raises EFOpenError when the file exists but cannot be read.
  void Load(const QString &IniName, const QDate &Today);
  // Writes the keys and the destination history (erased first); raises
  // EWriteError, leaving the old file as it was.
  void Save(const QString &IniName) const;
};
