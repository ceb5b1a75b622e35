/*
 * Drives portable devices without a window: it enumerates them, opens one, reads its object tree,
 * turns a task's paths into object indices and hands those to the backup run, whose lines join the
 * session's own in one log. The steps build on each other: a tree must be read before paths can be
 * looked up, and the folders missed by that lookup later weigh on the run's result. Reading a tree
 * lets events through, so a busy flag turns away steps that would touch the device list meanwhile.
 */
#include "DeviceSession.h"

#include "DeviceBackupRun.h"
#include "DeviceNames.h"
#include "ErrorCodes.h"
#include "GnuGetText.h"
#include "StringFormat.h"
#include "StringUtils.h"
#include "pocketsafe/devices/DeviceContent.h"
#include "pocketsafe/devices/PortableDeviceUtils.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSaveFile>
#include <QScopedValueRollback>

namespace {
// The running count moves every so many objects.
constexpr int CountStep = 10;
constexpr int CountIndent = 4;
// The window shows the count at most this often.
constexpr qint64 RepaintMs = 50;
constexpr char Utf8Mark[] = "\xEF\xBB\xBF";
}  // namespace

TDeviceSession::TDeviceSession(std::unique_ptr<TPortableDeviceManager> Manager, QObject *parent)
    : QObject(parent), FManager(std::move(Manager)), FRun(std::make_unique<TDeviceBackupRun>(*FManager)) {
  connect(FRun.get(), &TDeviceBackupRun::LogLine, this, [this](const QString &Line) {
    FLog += Line;
    Q_EMIT LineAdded(Line);
  });
}

// Members go in reverse order of declaration, so FLog is destroyed before FRun; a line the run
// emitted while being destroyed would be appended to a dead list, and QObject drops this object's
// connections only after that.
TDeviceSession::~TDeviceSession() {
  // The run's lines must not reach a log that is going away.
  FRun->disconnect(this);
}

TPortableDevice *TDeviceSession::Device() const { return FManager->SelectedDevice(); }

// ---------------------------------------------------------------------------
// The log

void TDeviceSession::LogLine(const QString &Text, int Indent) {
  const QString line = QString(Indent, u' ') + Text;
  FLog += line;
  Q_EMIT LineAdded(line);
}

void TDeviceSession::ReplaceLastLine(const QString &Text) {
  if (FLog.isEmpty()) {
    LogLine(Text, 0);
    return;
  }
  FLog.last() = Text;
  Q_EMIT LastLineReplaced(Text);
}

void TDeviceSession::ClearLog() {
  FLog.clear();
  Q_EMIT LogCleared();
}

// The mark brings its own two blanks, hence no indent: ErrorLineCount and ReportDeviceTaskRun test
// the very start of a line, and an indent of 4 would hide the error from both.
void TDeviceSession::LogError(const QString &Text) {
  FLastError = Text;
  LogLine(QLatin1String(LogErrorMark) + Text, 0);
}

int TDeviceSession::ErrorLineCount() const {
  int n = 0;
  for (const QString &line : FLog)
    if (line.startsWith(QLatin1String(LogErrorMark))) ++n;
  return n;
}

bool TDeviceSession::SaveRunLog(const QString &FileName) const {
  QSaveFile f(FileName);
  if (!f.open(QIODevice::WriteOnly)) return false;
  QByteArray text(Utf8Mark);
  for (const QString &line : FLog) text += line.toUtf8() + "\r\n";
  // QSaveFile writes to a temporary file and puts it in place only on commit, so a short write,
  // which skips commit, leaves the old log untouched.
  return f.write(text) == text.size() && f.commit();
}

// ---------------------------------------------------------------------------
// Devices

int TDeviceSession::ReadDeviceList(const QString &Header) {
  if (FBusy) return FManager->DeviceCount();
  ClearLog();
  if (!Header.isEmpty()) LogLine(Header, 0);
  LogLine(BvTr("Loading device list"), 2);
  FManager->Refresh();
  const int count = FManager->DeviceCount();
  LogLine(FormatCount(BvTr("No portable device found"), BvTr("1 portable device found"),
                      BvTr("%u portable devices found"), count, true),
          4);
  return count;
}

QStringList TDeviceSession::DeviceNames() const {
  QStringList names;
  for (const TDeviceData &d : FManager->DeviceList()) names += d.FriendlyName;
  return names;
}

TPortableDevice *TDeviceSession::SelectDevice(int Index) {
  if (FBusy) return nullptr;
  try {
    TPortableDevice *device = FManager->GetDevice(Index);
    if (device) LogLine(BvTr("Selected: ") + ShownDeviceName(device->DeviceName()), 2);
    return device;
  } catch (const EBvError &e) {
    LogError(e.Message());
    return nullptr;
  }
}

void TDeviceSession::ShowObjectCount(int Count, bool NewLine) {
  const QString text = QString(CountIndent, u' ') + SafeFormat(BvTr("%u objects found"), Count);
  if (NewLine)
    LogLine(text, 0);
  else
    ReplaceLastLine(text);
}

