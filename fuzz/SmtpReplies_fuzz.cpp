// What an SMTP server answers, however broken or hostile: the session ends
// with a clear error or the mail sent, never a crash or a hang, and the
// protocol log never shows the password.
#include "FuzzSupport.h"

#include "mail/SmtpSession.h"

namespace {

const QString User = QStringLiteral("fuzz-user");
const QString Password = QStringLiteral("Fuzz-Pässwörd");

class TMemoryLog : public TSmtpLog {
 public:
  void Status(const QString &Text) override { Text_ += Text; }
  void Sent(const QByteArray &Data) override { Text_ += QString::fromUtf8(Data); }
  void Received(const QByteArray &Data) override { Text_ += QString::fromUtf8(Data); }
  void Error(const QString &Text) override { Text_ += Text; }
  QString Text_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  bvfuzz::TInput in(Data, Size);
  const quint8 mode = in.Byte();
  TSmtpScriptTransport transport(in.Rest());
  TMemoryLog log;
  TSmtpSession session(transport, &log);
  session.OnFailedRecipient = [mode](const QByteArray &, const TSmtpReply &) { return (mode & 8) != 0; };

  TSmtpConnection conn;
  conn.Host = QStringLiteral("mail.example.org");
  conn.HeloName = QStringLiteral("Borvane");
  conn.Secure = TSecTransfer(mode & 3);
  if (mode & 4) {
    conn.UserId = User;
    conn.Password = Password;
  }
  TSmtpEnvelope env;
  env.From = "backup@example.org";
  env.Recipients = {"a@example.org", "b@example.org"};
  env.Message = "Subject: x\r\n\r\n.\r\nbody\r\n";
  try {
    session.Send(conn, env);
  } catch (const ESmtpError &) {
    // A clear error is the expected end of most inputs.
  }
  if (transport.IsOpen()) bvfuzz::Fail("the connection was left open");
  const QByteArray password = Password.toUtf8();
  for (const QByteArray &secret : {password, password.toBase64(),
                                   (QByteArray(1, '\0') + User.toUtf8() + '\0' + password).toBase64()})
    if (log.Text_.contains(QString::fromUtf8(secret))) bvfuzz::Fail("the log shows the password");
  return 0;
}
