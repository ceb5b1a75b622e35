// The hidden names of files under way, and the clean-up that removes what a
// killed writer left while it leaves alone what a running one still writes:
// writers are real processes (this one, a sleep that runs, a program that
// has ended).
#include "files/TempNames.h"

#include "FileNameCodec.h"
#include "TestEnv.h"
#include "platform/Processes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

using bvtest::newTempDir;
using bvtest::writeFile;

namespace {

QStringList Names(const QString &Dir) {
  QStringList names = QDir(Dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  names.sort();
  return names;
}

QByteArray OwnTag() { return TempWriterTag(::getpid(), ProcessStartTicks(::getpid())); }

// The pid of a program that ran and has ended.
qint64 EndedPid() {
  const bvtest::RunResult r = bvtest::run(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo $$")});
  EXPECT_EQ(r.exitCode, 0);
  return r.out.trimmed().toLongLong();
}

}  // namespace

TEST(TempNames, AreHiddenOfThisProcessAndFitTheFileSystem) {
  const QString a = TempNameBeside(QStringLiteral("/backup/report.txt"), 255);
  const QString b = TempNameBeside(QStringLiteral("/backup/report.txt"), 255);
  EXPECT_NE(a, b);
  EXPECT_TRUE(a.startsWith(QStringLiteral("/backup/.report.txt.bvtmp-") + QString::fromLatin1(OwnTag()) + u'-'))
      << a.toStdString();
  EXPECT_EQ(EncodeFileName(QFileInfo(a).fileName()).size(),
            EncodeFileName(QStringLiteral("report.txt")).size() + TempNameOverhead());
  EXPECT_TRUE(IsTempName(EncodeFileName(QFileInfo(a).fileName())));

  // Long names of letters beyond ASCII and beyond the first plane are cut on
  // a character, never inside one.
  for (const QString &unit : {QStringLiteral("n"), QStringLiteral("é"), QString::fromUtf8("\xF0\x9F\x93\x81")}) {
    QString name;
    while (name.size() < 300) name += unit;
    for (long limit : {128L, 255L}) {
      const QString temp = QFileInfo(TempNameBeside(QStringLiteral("/b/") + name, limit)).fileName();
      const QByteArray bytes = EncodeFileName(temp);
      EXPECT_LE(bytes.size(), limit);
      EXPECT_GT(bytes.size(), limit - 4);
      EXPECT_EQ(DecodeFileName(bytes), temp);
      EXPECT_FALSE(HasUndecodableBytes(temp));
      EXPECT_TRUE(IsTempName(bytes));
    }
  }
}

TEST(TempNames, OnlyTheirOwnFormsAreTakenForThem) {
  const QByteArray own = "." + QByteArray("a.txt") + ".bvtmp-" + OwnTag() + "-Ab3dE9";
  const struct {
    QByteArray Name;
    bool Temp;
  } cases[] = {
      {own, true},
      {".a.txt.bvtmp-" + TempWriterTag(77, 0) + "-zzzzzz", true},
      {".a.txt.bvtmp-Ab3dE9x1", true},  // the form of earlier versions
      {".a.bak-1.txt.bvlink-1f2e3d4c", true},
      {"..bvtmp-" + OwnTag() + "-Ab3dE9", true},  // the target's name cut away
      {"a.txt.bvtmp-Ab3dE9x1", false},   // not hidden
      {".a.txt.bvtmp-Ab3dE9x", false},
      {".a.txt.bvtmp-Ab3dE9x12", false},
      {".a.txt.bvtmp-" + OwnTag() + "-Ab3dE", false},
      {".a.txt.bvtmp-" + OwnTag(), false},
      {".a.txt.bvtmp-" + OwnTag() + "-Ab3d/E", false},
      {".a.txt.bvlink-xyz", false},
      {".bvtmp-Ab3dE9x1", false},
      {".bashrc", false},
      {"report.txt", false},
  };
  for (const auto &c : cases) EXPECT_EQ(IsTempName(c.Name), c.Temp) << c.Name.constData();
}

TEST(TempNames, CleanUpRemovesWhatEndedWritersLeftAndNothingElse) {
  const QString dir = newTempDir(QStringLiteral("tempnames"));
  const auto put = [&](const QByteArray &Name) {
    QFile f(DecodeFileName(EncodeFileName(dir) + '/' + Name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << Name.constData();
    f.write("partial copy");
  };
  QProcess sleeper;
  sleeper.start(QStringLiteral("sleep"), {QStringLiteral("120")});
  ASSERT_TRUE(sleeper.waitForStarted(bvtest::kWaitGuardMs));
  const qint64 live = sleeper.processId();
  const quint64 liveStart = ProcessStartTicks(live);
  ASSERT_NE(liveStart, 0u);
  const qint64 ended = EndedPid();
  ASSERT_GT(ended, 0);

  const QByteArray tag = OwnTag();
  const QByteArray machine = tag.left(6), session = tag.mid(6, 6);
  const QByteArray otherMachine = QByteArray(machine).replace(0, 1, machine[0] == '0' ? "1" : "0");
  const QByteArray otherSession = QByteArray(session).replace(0, 1, session[0] == '0' ? "1" : "0");
  const QByteArray ownName = QFileInfo(TempNameBeside(dir + "/own.txt", 255)).fileName().toLatin1();
  const QByteArray liveName = ".live.txt.bvtmp-" + TempWriterTag(live, liveStart) + "-aaaaaa";
  const QByteArray endedName = ".ended.txt.bvtmp-" + TempWriterTag(ended, 4711) + "-bbbbbb";
  // The pid of the live writer, but another start: the pid was used again.
  const QByteArray reusedName = ".reused.txt.bvtmp-" + TempWriterTag(live, liveStart + 1) + "-cccccc";
  const QByteArray keep[] = {
      ownName,
      liveName,
      // Another machine's, and another namespace's of this boot: their writers
      // cannot be asked.
      ".far.txt.bvtmp-" + otherMachine + session + "-" + TempWriterTag(ended, 1).mid(13) + "-dddddd",
      ".box.txt.bvtmp-" + machine + otherSession + "-" + TempWriterTag(ended, 1).mid(13) + "-eeeeee",
      // The form of earlier versions, changed in this boot.
      ".old.txt.bvtmp-Ab3dE9x1",
      ".old.bak-1.txt.bvlink-1f2e",
      // No such names at all.
      "notes.txt",
      ".notes.bvtmp-mine",
  };
  for (const QByteArray &n : keep) put(n);
  put(endedName);
  put(reusedName);
  // Only regular files go.
  const QByteArray folderName = ".folder.bvtmp-" + TempWriterTag(ended, 4711) + "-ffffff";
  const QByteArray linkName = ".link.bvtmp-" + TempWriterTag(ended, 4711) + "-gggggg";
  ASSERT_TRUE(QDir().mkdir(DecodeFileName(EncodeFileName(dir) + '/' + folderName)));
  ASSERT_EQ(::symlink("notes.txt", (EncodeFileName(dir) + '/' + linkName).constData()), 0);

  EXPECT_EQ(RemoveStaleTempFiles(dir), 2);
  QStringList expected;
  for (const QByteArray &n : keep) expected << QString::fromLatin1(n);
  expected << QString::fromLatin1(folderName) << QString::fromLatin1(linkName);
  expected.sort();
  EXPECT_EQ(Names(dir), expected);

  // Once the writer has ended, its file goes too.
  sleeper.kill();
  ASSERT_TRUE(sleeper.waitForFinished(bvtest::kWaitGuardMs));
  EXPECT_EQ(RemoveStaleTempFiles(dir), 1);
  expected.removeAll(QString::fromLatin1(liveName));
  EXPECT_EQ(Names(dir), expected);
  EXPECT_EQ(RemoveStaleTempFiles(dir + "/missing"), 0);
}

// A child of a fork writes under its own name, not its parent's: a later
// run would otherwise take its files for those of the parent (or remove them
// once the parent has ended while the child still writes).
TEST(TempNames, AForkedChildNamesItselfAsTheWriter) {
  const QString parentName = TempNameBeside(QStringLiteral("/b/a.txt"), 255);
  const QByteArray parentTag = OwnTag();
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipeFds[0]);
    const QByteArray name = EncodeFileName(TempNameBeside(QStringLiteral("/b/a.txt"), 255));
    const QByteArray childTag = OwnTag();
    const char ok = childTag != parentTag && name.startsWith("/b/.a.txt.bvtmp-" + childTag + '-') ? 1 : 0;
    [[maybe_unused]] const ssize_t n = ::write(pipeFds[1], &ok, 1);
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  char ok = 0;
  EXPECT_EQ(::read(pipeFds[0], &ok, 1), 1);
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(ok, 1);
  // And the parent stays itself.
  const QString parentPrefix = QStringLiteral("/b/.a.txt.bvtmp-") + QString::fromLatin1(parentTag) + u'-';
  EXPECT_TRUE(parentName.startsWith(parentPrefix));
  EXPECT_TRUE(TempNameBeside(QStringLiteral("/b/a.txt"), 255).startsWith(parentPrefix));
}
