// Who holds a connection to a local server, as the kernel tells it: the test
// is the server, on a socket file and on an abstract name, and programs it
// starts inherit connections to it, to nothing, or to each other.
#include "platform/UnixSocketPeers.h"

#include "PidNamespace.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// A descriptor closed with the object.
class Fd {
 public:
  explicit Fd(int fd = -1) : FFd(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd &) = delete;
  Fd &operator=(const Fd &) = delete;
  int get() const { return FFd; }
  void reset() {
    if (FFd >= 0) ::close(FFd);
    FFd = -1;
  }

 private:
  int FFd;
};

// The address of a path, or of an abstract name (which starts with a zero byte).
socklen_t address(const QByteArray &name, sockaddr_un &a) {
  a = sockaddr_un{};
  a.sun_family = AF_UNIX;
  memcpy(a.sun_path, name.constData(), size_t(name.size()));
  return socklen_t(offsetof(sockaddr_un, sun_path) + size_t(name.size()) + (name.startsWith('\0') ? 0 : 1));
}

int listenOn(const QByteArray &name) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a;
  const socklen_t size = address(name, a);
  if (::bind(fd, reinterpret_cast<sockaddr *>(&a), size) != 0 || ::listen(fd, 8) != 0) return -1;
  return fd;
}

// A connection to a listener of this test, accepted into Served; Inherit:
// the programs started next take it along.
int connectTo(const QByteArray &name, int listener, std::vector<std::unique_ptr<Fd>> &served, bool inherit) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | (inherit ? 0 : SOCK_CLOEXEC), 0);
  sockaddr_un a;
  const socklen_t size = address(name, a);
  if (::connect(fd, reinterpret_cast<sockaddr *>(&a), size) != 0) return -1;
  served.push_back(std::make_unique<Fd>(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC)));
  return fd;
}

// A program that holds what it inherited and nothing else of ours.
void startHolding(QProcess &p, int inherited) {
  p.start(QStringLiteral("sleep"), {QStringLiteral("60")});
  p.waitForStarted();
  if (inherited >= 0) ::close(inherited);
}

// The test as a server on a socket file and on an abstract name.
struct Server {
  QByteArray file = (bvtest::newTempDir(QStringLiteral("peers")) + QStringLiteral("/server.sock")).toLocal8Bit();
  QByteArray abstract = QByteArray(1, '\0') + "bv-peers-test-" + QByteArray::number(::getpid());
  Fd fileListener{listenOn(file)};
  Fd abstractListener{listenOn(abstract)};
  std::vector<std::unique_ptr<Fd>> served;
};

}  // namespace

// A process is connected to the server when a socket it holds leads to one
// the server holds, whichever of its addresses it came in on; not one
// without a connection, nor one connected elsewhere.
TEST(UnixSocketPeers, ConnectionsToAServer) {
  Server s;
  ASSERT_GE(s.fileListener.get(), 0);
  ASSERT_GE(s.abstractListener.get(), 0);
  Fd own(connectTo(s.file, s.fileListener.get(), s.served, false));
  ASSERT_GE(own.get(), 0);
  const quint32 serving = SocketInode(s.served.back()->get());
  QProcess viaFile, viaName, unconnected, elsewhere;
  startHolding(viaFile, connectTo(s.file, s.fileListener.get(), s.served, true));
  startHolding(viaName, connectTo(s.abstract, s.abstractListener.get(), s.served, true));
  startHolding(unconnected, -1);
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  startHolding(elsewhere, pair[0]);
  ::close(pair[1]);
  // As it is at the moment of asking.
  const TUnixServer server = UnixServerOf(own.get());
  EXPECT_EQ(server.Serving, serving);
  EXPECT_EQ(server.Address.Name, s.file);
  EXPECT_TRUE(server.Address.HasFile);
  EXPECT_TRUE(server.Sockets.contains(server.Serving)) << "this test is the server and can read its own sockets";
  struct Case {
    const char *what;
    QProcess *process;
    bool connected;
  };
  const Case cases[] = {{"through the socket file", &viaFile, true},
                        {"through the abstract name", &viaName, true},
                        {"without a connection", &unconnected, false},
                        {"connected to itself", &elsewhere, false}};
  for (const Case &c : cases) {
    const THeldProcess process(c.process->processId());
    ASSERT_TRUE(process.IsOpen()) << c.what;
    EXPECT_EQ(HoldsConnectionTo(process, server), c.connected) << c.what;
  }
  // Where the server's own sockets cannot be read, the address a connection
  // came in on tells: the socket file is not the abstract name.
  TUnixServer byAddress = server;
  byAddress.Sockets.clear();
  EXPECT_TRUE(HoldsConnectionTo(THeldProcess(viaFile.processId()), byAddress));
  EXPECT_FALSE(HoldsConnectionTo(THeldProcess(viaName.processId()), byAddress));
  EXPECT_FALSE(HoldsConnectionTo(THeldProcess(unconnected.processId()), byAddress));
  // Ended: nothing is held any more.
  const THeldProcess ended(viaFile.processId());
  viaFile.kill();
  ASSERT_TRUE(viaFile.waitForFinished(bvtest::kWaitGuardMs));
  EXPECT_FALSE(HoldsConnectionTo(ended, server));
  EXPECT_FALSE(HoldsConnectionTo(THeldProcess(viaName.processId()), TUnixServer()));
}

