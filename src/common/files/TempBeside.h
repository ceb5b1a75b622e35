#pragma once
// A new, empty file with a unique hidden name (".bvcopy-XXXXXX") in the folder
// of a destination, that only its owner can read: data written there stays
// private and can be renamed over the destination without crossing a file
// system. The name is made by mkstemp and so belongs to no other file: what
// this object removes is only ever the file it created.
#include <QByteArray>
#include <QString>

class TTempBeside {
 public:
  // Creates the file in Dest's folder. Error() tells when that failed.
  explicit TTempBeside(const QString &Dest);
  // Removes the file unless Keep() was called.
  ~TTempBeside();
  TTempBeside(const TTempBeside &) = delete;
  TTempBeside &operator=(const TTempBeside &) = delete;

  // 0, or the error in the suite's code space.
  int Error() const { return FError; }
  // The open file; -1 once closed or when it could not be made.
  int Handle() const { return FHandle; }
  // The file's name as the system knows it (empty when it could not be made).
  const QByteArray &Name() const { return FName; }
  // 0 or the errno of the close (a delayed write error shows here).
  int Close();
  // The file has been renamed or is wanted: it is not removed.
  void Keep() { FKept = true; }

 private:
  int FHandle = -1;
  int FError = 0;
  QByteArray FName;
  bool FKept = false;
};
