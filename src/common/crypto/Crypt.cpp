#include "crypto/Crypt.h"

#include "FileNameCodec.h"
#include "crypto/AesLib.h"
#include "StringUtils.h"
#include "TextDecode.h"

#include <QBuffer>
#include <QFile>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr quint8 KeyXor = 0xA7;
constexpr int CryptBufSize = 4096;
// The two-byte length prefix keeps 13 bits.
constexpr int MaxRecordText = 0x1FFF;

// Runs one stream operation of a container (sealing or opening it) from bytes
// in memory to bytes in memory; false when it fails.
template <class Op>
bool throughBuffers(const QByteArray &in, QByteArray &out, Op op) {
  QBuffer src;
  src.setData(in);
  src.open(QIODevice::ReadOnly);
  QBuffer dst(&out);
  dst.open(QIODevice::WriteOnly);
  return op(&src, &dst);
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Hexadecimal pairs: a pair that is not a number counts as 0, a single
// trailing character is read alone.
QByteArray fromHexPairs(const QByteArray &s) {
  QByteArray out;
  out.reserve(s.size() / 2 + 1);
  for (qsizetype i = 0; i < s.size(); i += 2) {
    if (i + 1 < s.size()) {
      const int hi = hexDigit(s[i]), lo = hexDigit(s[i + 1]);
      out.append(char(hi < 0 || lo < 0 ? 0 : hi * 16 + lo));
    } else {
      const int d = hexDigit(s[i]);
      out.append(char(d < 0 ? 0 : d));
    }
  }
  return out;
}

QByteArray lengthPrefix(int L) {
  if (L < 223) return QByteArray(1, char(L + 33));
  QByteArray p(2, Qt::Uninitialized);
  p[0] = char((L >> 8) & 0x1F);
  p[1] = char(L & 0xFF);
  return p;
}

}  // namespace

QByteArray EncodeBase85Group(quint32 Value, int Count) {
  Count = qBound(1, Count, 4);
  if (Count == 4 && Value == 0) return QByteArrayLiteral("z");
  quint64 v = Value;
  if (Count < 4) {
    // Only the first Count bytes matter. Choose the missing ones so that the
    // dropped digits are zero: the smallest multiple of 85^k in the range
    // that keeps those bytes (it always exists since 85^k < 256^k).
    const int k = 4 - Count;
    quint64 unit = 1;
    for (int i = 0; i < k; ++i) unit *= 85;
    const quint64 low = quint64(Value) & ~((quint64(1) << (8 * k)) - 1);
    v = (low + unit - 1) / unit * unit;
  }
  char digits[5];
  for (int i = 4; i >= 0; --i) {
    digits[i] = char(v % 85 + 33);
    v /= 85;
  }
  return QByteArray(digits, Count + 1);
}

quint32 DecodeBase85Group(const QByteArray &S, bool *ok) {
  quint64 v = 0;
  bool good = S.size() <= 5;
  for (int i = 0; i < 5; ++i) {
    const int c = i < S.size() ? quint8(S[i]) : '!';
    if (c < '!' || c > 'u') good = false;
    v = v * 85 + quint64(qBound(int('!'), c, int('u')) - '!');
  }
  if (v > 0xFFFFFFFFull) good = false;
  if (ok) *ok = good;
  return good ? quint32(v) : 0;
}

QByteArray EncryptToText(const QByteArray &Key, const QByteArray &Text, int L, bool Hex) {
  QByteArray data = lengthPrefix(L) + Text;
  if (!Key.isEmpty()) {
    TEncryption enc(Key, 0, CryptBufSize);
    QByteArray sealed;
    const auto seal = [&](QIODevice *src, QIODevice *dst) { return enc.EncryptStream(src, dst, false); };
    if (!throughBuffers(data, sealed, seal)) return {};
    data = sealed;
  }
  if (Hex) return data.toHex().toUpper();
  QByteArray out;
  out.reserve(data.size() * 5 / 4 + 5);
  for (qsizetype i = 0; i < data.size(); i += 4) {
    const int n = int(qMin<qsizetype>(4, data.size() - i));
    quint32 v = 0;
    for (int j = 0; j < 4; ++j) v = (v << 8) | (j < n ? quint8(data[i + j]) : 0u);
    out += EncodeBase85Group(v, n);
  }
  return out;
}

