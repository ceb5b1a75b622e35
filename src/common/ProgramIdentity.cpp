/*
 * Fills the process-wide identity and flag variables twice: during static initialization from the
 * running executable, and again when InitProgramIdentity is called. Both passes go through
 * setIdentity and setStartupFlags, so the later one overwrites the earlier. No lock guards the
 * variables.
 */
#include "ProgramIdentity.h"

#include "FileNameCodec.h"
#include "PathUtils.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <climits>
#include <unistd.h>

// ---------------------------------------------------------------------------
// Process-wide state. Written during start-up only.

QString PrgPath;
QString PrgName;
QString PrgFileName;
QString CfgFileName;

bool IsWin64 = false;
bool Is64BitProcess = false;
bool ScreenReaderActive = false;
QString RightsYears;
QLocale SuiteFormatSettings;

namespace {

// The running executable, symbolic links resolved, so that the files shipped
// beside the real program file are found.
QString runningExecutable() {
  // readlink adds no terminator, so one byte beyond its limit is kept for it.
  char buf[PATH_MAX + 1];
  const ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
  if (n <= 0) return QString();
  buf[n] = '\0';
  return DecodeFileName(QByteArray(buf, int(n)));
}

void setIdentity(const QString &programFile) {
  // An unknown path keeps the identity recorded earlier instead of blanking it.
  if (programFile.isEmpty()) return;
  const QFileInfo fi(programFile);
  PrgFileName = fi.absoluteFilePath();
  PrgPath = AddTrailingDelimiter(fi.absolutePath());
  PrgName = fi.completeBaseName();
}

void setStartupFlags() {
  IsWin64 = IsWindows64Bit();
  Is64BitProcess = IsNative64BitProcess();
  RightsYears = QStringLiteral(BV_FIRST_YEAR "-%1 ").arg(QDate::currentDate().year());
  // Each call restores the system locale, so a locale chosen for a language must be set after
  // InitProgramIdentity.
  SuiteFormatSettings = QLocale::system();
}

// The start-up section: identity and flags are there before main() runs.
[[maybe_unused]] const bool startupDone = [] {
  // Must stay below the globals: initialization follows definition order within a source file, and
  // strings constructed later would lose these values.
  setIdentity(runningExecutable());
  setStartupFlags();
  return true;
}();

}  // namespace

void InitProgramIdentity(const QString &ProgramFile) {
  QString file = ProgramFile;
  if (file.isEmpty() && QCoreApplication::instance()) file = QCoreApplication::applicationFilePath();
  if (file.isEmpty()) file = runningExecutable();
  setIdentity(file);
  setStartupFlags();
}

bool IsWindows64Bit() {
  const QString arch = QSysInfo::currentCpuArchitecture();
  // The two names compared whole are 64-bit architectures without "64" in their name.
  return arch.contains(QLatin1String("64")) || arch == QLatin1String("s390x") || arch == QLatin1String("sparcv9");
}

bool IsNative64BitProcess() { return IsWindows64Bit() && sizeof(void *) == 8; }
