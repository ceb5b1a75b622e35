#pragma once
// A stand-in for the system log socket: a datagram socket the test binds in its
// own folder, with BORVANE_SYSLOG_SOCKET pointed at it while the object lives.
// Nothing ever reaches the machine's real log.
#include <QByteArray>
#include <QList>
#include <QString>

#include "TestEnv.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace bvtest {

class SyslogReceiver {
 public:
  // Binds a datagram socket at path (below the test's temporary folder).
  explicit SyslogReceiver(const QString &path);
  ~SyslogReceiver() {
    if (FFd >= 0) ::close(FFd);
  }
  SyslogReceiver(const SyslogReceiver &) = delete;
  SyslogReceiver &operator=(const SyslogReceiver &) = delete;

  bool isBound() const { return FFd >= 0; }
  QString path() const { return FPath; }

  // The next datagram, or an empty array when none arrives within timeoutMs.
  QByteArray receive(int timeoutMs = bvtest::kWaitGuardMs) {
    pollfd p{FFd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return QByteArray();
    QByteArray buf(65536, '\0');
    const ssize_t n = ::recv(FFd, buf.data(), size_t(buf.size()), 0);
    return n < 0 ? QByteArray() : buf.left(int(n));
  }
  // Every datagram waiting now.
  QList<QByteArray> receiveAll() {
    QList<QByteArray> all;
    for (QByteArray d = receive(0); !d.isEmpty(); d = receive(0)) all << d;
    return all;
  }
  // Stops listening; the socket file stays, as after a log daemon died.
  void closeSocket() {
    if (FFd >= 0) ::close(FFd);
    FFd = -1;
  }

 private:
  int FFd = -1;
  QString FPath;
  ScopedEnv FEnv{"BORVANE_SYSLOG_SOCKET"};
};

inline SyslogReceiver::SyslogReceiver(const QString &path)
    : FPath(path) {
  const QByteArray native = FPath.toLocal8Bit();
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (native.size() < int(sizeof addr.sun_path)) {
    std::memcpy(addr.sun_path, native.constData(), size_t(native.size()));
    FFd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ::unlink(native.constData());
    if (FFd >= 0 && ::bind(FFd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0) {
      ::close(FFd);
      FFd = -1;
    }
  }
  FEnv.set(native);
}

}  // namespace bvtest
