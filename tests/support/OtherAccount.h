#pragma once
// Programs of the build that a test runs as another account (as root, which
// CI is, it runs them as "nobody" through setpriv). That account cannot reach
// the build tree when the tree lies below a folder closed to it (a clone in
// root's home, mode 0700), so the programs are copied into a folder below
// the test's temporary tree, which other accounts may pass through (not read)
// while this object lives; the leak checker's suppressions go along (a
// sanitized program that cannot read the file LSAN_OPTIONS names fails at
// its end).
#include "TestEnv.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <memory>

namespace bvtest {

class OtherAccountPrograms {
 public:
  // Copies of Programs (paths of built programs) in a new folder.
  explicit OtherAccountPrograms(const QStringList &Programs);
  ~OtherAccountPrograms();
  OtherAccountPrograms(const OtherAccountPrograms &) = delete;
  OtherAccountPrograms &operator=(const OtherAccountPrograms &) = delete;

  // False (with a failure added) when a copy could not be made.
  bool ok() const { return FOk; }
  // The folder of the copies, which the other account may enter: a working
  // folder for what it runs.
  QString dir() const { return FDir; }
  // The copy of Program, a path given to the constructor.
  QString path(const QString &Program) const { return FCopies.value(Program); }
  // The arguments of setpriv that run the copy of Program with Args as
  // nobody:nogroup.
  QStringList asNobody(const QString &Program, const QStringList &Args = {}) const;

 private:
  QString FDir;
  QMap<QString, QString> FCopies;
  mode_t FRootMode = 0700;
  std::unique_ptr<ScopedEnv> FLsan;
  bool FOk = true;
};

}  // namespace bvtest
