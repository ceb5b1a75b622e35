// The zip writer and the encryption container, as the suite uses them.
//
//   bench_zip zip ARCHIVE BASEDIR [PASSWORD] < list
//       every listed file (one path per line) into one archive, deflated,
//       names relative to BASEDIR; AES-256 when a password is given
//   bench_zip aes SOURCE DEST PASSWORD
//       SOURCE as one AES-256 encryption container in DEST
//
// Prints what it wrote; exits 1 on the first failure.
#include "copy/ZipWrite.h"
#include "crypto/AesLib.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

int zipFiles(const QString &archive, const QString &base, const QByteArray &password) {
  qint64 in = 0;
  int n = 0;
  try {
    TZipWrite z(archive, base, password, password.isEmpty() ? 0 : 3, 0);
    std::string line;
    while (std::getline(std::cin, line)) {
      if (line.empty()) continue;
      const QString src = QString::fromLocal8Bit(line.c_str());
      z.AddFile(src, true);
      in += QFileInfo(src).size();
      ++n;
    }
    z.WriteDirectory();
  } catch (const EZipError &e) {
    std::fprintf(stderr, "%s (%x)\n", qPrintable(e.FullMessage()), e.ZipError);
    return 1;
  }
  std::printf("files %d in %lld out %lld\n", n, static_cast<long long>(in),
              static_cast<long long>(QFileInfo(archive).size()));
  return 0;
}

int encryptFile(const QString &source, const QString &dest, const QByteArray &password) {
  QFile src(source), dst(dest);
  if (!src.open(QIODevice::ReadOnly) || !dst.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    std::fprintf(stderr, "cannot open %s or %s\n", qPrintable(source), qPrintable(dest));
    return 1;
  }
  TEncryption enc(password, 3, 512 * 1024);
  if (!enc.EncryptStream(&src, &dst, false) || !dst.flush()) {
    std::fprintf(stderr, "encryption failed\n");
    return 1;
  }
  std::printf("in %lld out %lld\n", static_cast<long long>(src.size()), static_cast<long long>(dst.size()));
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
  auto arg = [&](int i) { return QString::fromLocal8Bit(argv[i]); };
  if (mode == QLatin1String("zip") && (argc == 4 || argc == 5))
    return zipFiles(arg(2), arg(3), argc == 5 ? QByteArray(argv[4]) : QByteArray());
  if (mode == QLatin1String("aes") && argc == 5) return encryptFile(arg(2), arg(3), QByteArray(argv[4]));
  std::fprintf(stderr, "usage: bench_zip zip ARCHIVE BASEDIR [PASSWORD] < list | bench_zip aes SOURCE DEST PASSWORD\n");
  return 2;
}
