/*
 * Locates the main backup program, builds its options, words its results and composes the texts
 * the programs show about themselves. The lookup tries the program's own folder and then the
 * registry, with the same test for both; the not-found message names these two places and has to
 * change along with the lookup. Reading and comparing dates share one parser, so a list sorts by
 * the same dates that are read from its texts. The lookup and the title texts use PrgPath and
 * PrgVersionInfo as they are at the time of the call, so both must be filled before.
 */
#include "BvUtils.h"

#include "BackupResult.h"
#include "BuConsts.h"
#include "GnuGetText.h"
#include "PlaceHolders.h"
#include "StringFormat.h"
#include "platform/Registry.h"
#include "platform/WinApiUtils.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// An absolute path to an executable file (links followed); never a path that
// depends on the current folder.
bool isRunnableProgram(const QString &path) {
  if (path.isEmpty() || !QDir::isAbsolutePath(path)) return false;
  const QFileInfo fi(path);
  return fi.isFile() && fi.isExecutable();
}

// The first format that fits wins, and each is tried with the suite's settings before Qt's own
// parser. A date alone gives midnight. ISO comes last, as the way out for texts in none of the
// suite's formats.
QDateTime parseSuiteDateTime(const QString &text) {
  const QString s = text.trimmed();
  if (s.isEmpty()) return QDateTime();
  const QString formats[] = {
      SuiteDateFormat + QLatin1Char(' ') + SuiteShortTimeFormat,
      SuiteDateFormat + QLatin1Char(' ') + SuiteTimeFormat,
      SuiteDateFormat,
  };
  for (const QString &format : formats) {
    QDateTime dt = SuiteFormatSettings.toDateTime(s, format);
    if (dt.isValid()) return dt;
    dt = QDateTime::fromString(s, format);
    if (dt.isValid()) return dt;
  }
  return QDateTime::fromString(s, Qt::ISODate);
}

}  // namespace

// ---------------------------------------------------------------------------

QString BackupProgramNotFoundText() {
  // Without a known program folder the message shows the bare file name.
  const QString beside = PrgPath.isEmpty() ? BvBackupProgramFile : QDir(PrgPath).absoluteFilePath(BvBackupProgramFile);
  return SafeFormat(BvTr("The backup program \"%s\" was not found: neither as %s nor through the value \"%s\" "
                         "of [%s] in %s."),
                    BvBackupProgramFile, QDir::toNativeSeparators(beside), BvBackupProgramValue, BvRegistryKey,
                    TRegistry::StoreFileName(HKEY_LOCAL_MACHINE));
}

QString FindBackupProgram() {
  if (!PrgPath.isEmpty()) {
    const QString beside = QDir(PrgPath).absoluteFilePath(BvBackupProgramFile);
    // Tried first, so a suite started from its own folder uses the program there even when the
    // registry names another one.
    if (isRunnableProgram(beside)) return QDir::cleanPath(beside);
  }
  // The registry value names the program file; a relative one would depend on
  // the current folder and is not taken.
  const QString registered = RegReadString(HKEY_LOCAL_MACHINE, BvRegistryKey, BvBackupProgramValue);
  if (isRunnableProgram(registered)) return registered;
  return QString();
}

QString BuildOption(const QString &Name) { return QLatin1Char('/') + Name; }

QString BuildOptionValue(const QString &Name, const QString &Value) {
  return QLatin1Char('/') + Name + QLatin1Char(':') + Value;
}

QString BuildOptionInt(const QString &Name, int Value) { return BuildOptionValue(Name, QString::number(Value)); }

QString BackupResultText(int Code) {
  QString text;
  switch (Code) {
    case brTaskNotFound: text = BvTrRes("Task not found"); break;
    case brDestinationNotFound: text = BvTrRes("Destination path not found"); break;
    case brSourceNotFound: text = BvTrRes("Source directory not found"); break;
    case brErrors: text = BvTrRes("Errors during backup"); break;
    case brAborted: text = BvTrRes("The backup was aborted by the user or due to an error"); break;
    case brInvalidTask: text = BvTrRes("Invalid task configuration"); break;
    // Also takes 0 and the values above a byte, such as brStartFailed (0x107). A caller that wants
    // other words for these has to test for them first.
    default: text = BvTrRes("Unexpected error"); break;
  }
  return text + QLatin1Char('!');
}

