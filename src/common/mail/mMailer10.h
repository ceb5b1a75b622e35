#pragma once
// TmMailer: the suite's SMTP sender. It holds one message (addresses,
// subject, plain and HTML lines, extra headers, attachments), builds it as a
// MIME message and sends it on the calling thread: Send returns when the
// server has taken the mail or the conversation failed, and the caller's
// event loop keeps running meanwhile (windows stay responsive, nothing sleeps).
// Errors never escape Send: they are collected in ErrorList.
//
// Typical use, for a test mail or an error report:
//   mailer.SetContentType(ctUtf8);                 // once
//   mailer.ClearBody(); mailer.AddToBody(...);
//   mailer.SetRecipients("a@example.org, Bob <b@example.org>");
//   mailer.SetHost(...); SetPort; SetUserId; SetPassword; SetSecureTransfer;
//   mailer.SetHeloName("Borvane"); mailer.SetLogname(log); mailer.SetWriteLogFile(true);
//   mailer.SetFrom("Name", "addr@example.org");
//   mailer.Attachments().clear(); mailer.ClearExtraHeaders();
//   mailer.AddExtraHeader("Reply-To", ...);
//   bool ok = mailer.Send();
//   mailer.SetWriteLogFile(false);
#include "mail/MailMessage.h"
#include "mail/MailTypes.h"
#include "mail/SmtpSocket.h"

#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QStringList>

class TmMailer : public QObject {
  Q_OBJECT
 public:
  // Default connect and read time-outs (the read time-out counts for each
  // whole reply), and the longest a whole conversation may take.
  static constexpr int DefaultTimeoutMs = 30000;
  static constexpr int DefaultSessionTimeoutMs = 5 * 60 * 1000;
  // Name sent in EHLO until the caller sets one.
  static inline const QString DefaultHeloName = QStringLiteral("Test");

  explicit TmMailer(QObject *Parent = nullptr);
  ~TmMailer() override;

  static QString About();

  // The message.
  QStringList &Body() { return FMsg.Body; }
  QStringList &HTMLBody() { return FMsg.HtmlBody; }
  void ClearBody() { FMsg.Body.clear(); }
  // One line; an empty text gives an empty line.
  void AddToBody(const QString &AText) { FMsg.Body << AText; }
  // Entries: a file's full path, optionally "|" and a MIME type or a bare
  // subtype of "application/".
  QStringList &Attachments() { return FMsg.Attachments; }
  const TMailAddress &From() const { return FMsg.From; }
  void SetFrom(const QString &Name, const QString &Address) { FMsg.From = {Name, Address}; }
  TMailAddressList &Recipients() { return FMsg.To; }
  const TMailAddressList &Recipients() const { return FMsg.To; }
  TMailAddressList &CCList() { return FMsg.Cc; }
  TMailAddressList &BCCList() { return FMsg.Bcc; }
  // Comma lists ("a@x.org, Name <b@y.org>").
  void SetRecipients(const QString &CommaList) { FMsg.To = ParseAddressList(CommaList); }
  void SetCCList(const QString &CommaList) { FMsg.Cc = ParseAddressList(CommaList); }
  void SetBCCList(const QString &CommaList) { FMsg.Bcc = ParseAddressList(CommaList); }
  const QString &Subject() const { return FMsg.Subject; }
  void SetSubject(const QString &Subject) { FMsg.Subject = Subject; }
  TContentType ContentType() const { return FMsg.ContentType; }
  void SetContentType(TContentType Type) { FMsg.ContentType = Type; }
  TMailPriority Priority() const { return FMsg.Priority; }
  void SetPriority(TMailPriority Priority) { FMsg.Priority = Priority; }
  void ClearExtraHeaders() { FMsg.ExtraHeaders.clear(); }
  // Sets the header named Id (without regard to case) to Contents, replacing
  // an earlier value of that name. An empty Reply-To or Sender is not written.
  void AddExtraHeader(const QString &Id, const QString &Contents);
  const QList<QPair<QString, QString>> &ExtraHeaders() const { return FMsg.ExtraHeaders; }

