/*
 * Turns an entry name into the bytes and markers that go into zip headers, and builds the
 * encrypted form of a name. Entry names switch to UTF-8 when code page 437 cannot hold them, while
 * stream names stay in code page 437 and lose what it lacks. EncryptNameRecord has
 * EncryptedNameRecord add length and filler before anything is encrypted.
 */
#include "archive/ZipNames.h"

#include "FileNameCodec.h"
#include "archive/ArchiveHelpers.h"
#include "archive/ZipFormat.h"
#include "crypto/AesLib.h"

#include <QBuffer>
#include <QRandomGenerator>

namespace {
QByteArray UnicodePathData(const QByteArray &stored, const QString &name) {
  for (char c : stored)
    if (quint8(c) >= 0x80) {
      QByteArray b;
      // The CRC covers the stored bytes, not the UTF-8 text, so that a reader can tell whether
      // this copy still belongs to the stored name.
      TLeWriter(b).U8(1).U32(UpdateCrc32(0, stored.constData(), stored.size())).Bytes(name.toUtf8());
      return b;
    }
  return {};
}
}  // namespace

TZipName EncodeZipEntryName(const QString &Name) {
  TZipName n;
  if (IsOemCompatible(Name)) {
    n.Stored = ConvertToOem(Name.toLatin1());
    n.UnicodePath = UnicodePathData(n.Stored, Name);
  } else {
    // A name that is not valid UTF-8 keeps its bytes, unmarked, as Unix zip
    // tools store them (FileNameCodec.h).
    n.Stored = EncodeFileName(Name);
    n.Utf8 = !HasUndecodableBytes(Name);
  }
  return n;
}

TZipName EncodeZipStreamName(const QString &Name) {
  QByteArray latin1;
  latin1.reserve(Name.size());
  for (QChar c : Name) latin1.append(c.unicode() < 0x100 ? char(c.unicode()) : '?');
  TZipName n;
  n.Stored = ConvertToOem(latin1);
  n.UnicodePath = UnicodePathData(n.Stored, Name);
  return n;
}

QByteArray EncryptedEntryPlaceholder(int Number) {
  // Entry 26 gives "0000001A".
  return QByteArray::number(uint(Number), 16).toUpper().rightJustified(8, '0');
}

QByteArray EncryptedNameRecord(const QByteArray &Stored) {
  QByteArray r;
  TLeWriter(r).U16(quint16(Stored.size())).Bytes(Stored);
  auto *rng = QRandomGenerator::system();
  // A name of 5 bytes gets 26 filler bytes, each from 33 to 96; one of 31 bytes or more gets none.
  for (int i = Stored.size(); i < 31; ++i) r.append(char(rng->bounded(64) + 33));
  return r;
}

QByteArray EncryptNameRecord(TEncryption &Encryption, const QByteArray &Stored) {
  QBuffer src;
  src.setData(EncryptedNameRecord(Stored));
  src.open(QIODevice::ReadOnly);
  QBuffer dst;
  dst.open(QIODevice::WriteOnly);
  // The name is tiny: no progress reports for it.
  const TFileProgressEvent saved = Encryption.OnProgress();
  Encryption.SetOnProgress(nullptr);
  const bool ok = Encryption.EncryptStream(&src, &dst, false);
  Encryption.SetOnProgress(saved);
  return ok ? dst.data() : QByteArray();
}
