#pragma once
// One monitored folder and its destination for the tests of the backup
// thread: runs a backup of some of its files and tells what the destination
// folder that mirrors it holds.
#include "watchdog/BackupThread.h"
#include "watchdog/OwnerRecord.h"

#include "TestEnv.h"

#include <QDir>
#include <QHash>
#include <QString>
#include <QStringList>

struct TBackupRunner {
  QString Source, Dest;  // the monitored folder, the task's destination
  int Compress = 0;
  int Retain = 0;

  TBackupRunner(int ACompress, int ARetain, const QString &ADest = bvtest::newTempDir("dest"))
      : Source(bvtest::newTempDir("src")), Dest(ADest), Compress(ACompress), Retain(ARetain) {}

  // One backup run of Files; the log lines, and the files to copy again.
  QStringList Run(const QStringList &Files, QStringList *RetryList = nullptr) const {
    QStringList log;
    TMatchList list;
    list.AddStrings(Files);
    TBackupThread thread(1, "docs.buj", Dest, Source, "", "jpg,zip,gz,7z", list, Compress, Retain,
                         [&log](const QString &s) { log << s; });
    thread.Start();
    WaitForWorker(thread, 1, true);
    if (RetryList) *RetryList = thread.RetryList();
    return log;
  }
  // The folder that mirrors the source folder (or its subfolder Below).
  QString Folder(const QString &Below = QString()) const {
    return Below.isEmpty() ? Dest + Source : Dest + Source + "/" + Below;
  }
  QString Stored(const QString &Name) const { return Folder() + "/" + Name; }
  void Put(const QString &Name, const QByteArray &Data) const { bvtest::writeFile(Source + "/" + Name, Data); }
  // What a stored file holds: the bytes of a plain copy, the file in a gzip
  // file or zip archive, as gzip and unzip read them.
  QByteArray Holds(const QString &Name) const {
    const QString path = Stored(Name);
    if (path.endsWith(".gz")) return bvtest::run("gzip", {"-dc"}, bvtest::readFile(path)).out;
    if (path.endsWith(".zip")) return bvtest::run("unzip", {"-p", path}).out;
    return bvtest::readFile(path);
  }
  // The names in the mirrored folder, hidden ones and the record included.
  QStringList Names() const {
    return QDir(Folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                                    QDir::Name);
  }
};
