// Saving the viewer's file into a zip archive: the archive is checked by
// unzip and 7z; the shown file and an existing archive survive every failure.
#include "ViewerExport.h"

#include "TestEnv.h"
#include "archive/ZipError.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace bvtest;

namespace {

QByteArray LogText() {
  QByteArray text;
  for (int i = 0; i < 2000; ++i) text += "12.12.2026 17:00:" + QByteArray::number(i % 60) + " copied file " +
                                         QByteArray::number(i) + "\r\n";
  return text;
}

QStringList FolderEntries(const QString &dir) {
  return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

TEST(ViewerExport, ProposesTheFileNameWithZipExtensionInTheExportFolder) {
  EXPECT_EQ(ExportZipProposal(QStringLiteral("/home/u/Documents"), QStringLiteral("/var/log/task.log")),
            QStringLiteral("/home/u/Documents/task.zip"));
  EXPECT_EQ(ExportZipProposal(QStringLiteral("/tmp"), QStringLiteral("/a.b/report")), QStringLiteral("/tmp/report.zip"));
  EXPECT_EQ(ExportZipProposal(QStringLiteral("/tmp"), QStringLiteral("/x/v1.2.log")), QStringLiteral("/tmp/v1.2.zip"));
}

TEST(ViewerExport, ArchiveHoldsTheOneFileAndPassesUnzipAnd7z) {
  const QString src = newTempDir(QStringLiteral("logs"));
  const QString out = newTempDir(QStringLiteral("export"));
  const QByteArray text = LogText();
  writeFile(src + QStringLiteral("/task.log"), text);
  const QString zip = out + QStringLiteral("/task.zip");
  ExportToZip(src + QStringLiteral("/task.log"), zip);

  const RunResult t = run(QStringLiteral("unzip"), {QStringLiteral("-t"), zip});
  EXPECT_EQ(t.exitCode, 0) << t.out.constData();
  const RunResult z = run(QStringLiteral("7z"), {QStringLiteral("t"), zip});
  EXPECT_EQ(z.exitCode, 0) << z.out.constData();
  const RunResult l = run(QStringLiteral("zipinfo"), {QStringLiteral("-1"), zip});
  EXPECT_EQ(l.out.trimmed(), QByteArray("task.log"));
  const RunResult v = run(QStringLiteral("zipinfo"), {QStringLiteral("-v"), zip});
  EXPECT_TRUE(v.out.contains("deflated")) << v.out.constData();
  const RunResult p = run(QStringLiteral("unzip"), {QStringLiteral("-p"), zip, QStringLiteral("task.log")});
  EXPECT_EQ(p.out, text);
  // Only the archive is left in the target folder: no temporary file.
  EXPECT_EQ(FolderEntries(out), QStringList{QStringLiteral("task.zip")});

  // Saving again replaces the archive.
  writeFile(src + QStringLiteral("/task.log"), "short\n");
  ExportToZip(src + QStringLiteral("/task.log"), zip);
  EXPECT_EQ(run(QStringLiteral("unzip"), {QStringLiteral("-p"), zip, QStringLiteral("task.log")}).out,
            QByteArray("short\n"));
  EXPECT_EQ(FolderEntries(out), QStringList{QStringLiteral("task.zip")});
}

// Choosing the shown file itself as the archive (by its name, through a
// symbolic link or a hard link) is refused and the text stays as it was.
TEST(ViewerExport, ExportOntoTheShownFileLeavesItIntact) {
  const QString dir = newTempDir(QStringLiteral("same"));
  const QString log = dir + QStringLiteral("/task.log");
  const QByteArray text = LogText();
  writeFile(log, text);
  ASSERT_TRUE(QFile::link(log, dir + QStringLiteral("/link.zip")));
  ASSERT_EQ(::link(QFile::encodeName(log).constData(), QFile::encodeName(dir + QStringLiteral("/hard.zip")).constData()),
            0);
  const QString targets[] = {log, dir + QStringLiteral("/../") + QFileInfo(dir).fileName() + QStringLiteral("/task.log"),
                             dir + QStringLiteral("/link.zip"), dir + QStringLiteral("/hard.zip")};
  for (const QString &target : targets) {
    SCOPED_TRACE(target.toStdString());
    EXPECT_THROW(ExportToZip(log, target), EZipError);
    EXPECT_EQ(readFile(log), text);
  }
  EXPECT_EQ(FolderEntries(dir), (QStringList{QStringLiteral("hard.zip"), QStringLiteral("link.zip"),
                                             QStringLiteral("task.log")}));
}

TEST(ViewerExport, FailureLeavesAnExistingArchiveAndNoTemporaryFile) {
  const QString dir = newTempDir(QStringLiteral("fail"));
  const QString zip = dir + QStringLiteral("/task.zip");
  writeFile(zip, "old archive");
  // The file to save is gone.
  EXPECT_THROW(ExportToZip(dir + QStringLiteral("/missing.log"), zip), EZipError);
  EXPECT_EQ(readFile(zip), QByteArray("old archive"));
  EXPECT_EQ(FolderEntries(dir), QStringList{QStringLiteral("task.zip")});
  // The target folder does not exist.
  writeFile(dir + QStringLiteral("/task.log"), "text");
  EXPECT_THROW(ExportToZip(dir + QStringLiteral("/task.log"), dir + QStringLiteral("/no/such/task.zip")), EZipError);
  // The shown file is a folder, not a text.
  QDir().mkpath(dir + QStringLiteral("/folder.log"));
  EXPECT_THROW(ExportToZip(dir + QStringLiteral("/folder.log"), zip), EZipError);
  EXPECT_EQ(readFile(zip), QByteArray("old archive"));
  EXPECT_EQ(FolderEntries(dir), (QStringList{QStringLiteral("task.log"), QStringLiteral("task.zip")}));
}

}  // namespace
