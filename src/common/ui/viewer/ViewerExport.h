#pragma once
// Saving the file shown in the text and log viewer into a zip archive with
// one deflated entry named by the file's bare name.
#include <QString>

class QWidget;

// The name the save dialog proposes: ExportPath joined with the shown file's
// name whose extension is replaced by "zip" ("task.log" -> "<ExportPath>/task.zip").
QString ExportZipProposal(const QString &ExportPath, const QString &ShownFile);

// Writes ZipName holding ShownFile (deflated, under its bare name). The
// archive is written into a temporary file in ZipName's folder and renamed
// over ZipName only when complete, so a failure leaves an existing file as it
// was. Refuses (EZipError) a ZipName that is ShownFile itself (also through a
// link), which would destroy the text before it is read. Raises EZipError on
// every failure.
void ExportToZip(const QString &ShownFile, const QString &ZipName);

// The viewer's export button: the save dialog ("Save text file as zip
// archive", overwrite prompt) starting at ExportZipProposal; on OK ExportPath
// becomes the chosen folder and the archive is written. A failure is shown in
// the error dialog. Returns the archive written, empty when cancelled or failed.
QString ExportBtnClick(QWidget *Parent, const QString &ShownFile, QString &ExportPath);