TEST(UnixSocketPeers, WhatTheKernelTellsOfASocket) {
  Server s;
  TUnixSocketDiag diag;
  TUnixSocketInfo info;
  ASSERT_TRUE(diag.Query(SocketInode(s.fileListener.get()), info));
  EXPECT_EQ(info.State, 10);  // listening
  EXPECT_EQ(info.Address.Name, s.file);
  EXPECT_TRUE(info.Address.HasFile);
  EXPECT_EQ(info.Peer, 0u);
  ASSERT_TRUE(diag.Query(SocketInode(s.abstractListener.get()), info));
  EXPECT_EQ(info.Address.Name, s.abstract);
  EXPECT_FALSE(info.Address.HasFile);
  Fd client(connectTo(s.abstract, s.abstractListener.get(), s.served, false));
  TUnixSocketInfo peer;
  ASSERT_TRUE(diag.Peer(SocketInode(client.get()), peer));
  EXPECT_EQ(peer.Inode, SocketInode(s.served.back()->get()));
  EXPECT_EQ(peer.Address.Name, s.abstract);
  // A listener has no other end; a TCP socket, a pipe and nothing are no Unix sockets.
  EXPECT_FALSE(diag.Peer(SocketInode(s.fileListener.get()), peer));
  Fd tcp(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  EXPECT_FALSE(diag.Query(SocketInode(tcp.get()), info));
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  EXPECT_EQ(SocketInode(pipeFds[0]), 0u);
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
  EXPECT_FALSE(diag.Query(0, info));
  EXPECT_EQ(UnixServerOf(tcp.get()).Serving, 0u);
  EXPECT_EQ(UnixServerOf(-1).Serving, 0u);
}

namespace {

// An answer of the kernel about one socket, as it sends it.
QByteArray diagAnswer(quint32 seq, quint32 inode, const QList<QPair<quint16, QByteArray>> &attributes,
                      quint16 type = SOCK_DIAG_BY_FAMILY, quint8 family = AF_UNIX, qint64 lengthDelta = 0) {
  QByteArray body(int(NLMSG_ALIGN(sizeof(unix_diag_msg))), '\0');
  unix_diag_msg m{};
  m.udiag_family = family;
  m.udiag_type = SOCK_STREAM;
  m.udiag_state = 1;
  m.udiag_ino = inode;
  memcpy(body.data(), &m, sizeof m);
  for (const auto &a : attributes) {
    rtattr r{quint16(RTA_LENGTH(a.second.size())), a.first};
    QByteArray attribute(reinterpret_cast<const char *>(&r), sizeof r);
    attribute += a.second;
    attribute.append(QByteArray(int(RTA_ALIGN(attribute.size())) - attribute.size(), '\0'));
    body += attribute;
  }
  nlmsghdr h{};
  h.nlmsg_len = quint32(qint64(NLMSG_HDRLEN) + body.size() + lengthDelta);
  h.nlmsg_type = type;
  h.nlmsg_seq = seq;
  return QByteArray(reinterpret_cast<const char *>(&h), sizeof h) + body;
}

template <typename T>
QByteArray bytes(const T &v) {
  return QByteArray(reinterpret_cast<const char *>(&v), sizeof v);
}

}  // namespace

// The kernel's answer is read with care: one about another socket or
// question, an error, or one whose parts do not fit is no answer.
TEST(UnixSocketPeers, AnswersReadWithCare) {
  constexpr quint32 kSeq = 7, kInode = 4711;
  const unix_diag_vfs vfs{1234, 0x803};
  const QByteArray name = "/tmp/.X11-unix/X0" + QByteArray(1, '\0');
  const QList<QPair<quint16, QByteArray>> honest{
      {UNIX_DIAG_NAME, name}, {UNIX_DIAG_VFS, bytes(vfs)}, {UNIX_DIAG_PEER, bytes(quint32(4712))}};
  TUnixSocketInfo info;
  ASSERT_TRUE(ParseUnixDiagReply(diagAnswer(kSeq, kInode, honest), kSeq, kInode, info));
  EXPECT_EQ(info.Inode, kInode);
  EXPECT_EQ(info.Peer, 4712u);
  EXPECT_EQ(info.Address.Name, QByteArray("/tmp/.X11-unix/X0"));
  EXPECT_TRUE(info.Address.HasFile);
  EXPECT_EQ(info.Address.FileInode, 1234u);
  EXPECT_EQ(info.Address.FileDevice, 0x803u);
  const QByteArray abstract = QByteArray(1, '\0') + "/tmp/.X11-unix/X0";
  ASSERT_TRUE(ParseUnixDiagReply(diagAnswer(kSeq, kInode, {{UNIX_DIAG_NAME, abstract}, {99, "more"}}), kSeq, kInode,
                                 info));
  EXPECT_EQ(info.Address.Name, abstract);
  EXPECT_FALSE(info.Address.HasFile);

  QByteArray shortAttribute = diagAnswer(kSeq, kInode, {{UNIX_DIAG_PEER, bytes(quint32(1))}});
  const quint16 two = 2;
  memcpy(shortAttribute.data() + NLMSG_HDRLEN + NLMSG_ALIGN(sizeof(unix_diag_msg)), &two, sizeof two);
  struct Case {
    const char *what;
    QByteArray answer;
  };
  const Case cases[] = {
      {"an error", diagAnswer(kSeq, kInode, {}, NLMSG_ERROR)},
      {"another question", diagAnswer(kSeq + 1, kInode, honest)},
      {"another socket", diagAnswer(kSeq, kInode + 1, honest)},
      {"another family", diagAnswer(kSeq, kInode, honest, SOCK_DIAG_BY_FAMILY, AF_INET)},
      {"longer than it is", diagAnswer(kSeq, kInode, honest, SOCK_DIAG_BY_FAMILY, AF_UNIX, 4)},
      {"too short for its head", diagAnswer(kSeq, kInode, {}, SOCK_DIAG_BY_FAMILY, AF_UNIX, -8)},
      {"cut", diagAnswer(kSeq, kInode, honest).left(30)},
      {"cut in the middle of a value", diagAnswer(kSeq, kInode, honest, SOCK_DIAG_BY_FAMILY, AF_UNIX, -6)},
      {"a part shorter than its own head", shortAttribute},
      {"a file of four bytes", diagAnswer(kSeq, kInode, {{UNIX_DIAG_VFS, bytes(quint32(1))}})},
      {"a peer of two bytes", diagAnswer(kSeq, kInode, {{UNIX_DIAG_PEER, bytes(quint16(1))}})},
      {"nothing", QByteArray()},
  };
  for (const Case &c : cases) EXPECT_FALSE(ParseUnixDiagReply(c.answer, kSeq, kInode, info)) << c.what;
  EXPECT_FALSE(ParseUnixDiagReply(diagAnswer(kSeq, 0, honest), kSeq, 0, info)) << "socket 0";
}

namespace {

// Inside a private PID namespace: a held process that ended does not stand
// for the program that got its number next, connected or not.
void aNumberPassedOn() {
  Server s;
  Fd own(connectTo(s.file, s.fileListener.get(), s.served, false));
  QProcess first;
  startHolding(first, connectTo(s.file, s.fileListener.get(), s.served, true));
  const qint64 pid = first.processId();
  const THeldProcess held(pid);
  ASSERT_TRUE(HoldsConnectionTo(held, UnixServerOf(own.get())));
  first.kill();
  ASSERT_TRUE(first.waitForFinished(bvtest::kWaitGuardMs));

  // The next one, connected too, gets the number.
  QProcess next;
  const int inherited = connectTo(s.file, s.fileListener.get(), s.served, true);
  ASSERT_TRUE(bvtest::startAsProcess(next, pid, QStringLiteral("sleep"), {QStringLiteral("60")}));
  ::close(inherited);
  const TUnixServer server = UnixServerOf(own.get());
  ASSERT_NE(server.Serving, 0u);
  EXPECT_FALSE(held.Running());
  EXPECT_FALSE(HoldsConnectionTo(held, server));
  uint real = 0, effective = 0;
  EXPECT_FALSE(held.Users(real, effective));
  int code = 0;
  EXPECT_FALSE(held.Signal(SIGTERM, code));
  EXPECT_EQ(next.state(), QProcess::Running);
  // Opened now, the number is the new program's.
  const THeldProcess now(pid);
  EXPECT_TRUE(HoldsConnectionTo(now, server));
}

}  // namespace

TEST(UnixSocketPeers, AHeldProcessIsNeverTheNextWithItsNumber) {
  if (bvtest::insidePidNamespace()) return aNumberPassedOn();
  if (::getuid() != 0) GTEST_SKIP() << "a private PID namespace needs root";
  bvtest::runAgainInsidePidNamespace(5 * bvtest::kWaitGuardMs);
}