  // The server.
  const QString &Host() const { return FHost; }
  void SetHost(const QString &Host) { FHost = Host.trimmed(); }
  int Port() const { return FPort; }
  void SetPort(int Port) { FPort = Port; }
  const QString &UserId() const { return FUserId; }
  void SetUserId(const QString &UserId) { FUserId = UserId; }
  const QString &Password() const { return FPassword; }
  void SetPassword(const QString &Password) { FPassword = Password; }
  const QString &HeloName() const { return FMsg.HeloName; }
  void SetHeloName(const QString &Name) { FMsg.HeloName = Name; }
  TSecTransfer SecureTransfer() const { return FSecure; }
  // stExplicit: STARTTLS when offered; stRequired: STARTTLS or no mail;
  // stImplicit: TLS from the start; anything else: no TLS.
  void SetSecureTransfer(TSecTransfer Mode);
  // True: a refused recipient is recorded and the mail still goes to the others.
  bool ContinueOnFailedRecipient() const { return FContinueOnFailedRecipient; }
  void SetContinueOnFailedRecipient(bool Continue) { FContinueOnFailedRecipient = Continue; }
  int ConnectTimeout() const { return FSocketSettings.ConnectTimeout; }
  void SetConnectTimeout(int Ms) { FSocketSettings.ConnectTimeout = Ms; }
  int ReadTimeout() const { return FSocketSettings.ReadTimeout; }
  void SetReadTimeout(int Ms) { FSocketSettings.ReadTimeout = Ms; }
  int SessionTimeout() const { return FSocketSettings.SessionTimeout; }
  void SetSessionTimeout(int Ms) { FSocketSettings.SessionTimeout = Ms; }

  // TLS trust. The system's trust store always counts; a root certificate
  // file (PEM) adds to it. False when the file holds no certificate.
  bool AddRootCertificates(const QString &PemFile);
  // The SHA-256 fingerprint of a server certificate the user accepted
  // explicitly (for a server whose certificate the trust store cannot vouch
  // for): that certificate is taken despite its errors; empty: none.
  const QString &AcceptedFingerprint() const { return FSocketSettings.AcceptedFingerprint; }
  void SetAcceptedFingerprint(const QString &Fingerprint) { FSocketSettings.AcceptedFingerprint = Fingerprint; }
  // After a Send that failed on the server's certificate: that certificate.
  const TServerCertificate &RefusedCertificate() const { return FRefusedCertificate; }
  // TLS can be used at all (the TLS library is there).
  static bool TLSAvail();

  // The protocol log.
  const QString &Logname() const { return FLogName; }
  void SetLogname(const QString &FileName) { FLogName = FileName; }
  bool WriteLogFile() const { return FWriteLog; }
  void SetWriteLogFile(bool Write) { FWriteLog = Write; }

  // Errors of the last Send.
  const TSendErrors &ErrorList() const { return FErrorList; }
  // Sends the message; true when ErrorList stayed empty. A call while a mail
  // is being sent (from a handler the wait let run) is refused: it returns
  // false at once and leaves the running mail and its ErrorList alone.
  bool Send();
  bool IsSending() const { return FSending; }
  // Ends the mail being sent (from a handler that runs while Send waits):
  // Send then returns false with "Canceled by user". Nothing while idle.
  void Cancel();
  // The last Send was ended by Cancel.
  bool Cancelled() const { return FCancelled; }
  // Writes the message as it would be sent (through a temporary file, then
  // renamed); false on any error.
  bool SaveToFile(const QString &AFilename);

 Q_SIGNALS:
  void Connected();
  void Disconnected();
  // The transfer of the message: its size, progress, end.
  void BeginSend(qint64 Total);
  void Sending(qint64 Done);
  void EndSend();

 private:
  void AddError(TSendErrorType Type, const QString &Msg) { FErrorList << TSendError{Type, Msg}; }
  void RunSession(const QByteArray &Message);

  TMailMessage FMsg;
  QString FHost;
  int FPort = SmtpDefaultPort;
  QString FUserId;
  QString FPassword;
  TSecTransfer FSecure = stNone;
  bool FContinueOnFailedRecipient = false;
  TSmtpSocketSettings FSocketSettings;
  TServerCertificate FRefusedCertificate;
  QString FLogName;
  bool FWriteLog = false;
  TSendErrors FErrorList;
  bool FSending = false;
  bool FCancelled = false;
  // The connection of the running Send, for Cancel.
  TSmtpSocket *FSocket = nullptr;
};
