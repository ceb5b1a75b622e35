#pragma once
// Registration of the gallery's shots. Each piece of the toolkit adds its own
// file <Piece>_gallery.cpp next to this one and registers its shots there:
//
//   static void snapThing(TGallerySnap &s) {
//     TThing w; w.show();
//     s.snap(&w, QStringLiteral("thing"));   // -> thing-light.png / thing-dark.png
//   }
//   BV_GALLERY_SHOTS({"thing", snapThing});
//
// The gallery's main runs every registered shot once per look (light, dark);
// snap() adds the look to the file name.
#include <QString>

#include <functional>
#include <initializer_list>
#include <vector>

class QDialog;
class QWidget;

class TGallerySnap {
 public:
  TGallerySnap(QString outDir, QString look) : FOutDir(std::move(outDir)), FLook(std::move(look)) {}
  // Waits until the window is on the screen and painted, then photographs it
  // into <name>-<look>.png. A failure is counted and reported, not thrown.
  void snap(QWidget *w, const QString &name);
  // For a dialog that runs its own modal loop: photographs it once the loop
  // shows it, then closes it. Call before starting the loop.
  void snapWhenShown(QDialog *d, const QString &name);
  const QString &Look() const { return FLook; }
  bool Dark() const { return FLook == QLatin1String("dark"); }
  int Failures() const { return FFailures; }

 private:
  QString FOutDir;
  QString FLook;
  int FFailures = 0;
};

struct TGalleryShot {
  const char *Name;  // used to choose shots on the command line
  std::function<void(TGallerySnap &)> Run;
};

// Every shot registered so far, in registration order within a file.
std::vector<TGalleryShot> &GalleryShots();

struct TGalleryRegistrar {
  TGalleryRegistrar(std::initializer_list<TGalleryShot> shots) {
    for (const TGalleryShot &s : shots) GalleryShots().push_back(s);
  }
};

#define BV_GALLERY_CAT2(a, b) a##b
#define BV_GALLERY_CAT(a, b) BV_GALLERY_CAT2(a, b)
#define BV_GALLERY_SHOTS(...) \
  static const TGalleryRegistrar BV_GALLERY_CAT(gGalleryRegistrar, __LINE__){__VA_ARGS__}
