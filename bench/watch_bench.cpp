// Drives the directory watch for bench/watch.sh.
//
//   bench_watch TREE FOLDERS CHANGES BURST
//
// Watches TREE (whose folders are d<i>/e<j>, FOLDERS of them in all), prints
// "ready" as soon as the watch has set its watches, then:
//   - makes CHANGES new files one by one, each in another folder, and times each
//     from its making until the owner's thread hears of it;
//   - makes BURST files as fast as one thread can, while the owner goes on
//     receiving, and counts the files the owner never heard of once the watch
//     has caught up (its rescan included).
// Prints "ready_s", "rss_mb", "median_ms", "p99_ms", "burst_lost", "burst_s",
// "lost_errors" lines.
#include "watchdog/DirectoryWatch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

double RssMb() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray &line : f.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
  return -1;
}

// Folder number i as a path below the tree: d<i / 1000>/e<i % 1000>.
std::string Folder(int i, int perTop) {
  return "d" + std::to_string(i / perTop) + "/e" + std::to_string(i % perTop);
}

bool MakeFile(const std::string &path) {
  const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool ok = ::write(fd, "x", 1) == 1;
  ::close(fd);
  return ok;
}

}  // namespace

int main(int argc, char **argv) {
  QElapsedTimer sinceLaunch;
  sinceLaunch.start();
  QCoreApplication app(argc, argv);
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s TREE FOLDERS CHANGES BURST\n", argv[0]);
    return 2;
  }
  const std::string tree = argv[1];
  const int folders = std::atoi(argv[2]);
  const int changes = std::atoi(argv[3]);
  const int burst = std::atoi(argv[4]);
  const int perTop = 1000;

  TDirectoryWatch watch(1);
  watch.SetDirectory(QFile::decodeName(tree.c_str()));
  QString expected;
  bool heard = false;
  QSet<QString> burstSeen;
  burstSeen.reserve(burst);
  int lostErrors = 0;
  watch.OnNotify = [&](TDirectoryWatch *, int, TWatchAction a, const QString &name) {
    if (a == waRemoved || a == waRenamedOld) return;
    if (!heard && name == expected) heard = true;
    if (name.contains(QLatin1String("/b"))) burstSeen.insert(name);
  };
  watch.OnError = [&](TDirectoryWatch *, int code, const QString &) {
    if (code == ERROR_NOTIFY_ENUM_DIR_CODE) ++lostErrors;
  };
  watch.Start();
  while (!watch.Ready()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  const double readyS = sinceLaunch.nsecsElapsed() / 1e9;
  std::printf("ready\n");
  std::fflush(stdout);
  std::printf("ready_s %.3f\nrss_mb %.1f\n", readyS, RssMb());
  std::fflush(stdout);

  // One change at a time, timed until the owner hears of it.
  std::vector<double> lat;
  lat.reserve(changes);
  QElapsedTimer t;
  for (int i = 0; i < changes; ++i) {
    const std::string rel = Folder(int((qint64(i) * 7919) % folders), perTop) + "/c" + std::to_string(i);
    expected = QFile::decodeName(rel.c_str());
    heard = false;
    t.start();
    if (!MakeFile(tree + "/" + rel)) {
      std::fprintf(stderr, "cannot write %s\n", rel.c_str());
      return 1;
    }
    while (!heard) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1000);
      if (t.elapsed() > 10000) {
        std::fprintf(stderr, "change %s never reported\n", rel.c_str());
        break;
      }
    }
    lat.push_back(t.nsecsElapsed() / 1e6);
  }
  std::sort(lat.begin(), lat.end());
  std::printf("median_ms %.3f\np99_ms %.3f\n", lat[lat.size() / 2], lat[std::min(lat.size() - 1, lat.size() * 99 / 100)]);
  std::fflush(stdout);

  // The burst, from another thread while the owner keeps receiving.
  std::atomic<bool> done{false};
  QElapsedTimer bt;
  bt.start();
  std::thread writer([&] {
    for (int i = 0; i < burst; ++i)
      MakeFile(tree + "/" + Folder(i % folders, perTop) + "/b" + std::to_string(i));
    done = true;
  });
  qint64 lastNews = 0;
  int lastCount = -1;
  QElapsedTimer quiet;
  quiet.start();
  // Caught up: every file heard of, or nothing new for five seconds after the
  // writer ended.
  while (burstSeen.size() < burst) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    if (burstSeen.size() != lastCount) {
      lastCount = burstSeen.size();
      lastNews = quiet.elapsed();
    }
    if (done && quiet.elapsed() - lastNews > 5000) break;
  }
  writer.join();
  const double burstS = bt.nsecsElapsed() / 1e9;
  std::printf("burst_lost %d\nburst_s %.3f\nlost_errors %d\n", burst - int(burstSeen.size()), burstS, lostErrors);
  watch.Stop();
  return 0;
}
