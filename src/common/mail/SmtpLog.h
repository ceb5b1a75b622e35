#pragma once
// The protocol log of an SMTP conversation, one line per event:
//   "Stat <time>: Connected."
//   "Sent <time>: EHLO Borvane<EOL>"
//   "Recv <time>: 250-mail.example.org<EOL>250 AUTH PLAIN LOGIN<EOL>"
//   "Error <time>: Error creating SSL session."
// CR LF inside the data shows as "<EOL>", a lone CR or LF as "<CR>" or "<LF>".
// The file is appended to and readable by its owner only: it holds addresses
// and server names. Credentials never reach it: the session hands their lines
// in masked.
#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>

class TSmtpLog {
 public:
  virtual ~TSmtpLog() = default;
  virtual void Status(const QString &Text) = 0;
  virtual void Sent(const QByteArray &Data) = 0;
  virtual void Received(const QByteArray &Data) = 0;
  virtual void Error(const QString &Text) = 0;
};

// Stands for the credentials in logged AUTH lines.
inline constexpr const char SmtpLogMask[] = "****";

class TSmtpLogFile : public TSmtpLog {
 public:
  explicit TSmtpLogFile(const QString &FileName) : FFileName(FileName) {}
  const QString &FileName() const { return FFileName; }

  void Status(const QString &Text) override;
  void Sent(const QByteArray &Data) override;
  void Received(const QByteArray &Data) override;
  void Error(const QString &Text) override;

  // The data as the log shows it: CR LF as "<EOL>", lone CR and LF marked,
  // other control bytes as "<#n>".
  static QString Escape(const QByteArray &Data);

 private:
  void WriteLine(const QString &Kind, const QString &Text);

  QString FFileName;
  // Set after the first failure to open the file: the conversation goes on
  // without a log rather than failing for it.
  bool FBroken = false;
};
