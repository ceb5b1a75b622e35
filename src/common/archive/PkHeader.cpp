/*
 * Fills in how an entry is stored and later turns the collected fields into its central-directory
 * record. SetMethod picks version, flags and method and mirrors the AES values here, so that
 * CentralRecord can rebuild the AES field without the caller's struct. The offset and sizes must
 * hold their final values before CentralRecord runs, since it derives the Zip64 field from them
 * directly and does not look at the Zip64 member.
 */
#include "archive/PkHeader.h"

#include "archive/ZipFormat.h"

void TPkHeader::SetMethod(TPKExtraEncField &Aes, bool Encrypt, bool Deflate, bool AZip64, qint64 Size) {
  if (Encrypt) {
    PkVersion = zipfmt::VersionAes;
    // OR-ed in, so flag bits set earlier, such as the one for an encrypted name, survive.
    GpFlag |= zipfmt::FlagEncrypted;
    CompMethod = zipfmt::MethodAes;
    // With the limit of 20, a 19-byte entry becomes AE-2 and a 20-byte one AE-1.
    IsAE2 = Size < zipfmt::Ae2SizeLimit;
    Aes.Version = IsAE2 ? zipfmt::AesVersion2 : zipfmt::AesVersion1;
    Aes.Method = Deflate ? zipfmt::MethodDeflated : zipfmt::MethodStored;
    EncMode = Aes.Mode;
    EncVers = Aes.Version;
    EncMeth = Aes.Method;
  } else {
    PkVersion = AZip64 ? zipfmt::VersionZip64 : zipfmt::VersionDefault;
    CompMethod = Deflate ? zipfmt::MethodDeflated : zipfmt::MethodStored;
    if (Deflate) GpFlag |= zipfmt::FlagDeflateNormal;
  }
}

void TPkHeader::Assign(const TPkHeader &APkHeader, qint64 Ofs) {
  *this = APkHeader;
  Offset = Ofs;
  // The copied Zip64 value belongs to the old offset, and the new one may lie across the limit.
  UpdateZip64();
}

void TPkHeader::UpdateZip64() {
  Zip64 = zipfmt::NeedsZip64(quint64(Offset)) || zipfmt::NeedsZip64(quint64(CSize)) ||
          zipfmt::NeedsZip64(quint64(USize));
}

QByteArray TPkHeader::CentralRecord() const {
  QByteArray extra = CentralZip64Field(quint64(USize), quint64(CSize), quint64(Offset));
  if (EncMode != 0) {
    TPKExtraEncField aes;
    aes.Version = EncVers;
    aes.Mode = quint8(EncMode);
    aes.Method = EncMeth;
    extra += aes.Bytes();
  }
  // A folder entry with an encrypted name keeps its name field (and the AES
  // field that says how to decrypt it) here too; a reader of the directory
  // alone must be able to restore the name.
  if (GpFlag & zipfmt::FlagEncName) extra += EncNameField(EBuffer);
  if (!UBuffer.isEmpty()) {
    QByteArray u;
    TLeWriter(u).U16(zipfmt::UnicodePathExtraId).U16(quint16(UBuffer.size())).Bytes(UBuffer);
    extra += u;
  }
  // Uses the same test as CentralZip64Field, so a marker here is matched by an 8-byte value there.
  auto fit32 = [](qint64 v) { return zipfmt::NeedsZip64(quint64(v)) ? zipfmt::Max32 : quint32(v); };
  QByteArray b;
  b.reserve(zipfmt::CentralHeaderSize + FName.size() + extra.size());
  TLeWriter(b)
      .U32(zipfmt::CentralHeaderSig)
      .U16(quint16(PkVersion | (zipfmt::HostUnix << 8)))
      .U16(PkVersion)
      .U16(GpFlag)
      .U16(CompMethod)
      .U32(TimeStamp)
      .U32(CRC)
      .U32(fit32(CSize))
      .U32(fit32(USize))
      .U16(quint16(FName.size()))
      .U16(quint16(extra.size()))
      .U16(0)
      .U16(Segment)
      .U16(0)
      .U32(Attr)
      .U32(fit32(Offset))
      .Bytes(FName)
      .Bytes(extra);
  return b;
}
