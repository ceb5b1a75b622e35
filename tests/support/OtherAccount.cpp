/*
 * Copies programs into a new folder below the test's temporary root, lets other accounts pass
 * through that root, and builds the setpriv arguments that run a copy as nobody; the destructor
 * gives the root its former mode back.
 */
#include "OtherAccount.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace bvtest {

namespace {

const char kLsanOptions[] = "LSAN_OPTIONS";
const QString kSuppressions = QStringLiteral("suppressions=");

}  // namespace

OtherAccountPrograms::OtherAccountPrograms(const QStringList &Programs) : FDir(newTempDir(QStringLiteral("others"))) {
  const QByteArray root = QFile::encodeName(tempRoot());
  struct stat st {};
  // Kept for the destructor. A root of mode 0700 becomes 0701 meanwhile: others may enter it but
  // not list it.
  if (::stat(root.constData(), &st) == 0) FRootMode = st.st_mode & 07777;
  ::chmod(root.constData(), FRootMode | S_IXOTH);
  for (const QString &program : Programs) {
    // Copies are named by file name alone and QFile::copy never overwrites, so two programs of the
    // same name make the second copy fail.
    const QString copy = FDir + u'/' + QFileInfo(program).fileName();
    if (!QFile::copy(program, copy)) {
      ADD_FAILURE() << "cannot copy " << program.toStdString() << " to " << copy.toStdString();
      FOk = false;
    }
    FCopies.insert(program, copy);
  }
  // The same options, with the suppressions read from a copy.
  QStringList options = qEnvironmentVariable(kLsanOptions).split(u':', Qt::SkipEmptyParts);
  for (QString &option : options) {
    if (!option.startsWith(kSuppressions)) continue;
    const QString copy = FDir + QStringLiteral("/lsan.supp");
    QFile::copy(option.mid(kSuppressions.size()), copy);
    option = kSuppressions + copy;
  }
  if (!options.isEmpty()) FLsan = std::make_unique<ScopedEnv>(kLsanOptions, options.join(u':'));
}

OtherAccountPrograms::~OtherAccountPrograms() { ::chmod(QFile::encodeName(tempRoot()).constData(), FRootMode); }

// The "--" keeps setpriv from reading the program's own options.
QStringList OtherAccountPrograms::asNobody(const QString &Program, const QStringList &Args) const {
  return QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                     QStringLiteral("--clear-groups"), QStringLiteral("--"), path(Program)} +
         Args;
}

}  // namespace bvtest
