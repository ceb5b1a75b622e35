#pragma once
// Version records: the one a program of the suite carries in its own file,
// reading it from another program file, and the version texts the windows
// show. Stands on the program identity only.
#include "ProgramIdentity.h"

#include <QString>

#include <cstddef>
#include <optional>

// The version record of a program file.
struct TFileVersionInfo {
  QString Company;         // "CompanyName"
  QString Description;     // "FileDescription"
  QString Version;         // "FileVersion"
  QString InternalName;    // "InternalName"
  QString Copyright;       // "LegalCopyright"
  QString Comments;        // "Comments"
  QString ProductName;     // "ProductName"
  QString ProductVersion;  // "ProductVersion"
};

// The program's own version record, completed by GetProgramInfoEx.
extern TFileVersionInfo PrgVersionInfo;

// What a settings file names as the program that wrote it: the display name
// (PrgName until the version record gives one) and the version (the build's
// when the record has none yet).
QString ProgramDisplayName();
QString ProgramVersionName();

// ---------------------------------------------------------------------------
// Embedded version record.
//
// Each program carries its version record in the ELF section ".bvversion" as
// one blob: the marker "BVVERSIONINFO1", then "Key=Value" texts with the keys
// of TFileVersionInfo ("CompanyName", "FileDescription", ...), each ended by a
// NUL byte, and a final NUL. A program places it with BV_PROGRAM_VERSION_INFO
// in its main source file; readers of other program files look for the same
// section and hand its bytes to ParseVersionInfoBlob.
#define BV_VERSION_INFO_MARKER "BVVERSIONINFO1"
#define BV_VERSION_INFO_SECTION ".bvversion"

#define BV_PROGRAM_VERSION_INFO(InternalNameText, DescriptionText)                              \
  __attribute__((used, section(BV_VERSION_INFO_SECTION))) static const char BvProgramVersionBlob[] = \
      BV_VERSION_INFO_MARKER "\0"                                                               \
      "CompanyName=" BV_COMPANY_NAME "\0"                                                       \
      "FileDescription=" DescriptionText "\0"                                                   \
      "FileVersion=" BV_VERSION "\0"                                                            \
      "InternalName=" InternalNameText "\0"                                                     \
      "LegalCopyright=© " BV_FIRST_YEAR " " BV_COMPANY_NAME "\0"                              \
      "ProductName=" BV_PRODUCT_NAME "\0"                                                       \
      "ProductVersion=" BV_VERSION "\0";                                                        \
  [[maybe_unused]] static const bool BvProgramVersionBlobRegistered =                                            \
      RegisterProgramVersionBlob(BvProgramVersionBlob, sizeof BvProgramVersionBlob)

// Parses a version blob (see above); false when the marker is missing.
bool ParseVersionInfoBlob(const char *Data, std::size_t Size, TFileVersionInfo &Info);
// Makes the blob the running program's own version record (used by the macro).
bool RegisterProgramVersionBlob(const char *Data, std::size_t Size);
// The running program's own version record: the registered blob, else the
// suite's record built into the library (no internal name or description).
// False when the record was removed with SetProgramVersionResource.
bool ReadProgramVersionResource(TFileVersionInfo &Info);
// Replaces the program's own version record; std::nullopt means "the program
// file has none" (used by tests).
void SetProgramVersionResource(const std::optional<TFileVersionInfo> &Info);

// ---------------------------------------------------------------------------
// Version record of another program file.

// Reads the version record that a program of the suite carries in its ELF section
// ".bvversion" (see BV_PROGRAM_VERSION_INFO). False when the file cannot be read,
// is no ELF file or has no such record; Info is emptied first.
bool ReadVersionInfo(const QString &FileName, TFileVersionInfo &Info);
// The file's "FileVersion" with its last dot-separated part removed (4.8.1.27 gives
// 4.8.1; a version without "." stays whole); Default when the file has no version
// record; an empty text when the record has no "FileVersion".
QString GetFileVersion(const QString &FileName, const QString &Default);

// ---------------------------------------------------------------------------
// Version texts.

// "Version" and a blank, followed by Version cut to Components parts.
QString FormatVersionText(const QString &Version, int Components);
// FormatVersionText of PrgVersionInfo.Version; when that is empty, of the
// program file's own version, or of DefaultVersion when the program has no
// version record.
QString GetProgramVersionText(int Components, const QString &DefaultVersion);
// Fills PrgVersionInfo and returns the display name, " (" + version text + ")"
// and the program file's date as a short date.
void GetProgramInfoEx(const QString &DefName, const QString &DefVersion, const QString &DefNotice,
                      int Components, QString &Name, QString &VersionPart, QString &FileDate);
// As GetProgramInfoEx, with Title = Name + VersionPart.
void GetProgramInfo(const QString &DefName, const QString &DefVersion, const QString &DefNotice,
                    int Components, QString &Title, QString &FileDate);
