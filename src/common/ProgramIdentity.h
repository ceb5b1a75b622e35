#pragma once
// Who the running program is: its file, folder and name, the product names it
// carries, and the few process-wide flags every program sets once at start-up
// and only reads afterwards (worker threads read them too, so they never
// change later). Depends on nothing but QtCore, so that every unit may ask.
#include <QLocale>
#include <QString>

// ---------------------------------------------------------------------------
// Fixed names of the product.

#define BV_PRODUCT_NAME "Borvane"
#define BV_COMPANY_NAME "Borvane Software"
// First year of the rights notice.
#define BV_FIRST_YEAR "2008"
#ifndef BV_VERSION
#define BV_VERSION ""
#endif

// ---------------------------------------------------------------------------
// Program identity.

// Folder of the program file with trailing "/".
extern QString PrgPath;
// File name of the program file without folder and extension.
extern QString PrgName;
// Full path of the program file.
extern QString PrgFileName;
// Full path of the language setting file; set by the language start-up.
extern QString CfgFileName;

// Records the program's identity from its program file (empty: the running
// executable, as the application object or /proc/self/exe gives it) and
// refreshes the start-up flags. The identity is already filled from
// /proc/self/exe before main() runs; the suite's main block calls this once
// its application object exists, so that it follows the application.
void InitProgramIdentity(const QString &ProgramFile = QString());

// ---------------------------------------------------------------------------
// Start-up flags.

// The machine's native architecture is a 64-bit one.
extern bool IsWin64;
// The process itself is a 64-bit process.
extern bool Is64BitProcess;
// A screen reader is active (read-only fields then take the Tab key); set at
// start-up by the suite's main block from the session's accessibility state.
extern bool ScreenReaderActive;
// The product's first year, "-", the current year and a blank.
extern QString RightsYears;
// The locale whose formats the suite uses; replaced for the chosen language.
extern QLocale SuiteFormatSettings;

// The machine's processor architecture is a 64-bit one.
bool IsWindows64Bit();
// The process is a 64-bit process on a 64-bit machine.
bool IsNative64BitProcess();
