#include "DeviceBackupRun.h"

#include "Clock.h"
#include "DestPlaceholders.h"
#include "DeviceNames.h"
#include "GnuGetText.h"
#include "PathUtils.h"
#include "StringUtils.h"
#include "TextDecode.h"
#include "pocketsafe/devices/DeviceContent.h"
#include "pocketsafe/devices/DeviceTimes.h"
#include "pocketsafe/devices/PortableDeviceUtils.h"
#include "files/FileData.h"
#include "files/FileTimes.h"
#include "files/FileUtils.h"
#include "files/LongPaths.h"
#include "copy/WinCopyThread.h"

#include <QDir>
#include <QCoreApplication>
#include <QLocale>
#include <QSaveFile>
#include <QThread>

namespace {
constexpr int PollMs = 1;
constexpr int FinishRuleLength = 25;
// A target's name gets ".zip" or ".gz" appended.
constexpr int SuffixReserve = 4;

QString TimeText(const QDateTime &T) { return QLocale().toString(T, QLocale::ShortFormat); }
}  // namespace

TDeviceBackupRun::TDeviceBackupRun(TPortableDeviceManager &Manager, QObject *parent)
    : QObject(parent), FManager(Manager) {}

TDeviceBackupRun::~TDeviceBackupRun() = default;

void TDeviceBackupRun::SetOptions(const TDeviceRunOptions &Value) {
  if (!FRunning) FOptions = Value;
}

void TDeviceBackupRun::Log(const QString &Text, int Indent) {
  const QString line = QString(Indent, u' ') + Text;
  FLog += line;
  Q_EMIT LogLine(line);
}

void TDeviceBackupRun::SetPaused(bool Value) {
  FPaused = Value;
  if (FCurrentCopy) FCurrentCopy->SetPaused(Value);
}

void TDeviceBackupRun::Cancel() {
  if (!FRunning) return;
  FCancelled = true;
  if (FCurrentCopy) {
    FCurrentCopy->CancelThread();
    FCurrentCopy->SetPaused(false);
  }
}

bool TDeviceBackupRun::RequestClose() {
  if (!FRunning) return true;
  Cancel();
  return false;
}

bool TDeviceBackupRun::SaveRunLog(const QString &FileName) const {
  QSaveFile f(FileName);
  if (!f.open(QIODevice::WriteOnly)) return false;
  QByteArray text = TextBomBytes(CpUtf8);
  for (const QString &line : FLog) text += line.toUtf8() + "\r\n";
  return f.write(text) == text.size() && f.commit();
}

bool TDeviceBackupRun::RunSelectedFolders(const QVector<int> &Folders) {
  if (FRunning) return false;
  FLog.clear();
  Run(Folders);
  return true;
}

bool TDeviceBackupRun::RunTask(const QVector<int> &Folders, const QString &TaskFile) {
  if (FRunning) return false;
  FLog.clear();
  Log(QString(FinishRuleLength, u'='), 0);
  const QDateTime start = Clock::Now();
  Log(QStringLiteral("==> ") + BvTrRes("Start: ") + TimeText(start) + QStringLiteral(" - ") + BvTrRes("Backup task") +
          QStringLiteral(": ") + QFileInfo(TaskFile).fileName(),
      0);
  Run(Folders);
  const QDateTime end = Clock::Now();
  const qint64 secs = std::max<qint64>(0, start.secsTo(end));
  const QString span = QStringLiteral("%1:%2:%3")
                           .arg(secs / 3600, 2, 10, QLatin1Char('0'))
                           .arg((secs / 60) % 60, 2, 10, QLatin1Char('0'))
                           .arg(secs % 60, 2, 10, QLatin1Char('0'));
  Log(QStringLiteral("==> ") + BvTr("Backup finished") + QStringLiteral(": ") + TimeText(end) + QStringLiteral(" (") +
          span + u')',
      0);
  return true;
}

void TDeviceBackupRun::Run(const QVector<int> &Folders) {
  FRunning = true;
  FCancelled = false;
  TDeviceUse use(FManager);
  Q_EMIT Started();
  FDevice = FManager.SelectedDevice();
  FNoComp.Clear();
  FNoComp.SetCommaText(FOptions.NoCompTypes);
  FToday = DateTimeOfDate(Clock::Today());

  QString deviceName;
  bool ready = FDevice != nullptr && !Folders.isEmpty();
  if (!ready) Log(BvTr("No directory selected"), 0);
  if (ready) {
    try {
      deviceName = FDevice->DeviceName();
    } catch (const EBvError &e) {
      Log(QLatin1String(LogErrorMark) + e.Message(), 0);
      ready = false;
    }
  }
  const QString destRoot = ready ? ExpandDatePlaceholders(FOptions.DestDir, deviceName).trimmed() : QString();
  if (ready && destRoot.isEmpty()) {
    Log(QLatin1String(LogErrorMark) + BvTr("No destination directory"), 0);
    ready = false;
  }
  for (int i = 0; ready && i < Folders.size() && !FCancelled; ++i) {
    const TPortableDeviceObject *obj = FDevice->Content()->GetObject(Folders[i]);
    if (!obj) continue;
    FFileCount = 0;
    // Every part of the device path becomes one safe folder name.
    const QString dest = SafeDevicePath(ExpandPath(destRoot), obj->Path());
    Log(BvTr("Destination directory") + QStringLiteral(": ") + dest, 2);
    BackupObjectTree(obj->Index(), dest, QString());
    Log(FormatCount(BvTr("No files copied"), BvTr("1 file copied"), BvTr("%u files copied"), FFileCount, true), 2);
  }
  if (FCancelled) Log(QLatin1String(LogErrorMark) + BvTrRes("Terminated by user"), 0);
  FDevice = nullptr;
  FRunning = false;
  Q_EMIT Finished(FCancelled);
}

