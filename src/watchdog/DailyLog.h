#pragma once
// BvWatchdog's log file of the day: "BvWatchdog yyyy-mm-dd.log" in the log
// folder, UTF-8 text that starts with its byte-order mark, opened for
// appending while a backup run writes to it. Each line is written at once,
// so what a run logged is there even when the program is ended abruptly.
#include <QDate>
#include <QFile>
#include <QString>

class TDailyLog {
 public:
  // "<LogDir>/BvWatchdog yyyy-mm-dd.log".
  static QString FileNameOf(const QString &LogDir, const QDate &Day);

  // Opens the log file of today (the suite's clock) in LogDir for appending;
  // a missing file is first created with its byte-order mark. False when it
  // cannot be created or opened (the run goes on without it). An open file
  // stays open.
  bool Open(const QString &LogDir);
  bool IsOpen() const { return FFile.isOpen(); }
  // The open file's name, else empty.
  QString FileName() const { return IsOpen() ? FFile.fileName() : QString(); }
  // Text and a line end; nothing while closed. Write errors are ignored.
  void WriteLine(const QString &Text);
  void Close();

 private:
  QFile FFile;
};
