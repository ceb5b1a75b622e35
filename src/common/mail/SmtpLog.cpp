/*
 * Appends each SMTP event with its kind and time to a file, which is opened and closed for every
 * event. Sent and Received pass their raw bytes through Escape; Status and Error write their text
 * unchanged. The first failed open switches the log off for the rest of the object's life.
 */
#include "mail/SmtpLog.h"

#include "crypto/Crypt.h"

namespace {
const QString TimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz");
}

QString TSmtpLogFile::Escape(const QByteArray &Data) {
  QString out;
  for (int i = 0; i < Data.size(); ++i) {
    const char c = Data.at(i);
    if (c == '\r' && i + 1 < Data.size() && Data.at(i + 1) == '\n') {
      out += QLatin1String("<EOL>");
      ++i;
    } else if (c == '\r') {
      out += QLatin1String("<CR>");
    } else if (c == '\n') {
      out += QLatin1String("<LF>");
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      out += QStringLiteral("<#%1>").arg(static_cast<unsigned char>(c));
    } else {
      // A run is decoded in one go, so that multi-byte UTF-8 characters stay whole; end - 1 allows
      // for the loop's own step.
      int end = i;
      while (end < Data.size() && static_cast<unsigned char>(Data.at(end)) >= 0x20 && Data.at(end) != 0x7F) ++end;
      out += QString::fromUtf8(Data.mid(i, end - i));
      i = end - 1;
    }
  }
  return out;
}

void TSmtpLogFile::WriteLine(const QString &Kind, const QString &Text) {
  if (FBroken || FFileName.isEmpty()) return;
  // Comes before the open, which by itself would create a missing file with default permissions.
  MakeOwnerOnlyFile(FFileName);
  QFile f(FFileName);
  if (!f.open(QIODevice::Append)) {
    FBroken = true;
    return;
  }
  const QString line = Kind + QLatin1Char(' ') + QDateTime::currentDateTime().toString(TimeFormat) +
                       QLatin1String(": ") + Text + QLatin1Char('\n');
  f.write(line.toUtf8());
}

void TSmtpLogFile::Status(const QString &Text) { WriteLine(QStringLiteral("Stat"), Text); }
void TSmtpLogFile::Sent(const QByteArray &Data) { WriteLine(QStringLiteral("Sent"), Escape(Data)); }
void TSmtpLogFile::Received(const QByteArray &Data) { WriteLine(QStringLiteral("Recv"), Escape(Data)); }
void TSmtpLogFile::Error(const QString &Text) { WriteLine(QStringLiteral("Error"), Text); }
