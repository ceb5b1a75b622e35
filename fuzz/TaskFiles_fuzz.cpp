// Mailkeep's backup-task file, as the backup program, an editor or a damaged
// disk may leave it: reading it gives its settings or a clear error. A file
// that was not read is never rewritten, and a stored password that no longer
// decodes is written back as it was; the mail settings read back as they were
// written; the log file it names is only a name.
#include "FuzzSupport.h"

#include "Exceptions.h"
#include "mailkeep/TaskFiles.h"

#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  bvfuzz::TInput in(Data, Size);
  const quint8 mode = in.Byte();
  const QByteArray bytes = in.Rest();
  bvfuzz::ResetScratch();
  const QString file = bvfuzz::WriteScratchFile(QStringLiteral("tb-fuzz.buj"), bytes);

  TMailTaskSettings s;
  s.MailDir = bvfuzz::ScratchDir() + QStringLiteral("/profile");
  s.Version = QStringLiteral("6.0.0.1");
  // The name the log button looks for comes from the same file.
  (void)BackupTaskLogName(file, s);
  bool read = false;
  try {
    read = ReadBackupTask(file, s, QStringLiteral("Drv?"));
  } catch (const ETaskFileError &) {
    // Not read: a rewrite either refuses (damaged) or, for a lost password
    // of encrypted backups, is the window's business after a new password.
    if (mode & 1) return 0;
    try {
      WriteBackupTask(file, s, false);
    } catch (const ETaskFileError &) {
      if (bvfuzz::ReadScratchFile(QStringLiteral("tb-fuzz.buj")) != bytes) bvfuzz::Fail("a refused task was changed");
    }
    return 0;
  }
  if (!read && !bytes.isEmpty() && bytes.size() > 16) bvfuzz::Fail("a task with contents was taken for none");

  const QString damaged = s.DamagedPassword;
  try {
    WriteBackupTask(file, s, (mode & 2) != 0);
  } catch (const ETaskFileError &) {
    bvfuzz::Fail("a task that was read could not be written");
  }
  TMailTaskSettings again;
  try {
    if (!ReadBackupTask(file, again, QStringLiteral("Drv?"))) bvfuzz::Fail("the written task is gone");
  } catch (const ETaskFileError &) {
    bvfuzz::Fail("the written task cannot be read");
  }
  if (again.DamagedPassword != damaged) bvfuzz::Fail("a damaged password was not kept as it was");
  if (again.CryptPwd != s.CryptPwd) bvfuzz::Fail("the password changed on the way");
  const BuMailDlg::TMailData &m = s.MailData, &n = again.MailData;
  if (n.SMTP != m.SMTP || n.Port != m.Port || n.Username != m.Username || n.Password != m.Password ||
      n.Sender != m.Sender || n.ReplyTo != m.ReplyTo || n.Recipients != m.Recipients || n.Subject != m.Subject ||
      n.Attachments != m.Attachments || n.CryptKey != m.CryptKey || n.SecureMode != m.SecureMode ||
      n.LogMode != m.LogMode || n.ZipMode != m.ZipMode || n.CertFingerprint != m.CertFingerprint)
    bvfuzz::Fail("the mail settings changed on the way");
  return 0;
}
