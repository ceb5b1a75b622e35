// Saving the viewer's file into a zip archive: the archive is checked by
// unzip and 7z; the shown file and an existing archive survive every failure.
#include "ui/viewer/ViewerExport.h"

#include "BuConsts.h"
#include "ui/forms/ShowMessageDlg.h"
#include "TestEnv.h"
#include "copy/ZipError.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QAbstractButton>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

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
  EXPECT_EQ(ExportZipProposal(QStringLiteral("/tmp"), QStringLiteral("/a.b/report")),
            QStringLiteral("/tmp/report.zip"));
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
  // Readable like any new file, not private like a temporary one.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(QFileInfo(zip).permissions() & QFileDevice::ReadOther, (mask & S_IROTH) ? 0 : QFileDevice::ReadOther);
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
  const QByteArray hard = QFile::encodeName(dir + QStringLiteral("/hard.zip"));
  ASSERT_EQ(::link(QFile::encodeName(log).constData(), hard.constData()), 0);
  const QString roundabout = dir + QStringLiteral("/../") + QFileInfo(dir).fileName() + QStringLiteral("/task.log");
  const QString targets[] = {log, roundabout, dir + QStringLiteral("/link.zip"), dir + QStringLiteral("/hard.zip")};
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

// Answers the save dialog shown while it lives: remembers where the dialog
// started and what it proposed, then accepts it with the name given (an empty
// name cancels); a question whether to replace an existing file gets Yes.
class TSaveAnswer {
 public:
  explicit TSaveAnswer(const QString &name) : Name(name) {
    // The dialog appears once its event loop runs: look for it until then.
    Timer.setInterval(10);
    QObject::connect(&Timer, &QTimer::timeout, [this] { Tick(); });
    Timer.start();
    // A second timer: the first one does not fire again while the dialog's
    // accept waits in the question's own event loop.
    QuestionTimer.setInterval(10);
    QObject::connect(&QuestionTimer, &QTimer::timeout, [] {
      for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *question = qobject_cast<QMessageBox *>(w); question && question->isVisible())
          if (QAbstractButton *yes = question->button(QMessageBox::Yes)) yes->click();
    });
    QuestionTimer.start();
  }

  QString Directory;
  QString Proposed;
  QString Title;
  bool Seen = false;

 private:
  void Tick() {
    if (Seen) return;
    for (QWidget *w : QApplication::topLevelWidgets()) {
      auto *dialog = qobject_cast<QFileDialog *>(w);
      if (!dialog || !dialog->isVisible()) continue;
      Seen = true;
      Directory = dialog->directory().absolutePath();
      Proposed = dialog->selectedFiles().value(0);
      Title = dialog->windowTitle();
      if (Name.isEmpty()) {
        dialog->reject();
      } else {
        // Typed, as a user would: selecting an existing file in the view
        // happens only once the folder has been read.
        if (auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
          edit->setText(Name);
        else
          dialog->selectFile(Name);
        static_cast<QDialog *>(dialog)->accept();
      }
      return;
    }
  }

  QString Name;
  QTimer Timer;
  QTimer QuestionTimer;
};

TEST(ViewerExport, ExportButtonProposesTheArchiveAndRemembersTheFolder) {
  const QString src = newTempDir(QStringLiteral("shown"));
  writeFile(src + QStringLiteral("/task.log"), "copied 3 files\n");
  const QString docs = GetUserDocumentsDir();
  QDir().mkpath(docs);

  // Cancel: nothing written, the folder stays unchosen.
  QString exportPath;
  {
    TSaveAnswer answer{QString()};
    EXPECT_EQ(ExportBtnClick(nullptr, src + QStringLiteral("/task.log"), exportPath), QString());
    ASSERT_TRUE(answer.Seen);
    EXPECT_EQ(answer.Title, QStringLiteral("Save text file as zip archive"));
    EXPECT_EQ(answer.Directory, QDir(docs).absolutePath());
    EXPECT_EQ(QFileInfo(answer.Proposed).fileName(), QStringLiteral("task.zip"));
    EXPECT_FALSE(QFile::exists(docs + QStringLiteral("/task.zip")));
  }

  // OK in another folder: the archive is written there and that folder is
  // where the next export starts.
  const QString out = newTempDir(QStringLiteral("out"));
  {
    TSaveAnswer answer(out + QStringLiteral("/task.zip"));
    EXPECT_EQ(ExportBtnClick(nullptr, src + QStringLiteral("/task.log"), exportPath),
              out + QStringLiteral("/task.zip"));
    EXPECT_EQ(exportPath, out);
    EXPECT_EQ(run(QStringLiteral("unzip"), {QStringLiteral("-t"), out + QStringLiteral("/task.zip")}).exitCode, 0);
  }
  {
    TSaveAnswer answer{QString()};
    ExportBtnClick(nullptr, src + QStringLiteral("/task.log"), exportPath);
    EXPECT_EQ(answer.Directory, out);
  }

  // An archive name that is a link to the shown file: an error is shown,
  // nothing reported as saved, the text unchanged.
  // (In a folder without task.zip: the dialog would select an existing
  // proposal once it has read the folder, over the typed name.)
  const QString other = newTempDir(QStringLiteral("other"));
  exportPath = other;
  ASSERT_TRUE(QFile::link(src + QStringLiteral("/task.log"), other + QStringLiteral("/same.zip")));
  ClearMessageAnswers();
  TakeMessageLog();
  QueueMessageAnswer(mrOk);
  {
    TSaveAnswer answer(other + QStringLiteral("/same.zip"));
    EXPECT_EQ(ExportBtnClick(nullptr, src + QStringLiteral("/task.log"), exportPath), QString());
  }
  const QList<TMessageRequest> shown = TakeMessageLog();
  ASSERT_EQ(shown.size(), 1);
  EXPECT_EQ(shown[0].Type, mdtError);
  EXPECT_TRUE(shown[0].Message.contains(QStringLiteral("same.zip"))) << shown[0].Message.toStdString();
  EXPECT_EQ(readFile(src + QStringLiteral("/task.log")), QByteArray("copied 3 files\n"));
}

}  // namespace
