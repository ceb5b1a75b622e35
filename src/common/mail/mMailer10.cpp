/*
 * Sends the held message over one SMTP connection and turns what goes wrong into entries of
 * FErrorList. Send clears the results of the previous run, checks TLS and host, builds the MIME
 * bytes and passes them to RunSession, which creates the log, socket and session for this one
 * mail. Failures come back to Send as exceptions, while refused recipients arrive through a
 * callback. FSending bars a nested Send, and FSocket is set only while RunSession has its socket,
 * so that Cancel can reach it.
 */
#include "mail/mMailer10.h"

#include "GnuGetText.h"
#include "suite/TaskLogs.h"
#include "mail/SmtpSession.h"

#include <QFile>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSslSocket>

namespace {

const QString DefaultLogFile = QStringLiteral("SmtpLog.txt");

QString UnknownErrorText() {
  return BvTr("Unknown or other error: Can not determine owner, other error, or the error can not be revealed.");
}

// The reply text of a refused recipient without its line breaks.
QString RecipientErrorText(const QByteArray &Address, const TSmtpReply &Reply) {
  if (!Address.isEmpty()) return QString::fromUtf8(Address);
  return Reply.Text();
}

}  // namespace

TmMailer::TmMailer(QObject *Parent) : QObject(Parent) {
  FMsg.HeloName = DefaultHeloName;
  FSocketSettings.ConnectTimeout = DefaultTimeoutMs;
  FSocketSettings.ReadTimeout = DefaultTimeoutMs;
  FSocketSettings.SessionTimeout = DefaultSessionTimeoutMs;
  FLogName = GetLogDir() + DefaultLogFile;
}

TmMailer::~TmMailer() = default;

QString TmMailer::About() { return QStringLiteral("Borvane SMTP mailer " BV_VERSION); }

void TmMailer::AddExtraHeader(const QString &Id, const QString &Contents) {
  // A match keeps its place and its first spelling: adding "reply-to" after "Reply-To" changes
  // only the contents.
  for (auto &h : FMsg.ExtraHeaders)
    if (h.first.compare(Id, Qt::CaseInsensitive) == 0) {
      h.second = Contents;
      return;
    }
  FMsg.ExtraHeaders.append({Id, Contents});
}

void TmMailer::SetSecureTransfer(TSecTransfer Mode) {
  FSecure = Mode >= stNone && Mode <= stImplicit ? Mode : stNone;
}

bool TmMailer::AddRootCertificates(const QString &PemFile) {
  const QList<QSslCertificate> certs = QSslCertificate::fromPath(PemFile, QSsl::Pem);
  FSocketSettings.ExtraRoots += certs;
  return !certs.isEmpty();
}

void TmMailer::Cancel() {
  if (FSocket) FSocket->Cancel();
}

bool TmMailer::TLSAvail() { return QSslSocket::supportsSsl(); }

bool TmMailer::SaveToFile(const QString &AFilename) {
  try {
    const QByteArray data = BuildMimeMessage(FMsg, QDateTime::currentDateTime());
    QSaveFile f(AFilename);
    if (!f.open(QIODevice::WriteOnly)) return false;
    // A failed write shows up in commit: QSaveFile remembers it, returns false there and leaves an
    // existing file as it was.
    f.write(data);
    return f.commit();
  } catch (const EBvError &) {
    return false;
  }
}

void TmMailer::RunSession(const QByteArray &Message) {
  // Declared before the socket and the session, so it is destroyed after both, which are given its
  // address.
  TSmtpLogFile logFile(FLogName);
  TSmtpLog *log = FWriteLog ? &logFile : nullptr;

  TSmtpEnvelope envelope;
  envelope.From = WireAddress(FMsg.From.Address);
  envelope.Recipients = EnvelopeRecipients(FMsg);
  envelope.Message = Message;

  TSmtpConnection conn;
  conn.Host = FHost;
  conn.Port = quint16(FPort);
  conn.HeloName = FMsg.HeloName;
  conn.Secure = FSecure;
  conn.UserId = FUserId;
  conn.Password = FPassword;

  TSmtpSocket socket(FSocketSettings, log);
  FSocket = &socket;
  // Runs on a throw too, and before the socket is destroyed, so Cancel never finds a dangling
  // pointer.
  const auto forget = qScopeGuard([this] { FSocket = nullptr; });
  connect(&socket, &TSmtpSocket::Connected, this, &TmMailer::Connected);
  connect(&socket, &TSmtpSocket::Disconnected, this, &TmMailer::Disconnected);
  TSmtpSession session(socket, log);
  session.OnFailedRecipient = [this](const QByteArray &Address, const TSmtpReply &Reply) {
    AddError(seFailedRecipient, RecipientErrorText(Address, Reply));
    return FContinueOnFailedRecipient;
  };
  bool begun = false;
  session.OnProgress = [this, &begun](qint64 Done, qint64 Total) {
    // BeginSend waits for the first progress call, so a conversation that fails before it emits
    // neither BeginSend nor EndSend.
    if (!begun) Q_EMIT BeginSend(Total);
    begun = true;
    Q_EMIT Sending(Done);
  };
  try {
    session.Send(conn, envelope);
  } catch (const ESmtpError &e) {
    FCancelled = dynamic_cast<const ESmtpCancelled *>(&e) != nullptr;
    // Copied here because the socket is destroyed as the exception leaves this method.
    FRefusedCertificate = socket.RefusedCertificate();
    if (log) log->Error(e.Message());
    if (begun) Q_EMIT EndSend();
    throw;
  }
  if (begun) Q_EMIT EndSend();
}

bool TmMailer::Send() {
  if (FSending) return false;
  FSending = true;
  const auto done = qScopeGuard([this] { FSending = false; });
  FErrorList.clear();
  FCancelled = false;
  FRefusedCertificate = TServerCertificate();

  if (FSecure != stNone && !TLSAvail()) {
    AddError(seNoSecure, BvTr("Error creating SSL session."));
    if (FWriteLog) TSmtpLogFile(FLogName).Error(BvTr("Error creating SSL session."));
    return false;
  }
  if (FHost.isEmpty()) {
    AddError(seSmtp, BvTr("No SMTP server given."));
    return false;
  }
  try {
    RunSession(BuildMimeMessage(FMsg, QDateTime::currentDateTime()));
  } catch (const ESmtpError &e) {
    // ESmtpError derives from EBvError, so its handler must come first; otherwise these failures
    // would be filed as seUnknown.
    AddError(seSmtp, e.Message());
  } catch (const EBvError &e) {
    AddError(seUnknown, e.Message());
  } catch (const std::exception &) {
    AddError(seUnknown, UnknownErrorText());
  }
  // A refused recipient that was skipped also counts: the result is false even if the session
  // finished for the others.
  return FErrorList.isEmpty();
}