// ---------------------------------------------------------------------------

QString DateTimeToText(const QDateTime &Value) {
  // 31 December 1999 gives an empty text, 1 January 2000 is shown. TextToDateTime has no such
  // limit and reads older dates too.
  if (!Value.isValid() || Value.date() < QDate(2000, 1, 1)) return QString();
  return SuiteFormatSettings.toString(Value, SuiteDateFormat + QLatin1Char(' ') + SuiteShortTimeFormat);
}

QDateTime TextToDateTime(const QString &Text) { return parseSuiteDateTime(Text); }

int CompareDateTimeStrings(const QString &S1, const QString &S2) {
  // If only S2 is a date, the result is 1 - 0 = 1 and S1 sorts behind it; if neither is, 0 makes
  // them equal. Both directions thus agree, as sorting requires.
  const QDateTime t1 = parseSuiteDateTime(S1);
  const QDateTime t2 = parseSuiteDateTime(S2);
  // A text that is no date is the earliest of all.
  if (!t1.isValid() || !t2.isValid()) return int(t2.isValid()) - int(t1.isValid());
  // With S1 = 1 May and S2 = 1 March, t2 is earlier and -1 puts S1, the newer one, first.
  if (t2 < t1) return -1;
  return t2 > t1 ? 1 : 0;
}

// The blank at the end is part of the text to translate, so the next word follows without another
// one.
QString OrdinalText(int N) {
  switch (N) {
    case 0: return BvTrRes("no ");
    case 1: return BvTrRes("1st ");
    case 2: return BvTrRes("2nd ");
    case 3: return BvTrRes("3rd ");
    default: return QString::number(N) + BvTrRes("th ");
  }
}

// ---------------------------------------------------------------------------

QString BuildCaption(const QString &Info, const QString &FileName) {
  QString caption = PrgVersionInfo.InternalName;
  if (!Info.isEmpty()) caption += QStringLiteral(" - ") + Info;
  if (!FileName.isEmpty()) caption += QStringLiteral(" [") + QFileInfo(FileName).fileName() + QLatin1Char(']');
  return caption;
}

QString GetUserNameText() { return BvTrRes("User name: ") + CurrentUserName; }

QString GetBitnessText() {
  return Is64BitProcess ? QStringLiteral(" - 64-bit") : QStringLiteral(" - 32-bit");
}

QString GetProgramTitle(int VersionParts) {
  QString title = PrgVersionInfo.InternalName + GetBitnessText();
  if (VersionParts > 0)
    title += QStringLiteral(" (") + GetProgramVersionText(VersionParts, QStringLiteral("0.0.0.0")) +
             QLatin1Char(')');
  return title;
}

QString GetRightsNoticeText() {
  // RightsYears carries a trailing blank of its own.
  return QStringLiteral("\u00A9 ") + RightsYears.trimmed() + QLatin1Char(' ') + QStringLiteral(BV_COMPANY_NAME);
}

QString GetAboutText(const QString &PackageProgram, const QString &Description, int VersionParts) {
  QString text = PrgVersionInfo.InternalName + GetBitnessText() + QStringLiteral(" (") + BvTrRes("Version") +
                 QLatin1Char(' ') + PrgVersionInfo.Version + QStringLiteral(") - ") + Description;
  text += kCrLf + GetRightsNoticeText() + kCrLf + BvMakerPostalLine;
  TFileVersionInfo info;
  // The package lines appear only when the version record can be read and holds a name; otherwise
  // the text ends with the postal line.
  if (!PackageProgram.isEmpty() && ReadVersionInfo(PackageProgram, info) && !info.InternalName.isEmpty()) {
    QString line = info.InternalName + GetBitnessText();
    if (VersionParts > 0) line += QStringLiteral(" (") + FormatVersionText(info.Version, VersionParts) + QLatin1Char(')');
    text += kCrLf + BvTrRes("Part of program package:") + kCrLf + line;
  }
  return text;
}
