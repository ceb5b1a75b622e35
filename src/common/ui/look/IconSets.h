#pragma once
// Icon sets: the zip archives of SVG icons in the program's images folder,
// one per icon group and style (images/dialogs-plain.zip, ...). At start-up
// the archives of the chosen style are read into memory once; the forms then
// take their icons from there (ui/look/ZipImages.h). This part needs no window.
//
// A missing or damaged archive is never an error: the forms keep their
// built-in icons.
#include "archive/ZipReader.h"

#include <QBuffer>
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// The icon styles by index: 0 "none" (the forms' built-in icons), 1 "plain".
enum TIconStyle : int { icNone = 0, icPlain = 1 };
const QStringList &IconStyleNames();

// One loaded archive.
class TZipImages {
 public:
  QString ImgGroup;
  QByteArray Data;                      // the whole archive file
  std::unique_ptr<TZipReader> ZipFile;  // none when the archive was empty or unreadable

  TZipImages() = default;
  ~TZipImages() { ZipFile.reset(); }  // the reader goes before the buffer it reads
  TZipImages(const TZipImages &) = delete;
  TZipImages &operator=(const TZipImages &) = delete;

 private:
  friend class TZipImageCollection;
  QBuffer FBuffer;  // the reader's device over Data
};

class TZipImageCollection {
 public:
  // Reads AZipName into memory and opens it: nullptr (nothing added) when the
  // file does not exist; an item without ZipFile when it is empty, cannot be
  // read completely (what was read is kept) or is no valid archive.
  TZipImages *AddZipImages(const QString &AImgGroup, const QString &AZipName);
  // The reader of the first item of that group (case ignored), or nullptr.
  TZipReader *GetZipFile(const QString &AImgGroup) const;
  int Count() const { return int(FItems.size()); }
  const TZipImages &Item(int index) const { return *FItems.at(size_t(index)); }
  void Clear() { FItems.clear(); }

 private:
  std::vector<std::unique_ptr<TZipImages>> FItems;
};

// The process's collection; it lives until the program ends.
TZipImageCollection &ZipImageCollection();

// The style chosen by LoadZipImages (0 before it ran) and the images folder it
// was given.
int CurrentIconStyle();
QString ZipImagesDir();

// The icon style: the option "design" with a non-empty value (the style whose
// name begins with the lower-cased value; 0 when none does), else "IconStyle"
// of section "Config" of CfgFileName when that file exists, else of the file
// of that name in the program folder, else 0. A value other than 0 or 1 is 0.
// The options "ini" and "portable" are recognised so that their words are not
// taken for "design". Args are the program's arguments without its name.
int ReadIconStyle(const QStringList &Args);

// The archive of a group for the current style: the images folder (below
// PrgPath unless absolute), then "<group>-<style>.zip".
QString ZipImagesArchiveName(const QString &AImgGroup);

// Remembers ImagesDir, reads the icon style from the program's arguments (or
// from Args) and loads the archive of the group "default" and of each of
// Groups (missing files are skipped). A second call starts afresh.
void LoadZipImages(const QString &ImagesDir, const QStringList &Groups);
void LoadZipImages(const QString &ImagesDir, const QStringList &Groups, const QStringList &Args);