bool TDeviceSession::ScanDevice() {
  TPortableDevice *device = Device();
  if (!device || FBusy) return false;
  // Set before the first event can be processed below and put back on every way out, also when an
  // exception passes through to ReadTaskDevice.
  const QScopedValueRollback<bool> busy(FBusy, true);
  TPortableDeviceContent *content = device->Content();
  LogLine(BvTr("Reading the directory structure"), 2);
  // This opens the line that later counts overwrite. Logging anything else before the final count
  // would make ReplaceLastLine overwrite that line instead.
  ShowObjectCount(0, true);
  QElapsedTimer shown;
  shown.start();
  content->Refresh([this, &shown](int Index, const QString &) {
    if (Index % CountStep != 0) return;
    ShowObjectCount(Index, false);
    // The count line is seen to move; what the user does waits until the
    // tree is read. A device that lists fast is not held up by painting.
    if (!shown.hasExpired(RepaintMs)) return;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    shown.start();
  });
  // The callback shows only multiples of ten: with 47 objects the line could stop at 40, so the
  // true total is put there last.
  ShowObjectCount(content->ObjectCount(), false);
  LogLine(SafeFormat(BvTr("%u directories found"), content->FolderCount()), 4);
  const TErrorList &errors = content->ErrorObjects();
  if (!errors.IsEmpty()) {
    LogLine(QStringLiteral("* ") + BvTr("Errors occurred when reading the directory structure") + u':', 0);
    for (int i = 0; i < errors.Count(); ++i) {
      const TPortableDeviceObject *o = content->GetObjectByID(errors.ObjectId(i));
      LogLine(SafeFormat(BvTr("Object \"%s\" (%s): %s"), ShownDeviceName(errors.ObjectId(i)),
                         o ? ShownDeviceName(o->DisplayName()) : QString(),
                         SystemErrorMessage(DeviceErrorCode(HRESULT(errors.GetErrorCode(i))))),
              4);
    }
  }
  // The device object alone: nothing to back up (yet).
  return content->ObjectCount() > 1;
}

bool TDeviceSession::ReadTaskDevice(const QString &DeviceName) {
  if (FBusy) return false;
  try {
    TPortableDevice *device = FManager->GetDeviceByName(DeviceName);
    if (!device) return false;
    LogLine(BvTr("Selected: ") + ShownDeviceName(device->DeviceName()), 2);
    return ScanDevice();
  } catch (const EBvError &e) {
    LogError(e.Message());
    return false;
  }
}

bool TDeviceSession::OpenTaskDevice(const QString &DeviceName, const std::function<bool()> &AskRetry) {
  // The first try uses the device list as it stands; only a yes from AskRetry enumerates again. A
  // device whose tree shows nothing but itself counts as not ready too, so a phone still locked
  // leads to the question. Without AskRetry the first failure is final.
  while (!ReadTaskDevice(DeviceName)) {
    if (!AskRetry || !AskRetry()) {
      LogNotRun(SafeFormat(BvTr("Portable device \"%s\" is not connected"), DeviceName));
      return false;
    }
    // The list anew, without clearing what the log says so far.
    FManager->Refresh();
  }
  return true;
}

QVector<int> TDeviceSession::FolderIndices(const QStringList &Paths) {
  QVector<int> indices;
  FMissingFolders = 0;
  TPortableDevice *device = Device();
  if (!device) return indices;
  for (const QString &path : Paths) {
    const int index = device->Content()->GetObjectIndexByPath(path);
    if (index >= 0) {
      // Only found folders take a place, so positions here need not match those in Paths: if the
      // second of three is missing, the result has two indices.
      indices += index;
    } else {
      // A folder of the task that is not backed up is no success.
      ++FMissingFolders;
      LogError(SafeFormat(BvTr("Directory not found on the device: %s"), ShownDevicePath(path)));
    }
  }
  return indices;
}

// ---------------------------------------------------------------------------
// The unattended run

void TDeviceSession::LogNotRun(const QString &Reason) { LogError(Reason); }

TUnattendedResult TDeviceSession::RunTask(const QVector<int> &Folders, const QString &TaskName) {
  // A task whose folders are all gone has nothing to back up: a run would
  // end in a "finished" log without a file, which reads like success.
  if (Folders.isEmpty()) {
    LogNotRun(BvTr("None of the task's directories is on the device"));
    return urNotRun;
  }
  FRun->RunTask(Folders, TaskName);
  if (FRun->Cancelled()) return urCancelled;
  if (!Device()) return urNotRun;
  // FMissingFolders stems from the last FolderIndices call, so a task with one of three folders
  // gone ends as urErrors even when the other two were copied in full.
  return FRun->ErrorCount() > 0 || FRun->DeviceGone() || FMissingFolders > 0 ? urErrors : urDone;
}
