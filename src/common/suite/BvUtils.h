#pragma once
// Working beside the main backup program: finding it, building its command-line
// options, turning its exit code into a message; and the standard texts of the
// programs (captions, program title with bitness and version, the about text).
// The visual helpers (help pages, hints) are in ui/forms/BvUtilsUi.h.
#include <QDateTime>
#include <QString>

// The maker's postal line of the about text.
inline const QString BvMakerPostalLine = QStringLiteral("24103 Kiel, Germany");

// ---------------------------------------------------------------------------
// The main backup program

// Absolute path of the main backup program (the executable "Borvane"), or an
// empty text when it is not installed. Looked for beside this program (PrgPath)
// and then through the string value "Program" of Software\Borvane6 in the
// machine registry. Only an absolute path to an executable file counts: the
// current folder is never searched, so a program of that name dropped in
// whatever folder one stands in is never run.
QString FindBackupProgram();

// Options of its command line. Each gives one argument of an argument list
// ("/name", "/name:value"); a value holding blanks stays one argument and needs
// no quotes. Where a command line is stored as one text (a desktop file, a
// scheduled task), the writer of that format quotes each argument its own way.
QString BuildOption(const QString &Name);
QString BuildOptionValue(const QString &Name, const QString &Value);
QString BuildOptionInt(const QString &Name, int Value);

// The text for a result of the main backup program (the low byte of its exit
// code), followed by "!": 1 "Task not found" ... 6 "Invalid task
// configuration"; any other value, 0 included, "Unexpected error".
QString BackupResultText(int Code);
// Says that the main backup program was not found, and where it was looked for:
// beside this program, then the value "Program" of the machine registry file.
QString BackupProgramNotFoundText();

// ---------------------------------------------------------------------------
// Dates

// Empty for a date before 1 January 2000; else the date and time in the suite's
// date format, a blank and its short time format.
QString DateTimeToText(const QDateTime &Value);
// The date of a text in the suite's date format followed by its short or long
// time format, of the date alone, or of an ISO date; invalid for any other text.
QDateTime TextToDateTime(const QString &Text);
// Compares two texts of DateTimeToText (a text that is no date counts as the
// earliest time): the sign of second minus first, so that a list sorted with it
// has the newest date first.
int CompareDateTimeStrings(const QString &S1, const QString &S2);
// "no " for 0, "1st ", "2nd ", "3rd " for 1 to 3, else N followed by "th ".
QString OrdinalText(int N);

// ---------------------------------------------------------------------------
// Program texts

// The program's display name, " - " + Info when Info is not empty, then
// " [" + the file name of FileName + "]" when FileName is not empty.
QString BuildCaption(const QString &Info, const QString &FileName);
// "User name: " and the current user's name.
QString GetUserNameText();
// " - 64-bit" for a 64-bit process, else " - 32-bit".
QString GetBitnessText();
// Display name + bitness, then " (" + version text of VersionParts parts + ")"
// when VersionParts > 0.
QString GetProgramTitle(int VersionParts);
// "© " + the years + " " + the maker's name.
QString GetRightsNoticeText();
// First line: display name, bitness, " (Version x) - " and Description; then
// the rights notice and the maker's postal line; then, when the version record
// of PackageProgram (the suite's main program file) can be read, "Part of
// program package:" and its name, bitness and version (VersionParts parts).
// Lines are separated by CR LF.
QString GetAboutText(const QString &PackageProgram, const QString &Description, int VersionParts);
