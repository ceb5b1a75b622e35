// Runs a harness as an ordinary test: every file of the folders (or the files)
// named on the command line goes once through LLVMFuzzerTestOneInput. A folder
// that does not exist is skipped; a harness that fails ends the process, so
// the file being fed is printed first.
#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

int main(int argc, char **argv) {
  LLVMFuzzerInitialize(&argc, &argv);
  QStringList files;
  for (int i = 1; i < argc; ++i) {
    const QString arg = QFile::decodeName(argv[i]);
    const QFileInfo info(arg);
    if (info.isFile()) {
      files << arg;
    } else if (info.isDir()) {
      QStringList inDir;
      QDirIterator it(arg, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
      while (it.hasNext()) inDir << it.next();
      std::sort(inDir.begin(), inDir.end());
      files << inDir;
    }
  }
  int count = 0;
  for (const QString &name : files) {
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly)) {
      std::fprintf(stderr, "cannot read %s\n", qPrintable(name));
      return 1;
    }
    const QByteArray data = f.readAll();
    std::fprintf(stderr, "input %s (%lld bytes)\n", qPrintable(name), static_cast<long long>(data.size()));
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(data.constData()), size_t(data.size()));
    ++count;
  }
  std::printf("%d inputs passed\n", count);
  return count > 0 ? 0 : 1;
}
