#include "ViewerExport.h"

#include "BuConsts.h"
#include "GnuGetText.h"
#include "PathUtils.h"
#include "ui/forms/ShowMessageDlg.h"
#include "copy/ZipWrite.h"
#include "files/CopyResults.h"
#include "files/FileUtils.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QTemporaryFile>

namespace {
constexpr int kZipBufferSize = 524288;
}

QString ExportZipProposal(const QString &ExportPath, const QString &ShownFile) {
  return JoinPath(ExportPath, ChangeExt(QFileInfo(ShownFile).fileName(), QStringLiteral("zip")));
}

void ExportToZip(const QString &ShownFile, const QString &ZipName) {
  const QFileInfo source(ShownFile);
  const QFileInfo target(ZipName);
  // Writing the archive over the file it is made of would replace the text
  // with an archive of itself (or, without the temporary file, of nothing).
  if (IsSameFile(ShownFile, ZipName) || source.absoluteFilePath() == target.absoluteFilePath())
    throw EZipError(BvTr("The archive cannot be saved over the file it holds: %s")
                        .replace(QLatin1String("%s"), ZipName),
                    CopyError(crCreateFile), QString());
  // A name in the target folder that nobody else takes meanwhile; the writer
  // creates the archive over it, and only a complete archive replaces ZipName.
  QString tempName;
  {
    QTemporaryFile reserve(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                           QStringLiteral(".XXXXXX"));
    reserve.setAutoRemove(false);
    if (!reserve.open())
      throw EZipError(BvTr("Error creating \"%s\"").replace(QLatin1String("%s"), ZipName), CopyError(crCreateFile),
                      reserve.errorString());
    tempName = reserve.fileName();
    // The writer creates the file anew, with the permissions a new file gets
    // (the reserved one is private to its owner).
    reserve.remove();
  }
  std::unique_ptr<TZipWrite> zip;
  try {
    zip = std::make_unique<TZipWrite>(tempName, source.absolutePath(), QByteArray(), 0, kZipBufferSize);
    zip->AddFile(source.absoluteFilePath(), true);
    zip->WriteDirectory();
    zip->RenameZipFile(target.absoluteFilePath());
  } catch (...) {
    if (zip) {
      try {
        zip->DeleteZipFile();
      } catch (const EBvError &) {
        // the first failure is the one to report
      }
    } else {
      QFile::remove(tempName);
    }
    throw;
  }
}

QString ExportBtnClick(QWidget *Parent, const QString &ShownFile, QString &ExportPath) {
  if (ExportPath.isEmpty()) ExportPath = GetUserDocumentsDir();
  QFileDialog dialog(Parent, BvTr("Save text file as zip archive"), ExportPath,
                     BvTr("Zip archives") + QStringLiteral(" (*.zip)"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix(QStringLiteral("zip"));
  dialog.selectFile(ExportZipProposal(ExportPath, ShownFile));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  const QString zipName = dialog.selectedFiles().constFirst();
  ExportPath = QFileInfo(zipName).absolutePath();
  try {
    ExportToZip(ShownFile, zipName);
  } catch (const EZipError &e) {
    ErrorDialog(e.FullMessage());
    return QString();
  } catch (const EBvError &e) {
    ErrorDialog(e.Message());
    return QString();
  }
  return zipName;
}
