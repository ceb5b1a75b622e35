#include "OwnerRecord.h"

#include "FileNameCodec.h"
#include "files/TempNames.h"

#include <QList>
#include <QSet>
#include <QStringList>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

const QByteArray kHead("BvWatchdog owners 1");
const QByteArray kByteOrderMark("\xEF\xBB\xBF");
// A record larger than this is no record of ours: it is not read into memory.
constexpr qint64 kMaxRecordSize = 256LL * 1024 * 1024;
// The file's name always fits.
constexpr long kNameMax = 255;

bool NeedsPercent(uchar C) { return C < 0x21 || C == '%' || C == '/' || C == 0x7F; }

QByteArray EncodeName(const QString &Name) {
  const QByteArray raw = EncodeFileName(Name);
  QByteArray r;
  r.reserve(raw.size());
  static const char hex[] = "0123456789ABCDEF";
  for (const char ch : raw) {
    const uchar c = uchar(ch);
    if (NeedsPercent(c)) {
      r += '%';
      r += hex[c >> 4];
      r += hex[c & 0xF];
    } else {
      r += ch;
    }
  }
  return r;
}

int HexValue(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  return -1;
}

// A bare name as written by EncodeName; false when the text is no such name.
bool DecodeName(const QByteArray &Text, QString &Name) {
  QByteArray raw;
  raw.reserve(Text.size());
  for (int i = 0; i < Text.size(); ++i) {
    const char c = Text[i];
    if (NeedsPercent(uchar(c)) && c != '%') return false;
    if (c != '%') {
      raw += c;
      continue;
    }
    if (i + 2 >= Text.size()) return false;
    const int hi = HexValue(Text[i + 1]), lo = HexValue(Text[i + 2]);
    if (hi < 0 || lo < 0) return false;
    raw += char(hi * 16 + lo);
    i += 2;
  }
  if (raw.contains('/') || raw.contains('\0') || raw == "." || raw == "..") return false;
  Name = DecodeFileName(raw);
  return true;
}

int WriteAll(int Fd, const QByteArray &Data) {
  qint64 done = 0;
  while (done < Data.size()) {
    const ssize_t n = ::write(Fd, Data.constData() + done, size_t(Data.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : ENOSPC;
    done += n;
  }
  return 0;
}

// Reads the file Path: 0, or the system's error (ENOENT: there is none).
int ReadRecord(const QString &Path, QByteArray &Data) {
  Data.clear();
  const int fd = ::open(EncodeFileName(Path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return errno;
  char buf[65536];
  int err = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) err = errno;
    if (n <= 0) break;
    Data.append(buf, int(n));
    if (Data.size() > kMaxRecordSize) {
      err = EFBIG;
      break;
    }
  }
  ::close(fd);
  if (err != 0) Data.clear();
  return err;
}

}  // namespace

const QString TOwnerRecord::FileName = QStringLiteral(".BvWatchdog.owners");

bool TOwnerRecord::Parse(const QByteArray &Data, TOwners &Owners) {
  Owners.clear();
  // A byte-order mark or CR LF line ends that a tool added change nothing:
  // a CR is never part of a line as the record writes it (it is "%0D").
  int pos = Data.startsWith(kByteOrderMark) ? kByteOrderMark.size() : 0;
  QSet<QString> claimed;
  bool head = true;
  while (pos < Data.size()) {
    const int end = Data.indexOf('\n', pos);
    // The record ends every line: one without its end was cut off, and what
    // followed it is lost.
    if (end < 0) {
      Owners.clear();
      return false;
    }
    QByteArray line = Data.mid(pos, end - pos);
    pos = end + 1;
    if (line.endsWith('\r')) line.chop(1);
    if (head) {
      if (line != kHead) return false;
      head = false;
      continue;
    }
    // A line that is no such line may have named any stored name: the
    // record cannot be read.
    const int slash = line.indexOf('/');
    QString stored, owner;
    if (slash <= 0 || line.indexOf('/', slash + 1) >= 0 || !DecodeName(line.left(slash), stored) ||
        (slash + 1 < line.size() && !DecodeName(line.mid(slash + 1), owner))) {
      Owners.clear();
      return false;
    }
    // A name claimed twice has no owner that can be told, whichever line is
    // right: it is never given to either.
    if (claimed.contains(stored)) owner.clear();
    claimed.insert(stored);
    Owners.insert(stored, owner);
  }
  return !head;
}

QByteArray TOwnerRecord::Serialize(const TOwners &Owners) {
  QList<QByteArray> lines;
  lines.reserve(Owners.size());
  for (auto it = Owners.constBegin(); it != Owners.constEnd(); ++it)
    lines << EncodeName(it.key()) + '/' + EncodeName(it.value());
  std::sort(lines.begin(), lines.end());
  QByteArray r = kHead + '\n';
  for (const QByteArray &l : lines) r += l + '\n';
  return r;
}

TOwnerRecord::TLoadResult TOwnerRecord::Load(const QString &Folder, TOwners &Owners) {
  QByteArray data;
  Owners.clear();
  const int err = ReadRecord(Folder + u'/' + FileName, data);
  if (err == ENOENT) return lrMissing;
  return err == 0 && Parse(data, Owners) ? lrRead : lrUnreadable;
}

int TOwnerRecord::Save(const QString &Folder, const TOwners &Changes) {
  // Read again: another run may have written it since it was read. A record
  // there that cannot be read is not replaced by one without its lines.
  QByteArray old;
  int err = ReadRecord(Folder + u'/' + FileName, old);
  if (err != 0 && err != ENOENT) return err;
  TOwners all;
  if (err == 0 && !Parse(old, all)) return EBADMSG;
  for (auto it = Changes.constBegin(); it != Changes.constEnd(); ++it) all.insert(it.key(), it.value());
  const QString path = Folder + u'/' + FileName;
  const QByteArray temp = EncodeFileName(TempNameBeside(path, kNameMax));
  err = 0;
  const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    err = errno;
  } else {
    err = WriteAll(fd, Serialize(all));
    if (err == 0 && ::fdatasync(fd) != 0 && errno != EINVAL && errno != EROFS) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && ::rename(temp.constData(), EncodeFileName(path).constData()) != 0) err = errno;
    if (err != 0) ::unlink(temp.constData());
  }
  return err;
}
