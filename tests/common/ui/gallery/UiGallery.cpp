// Shows the toolkit's visual pieces one after another on a real display and
// photographs each window with ImageMagick's `import`, so that a person can look
// at what the widget tests check by numbers. Every piece registers its shots in
// its own *_gallery.cpp (see Gallery.h); each shot runs once in the light and
// once in the dark look. scripts/screenshots runs it under Xvfb; it can also run
// on a desktop:
//
//   bvui_gallery OUTDIR [SHOT...]     SHOT: names of registered shots (default: all)
#include "Gallery.h"
#include "GalleryLook.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <cstdio>

std::vector<TGalleryShot> &GalleryShots() {
  static std::vector<TGalleryShot> shots;
  return shots;
}

void TGallerySnap::snap(QWidget *w, const QString &name) {
  const QString fullName = name + QLatin1Char('-') + FLook;
  if (!QTest::qWaitForWindowExposed(w, 5000)) {
    std::fprintf(stderr, "window %s was not shown\n", qPrintable(fullName));
    ++FFailures;
    return;
  }
  w->update();
  QTest::qWait(300);
  const QString file = QDir(FOutDir).filePath(fullName + QStringLiteral(".png"));
  const int rc = QProcess::execute(QStringLiteral("import"),
                                   {QStringLiteral("-window"), QString::number(w->winId()), file});
  if (rc != 0) {
    std::fprintf(stderr, "import failed for %s (%d)\n", qPrintable(fullName), rc);
    ++FFailures;
    return;
  }
  std::printf("%s\n", qPrintable(file));
  std::fflush(stdout);
}

void TGallerySnap::snapWhenShown(QDialog *d, const QString &name) {
  auto *timer = new QTimer(d);
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, d, [this, d, name, timer] {
    if (!d->isVisible()) return;
    timer->stop();
    snap(d, name);
    d->done(0);
  });
  timer->start();
}

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: bvui_gallery OUTDIR [SHOT...]\n");
    return 2;
  }
  const QString outDir = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(outDir);
  QStringList wanted;
  for (int i = 2; i < argc; ++i) wanted << QString::fromLocal8Bit(argv[i]);
  QStringList known;
  for (const TGalleryShot &shot : GalleryShots()) known << QString::fromLatin1(shot.Name);
  for (const QString &w : wanted)
    if (!known.contains(w)) {
      std::fprintf(stderr, "no shot named %s; known: %s\n", qPrintable(w), qPrintable(known.join(QLatin1Char(' '))));
      return 2;
    }

  int failures = 0;
  for (const bool dark : {false, true}) {
    SetGalleryLook(dark);
    TGallerySnap snap(outDir, dark ? QStringLiteral("dark") : QStringLiteral("light"));
    for (const TGalleryShot &shot : GalleryShots()) {
      if (!wanted.isEmpty() && !wanted.contains(QString::fromLatin1(shot.Name))) continue;
      shot.Run(snap);
    }
    failures += snap.Failures();
  }
  return failures == 0 ? 0 : 1;
}