void TDeviceBackupRun::BackupObjectTree(int Index, const QString &DestDir, const QString &SubPath) {
  const QString target = JoinPath(DestDir, SubPath);
  if (!QDir().mkpath(target))
    Log(QLatin1String(LogErrorMark) + BvTrRes("Could not create directory") + QStringLiteral(": ") + target, 0);
  const TPortableDeviceObject *obj = FDevice->Content()->GetObject(Index);
  if (!obj) return;
  for (int c = 0; c < obj->ChildCount() && !FCancelled; ++c) {
    const TPortableDeviceObject *child = obj->GetChild(c);
    if (child && child->ObjectType() == otFolder)
      BackupObjectTree(child->Index(), DestDir, JoinPath(SubPath, SafeDeviceName(child->DisplayName())));
  }
  if (FCancelled) return;
  Log(BvTrRes("Subdirectory") + QStringLiteral(": ") + obj->Path(), 2);
  Q_EMIT CurrentFolder(obj->Path());
  for (int c = 0; c < obj->ChildCount() && !FCancelled; ++c) {
    const TPortableDeviceObject *child = obj->GetChild(c);
    if (child && child->ObjectType() == otFile) BackupFile(*child, target);
    WaitWhilePaused();
  }
}

void TDeviceBackupRun::BackupFile(const TPortableDeviceObject &File, const QString &TargetDir) {
  const QString name = File.DisplayName();
  const QString ext = ExtractExt(name);
  TDateTime local = 0;
  File.ReadLastWriteTime(local);
  TFileTime utc;
  // A time the local clock never shows (the hour skipped in spring) has no
  // instant: that file is left out, the run goes on.
  if (!DeviceTimeToUtc(local, utc)) {
    Log(QLatin1String(LogErrorMark) + SafeFormat(BvTr("Invalid time stamp, file skipped: %s"), name), 0);
    return;
  }
  if (!FOptions.Filter.MatchesFilter(name) || !CheckTimeSlot(FOptions.TimePeriod, local, FToday)) return;

  const bool compress = FOptions.Compress && !(!ext.isEmpty() && FNoComp.Contains(ext));
  const bool zip = FOptions.Compress && FOptions.ZipCompress;
  TCopyOptions options = CopyOptions({coOverwrite, coTimeStamp});
  QString target = JoinPath(TargetDir, SafeDeviceName(name, SuffixReserve));
  if (zip) {
    options |= CopyOptions({coZipCompress});
    target += QStringLiteral(".zip");
  } else if (compress) {
    target += QStringLiteral(".gz");
  }
  if (compress) options |= CopyOptions({coCompress});

  const bool exists = XlFileExists(target, true);
  bool copy;
  switch (FOptions.Overwrite) {
    case owOlder: {
      TFileTime have;
      copy = !exists || !GetFileLastWriteTime(target, have) || have < utc;
      break;
    }
    case owAll: copy = true; break;
    default: copy = !exists; break;
  }
  if (!copy) {
    Log(QStringLiteral("- ") + BvTr("Skipped") + QStringLiteral(": ") + name, 4);
    return;
  }
  Log(QStringLiteral("+ ") + (exists ? BvTr("Updated") : BvTr("Copied")) + QStringLiteral(": ") + name, 4);

  TFileData data;
  const HRESULT r = File.GetFileData(data, true);
  if (r < 0) {
    Log(QLatin1String(LogErrorMark) + SafeFormat(BvTr("Could not open \"%s\" on the device: %s"), name,
                                              SystemErrorMessage(DeviceErrorCode(r))),
        0);
    return;
  }
  QString error;
  const int result = CopyOneFile(data, target, options, error);
  if (result != 0) {
    Log(QLatin1String(LogErrorMark) + error, 0);
  } else {
    ++FFileCount;
    // Only a copy that is in place is marked; a failed one never is.
    if (FOptions.ArchiveBit) FileSetAttr(target, FILE_ATTRIBUTE_ARCHIVE, false);
  }
  Q_EMIT FileCountChanged(FormatCount(BvTr("No files"), BvTr("1 file"), BvTr("%u files"), FFileCount, true));
}

int TDeviceBackupRun::CopyOneFile(const TFileData &Source, const QString &Target, TCopyOptions Options,
                                  QString &ErrorText) {
  // Each copy is flushed by its thread before it takes the target's name.
  TWinCopyThread thread(Source, Target, nullptr, Options, true, tpNormal);
  const qint64 total = Source.FileSize;
  thread.SetOnProgress([this, total](TFileAction, qint64 Count, bool) {
    if (Count >= 0) Q_EMIT Progress(Count, total);
  });
  FCurrentCopy = &thread;
  if (FPaused) thread.SetPaused(true);
  thread.Start();
  if (OnCopyStarted) OnCopyStarted();
  if (FCancelled) {
    thread.CancelThread();
    thread.SetPaused(false);
  }
  WaitForWorker(thread, PollMs, true);
  FCurrentCopy = nullptr;
  const int code = thread.ErrorCode();
  if (code != 0) {
    ErrorText = thread.SysErrorMsg().isEmpty() ? CopyResultText(code, Source.FileName)
                                               : CopyResultText(code, Source.FileName, thread.SysErrorMsg());
  }
  return code;
}

void TDeviceBackupRun::WaitWhilePaused() {
  while (FPaused && !FCancelled) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, PollMs * 50);
    QThread::msleep(PollMs);
  }
}
