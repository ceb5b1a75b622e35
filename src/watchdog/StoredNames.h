#pragma once
// The names under which the backups of a monitored folder's files are stored
// in the destination folder that mirrors it: the copy takes the file's name
// plus ".gz" (a gzip copy) or ".zip" (a zip copy), and its older versions
// insert ".bak-<n>" before the extension ("report.bak-1.docx.gz").
//
// Two files of one folder can share a stored name: in gzip mode "data" is
// stored as "data.gz", and so is a real "data.gz" that is never compressed;
// "report.bak-1.docx" is stored where version 1 of "report.docx" goes.
// OwnersOf finds the files that would use a stored name, so that one file's
// copy never replaces another's backup; ClaimsOf those that may have used it
// in an earlier run.
#include "TextFilter.h"

#include <QString>
#include <QStringList>

class TStoredNames {
 public:
  // The most versions a backup keeps.
  static constexpr int MaxVersions = 9;

  // Compress: 0 none, 1 gzip, 2 zip; NoComp: extensions never compressed;
  // Versions: older versions kept (clamped to 0 to MaxVersions).
  TStoredNames(int Compress, const TMatchList &NoComp, int Versions);

  int Versions() const { return FVersions; }
  // 0 none, 1 gzip, 2 zip.
  int Compress() const { return FCompress; }
  // Whether the data of a file called Name is deflated (in the gzip file, or
  // in its zip archive).
  bool Deflated(const QString &Name) const;
  // ".gz", ".zip" or nothing.
  QString Suffix(const QString &Name) const;
  // The stored name of a file's copy (Version 0) or of its older version
  // Version; Name is a bare file name.
  QString Of(const QString &Name, int Version = 0) const;
  // Every file name whose copy or one of its kept versions would be stored as
  // Stored (a bare name).
  QStringList OwnersOf(const QString &Stored) const;

  // A file that could have stored something under a name: its name, and which
  // of its backups that is (0 the copy, else the version).
  struct TClaim {
    QString Name;
    int Version = 0;
    bool operator==(const TClaim &O) const { return Name == O.Name && Version == O.Version; }
  };
  // Every file whose copy or version, up to the most versions any task keeps
  // (earlier runs may have kept more than this one does), would be stored as
  // Stored.
  QList<TClaim> ClaimsOf(const QString &Stored) const;
  // Whether a file's copy is wrapped (a gzip file or zip archive that holds
  // the file's name) rather than stored as it is.
  bool Wrapped(const QString &Name) const { return !Suffix(Name).isEmpty(); }

 private:
  // The names that might store something as Stored, to be checked forwards.
  static QStringList Guesses(const QString &Stored);

  int FCompress;
  TMatchList FNoComp;
  int FVersions;
};
