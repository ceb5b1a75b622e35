// What an SMTP server answers, however broken or hostile: the session ends
// with a clear error or the mail sent, never a crash or a hang, the protocol
// log never shows the password, and a connection without TLS carries it only
// where the user chose clear text. With mode bit 16 the EHLO name comes from
// the input too (up to a line feed), so odd names meet the greeting.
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
  const QString helo = (mode & 16) ? QString::fromUtf8(in.Until('\n')) : QStringLiteral("Borvane");
  TSmtpScriptTransport transport(in.Rest());
  TMemoryLog log;
  TSmtpSession session(transport, &log);
  session.OnFailedRecipient = [mode](const QByteArray &, const TSmtpReply &) { return (mode & 8) != 0; };

  TSmtpConnection conn;
  conn.Host = QStringLiteral("mail.example.org");
  conn.HeloName = helo;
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
  const QList<QByteArray> secrets{password, password.toBase64(),
                                  (QByteArray(1, '\0') + User.toUtf8() + '\0' + password).toBase64()};
  for (const QByteArray &secret : secrets)
    if (log.Text_.contains(QString::fromUtf8(secret))) bvfuzz::Fail("the log shows the password");
  // Without TLS only "None" lets the password go in a form a reader can take back.
  if (conn.Secure != stNone && transport.TlsStarts() == 0)
    for (const QByteArray &secret : secrets)
      if (transport.Written().contains(secret)) bvfuzz::Fail("the password went out in clear text");
  // The greeting's name is one word of printable ASCII.
  const QByteArray &written = transport.Written();
  if (written.startsWith("EHLO ")) {
    const QByteArray name = written.mid(5, written.indexOf("\r\n") - 5);
    for (const char c : name)
      if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F)
        bvfuzz::Fail("the EHLO name is not one word of printable ASCII");
  }
  return 0;
}