QByteArray DecryptFromText(const QByteArray &Key, const QByteArray &S, bool Hex, bool *ok) {
  if (ok) *ok = false;
  if (S.isEmpty()) return {};
  QByteArray data;
  if (Hex) {
    data = fromHexPairs(S);
  } else {
    data.reserve(S.size());
    qsizetype i = 0;
    while (i < S.size()) {
      if (S[i] == 'z') {
        data.append(4, '\0');
        ++i;
        continue;
      }
      const QByteArray group = S.mid(i, 5);
      i += group.size();
      bool good = false;
      const quint32 v = DecodeBase85Group(group, &good);
      if (!good || group.contains('z')) return {};
      for (int j = 0; j < group.size() - 1; ++j) data.append(char(v >> (24 - 8 * j)));
    }
  }
  if (!Key.isEmpty()) {
    TEncryption enc(Key, 0, CryptBufSize);
    QByteArray plain;
    const auto unseal = [&](QIODevice *src, QIODevice *dst) { return enc.DecryptStream(src, dst, data.size(), false); };
    if (!throughBuffers(data, plain, unseal)) return {};
    data = plain;
  }
  if (data.isEmpty()) return {};
  qsizetype start = 1;
  int len = quint8(data[0]);
  if (len <= 32) {
    if (data.size() < 2) return {};
    len = (len << 8) | quint8(data[1]);
    start = 2;
  } else {
    len -= 33;
  }
  // The encoder always writes at least the bytes its prefix counts: fewer
  // means the text was cut, so it is not sound, though what is there is kept.
  if (ok) *ok = len <= data.size() - start;
  return data.mid(start, len);
}

QString EncodeString(const QByteArray &Key, const QString &S, int Len, bool Hex) {
  if (S.isEmpty()) return {};
  Len = qMax(0, Len);
  qsizetype cut = qMin<qsizetype>(S.size(), Len);
  // Never keep half of a surrogate pair.
  if (cut > 0 && cut < S.size() && S.at(cut - 1).isHighSurrogate()) --cut;
  QByteArray text = S.left(cut).toUtf8();
  if (text.size() > MaxRecordText) {
    // Find the cut in one pass instead of converting again for every
    // character taken off: a very long text must not stall the encoder.
    qsizetype bytes = 0, i = 0;
    while (i < cut) {
      const char16_t c = S.at(i).unicode();
      const bool pair = QChar::isHighSurrogate(c) && i + 1 < cut && S.at(i + 1).isLowSurrogate();
      const int width = pair ? 4 : c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
      if (bytes + width > MaxRecordText) break;
      bytes += width;
      i += pair ? 2 : 1;
    }
    cut = i;
    text = S.left(cut).toUtf8();
  }
  // Safety net should a character convert wider than counted above.
  while (text.size() > MaxRecordText && cut > 0) {
    cut -= (cut > 1 && S.at(cut - 1).isLowSurrogate()) ? 2 : 1;
    text = S.left(cut).toUtf8();
  }
  const int L = int(text.size());
  auto *rng = QRandomGenerator::system();
  while (text.size() < Len - 1) text.append(char(rng->bounded(64) + 33));
  return QString::fromLatin1(EncryptToText(Key, text, L, Hex));
}

QString DecodeString(const QByteArray &Key, const QString &S, bool Hex, bool *ok) {
  if (ok) *ok = true;
  if (S.isEmpty()) return {};
  if (ok) *ok = false;
  // Both forms are plain ASCII; anything else was damaged on the way.
  for (QChar c : S)
    if (c.unicode() > 0x7E) return {};
  bool sound = false;
  const QByteArray bytes = DecryptFromText(Key, S.toLatin1(), Hex, &sound);
  // EncodeString never stores an empty secret, so an empty record is damage too.
  if (bytes.isEmpty()) return {};
  if (ok) *ok = sound;
  return DecodeUtf8Or1252(bytes);
}

QByteArray DecodeKeyString(const QByteArray &S) {
  if (S.isEmpty()) return {};
  QByteArray b = fromHexPairs(S);
  for (char &c : b) c = char(quint8(c) ^ KeyXor);
  QByteArray rec;
  for (qsizetype k = 0; 2 * k + 1 < b.size(); ++k) {
    const quint8 lo = quint8(b[2 * k]), hi = quint8(b[2 * k + 1]);
    rec.append(char(k % 2 == 0 ? ((hi & 0x0F) << 4) | (lo & 0x0F) : (lo & 0xF0) | (hi >> 4)));
  }
  if (rec.isEmpty()) return {};
  const int n = quint8(rec[0]);
  if (n == 0 || n > 11 || n > rec.size() - 1) return {};
  return rec.mid(1, n);
}

QString EncodePassword(const QString &Password) {
  return EncodeString(DecodeKeyString(CryptKeyString), Password, CryptPasswordLength, false);
}

QString DecodePassword(const QString &Text, bool *ok) {
  return DecodeString(DecodeKeyString(CryptKeyString), Text, false, ok);
}

bool MakeOwnerOnlyFile(const QString &FileName) {
  if (FileName.isEmpty()) return false;
  const QByteArray name = EncodeFileName(FileName);
  struct stat st {};
  if (::stat(name.constData(), &st) == 0) {
    if (S_ISREG(st.st_mode) && (st.st_mode & 077)) ::chmod(name.constData(), st.st_mode & 07700);
    return false;
  }
  const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}
