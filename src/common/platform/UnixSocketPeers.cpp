#include "UnixSocketPeers.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// The states of a stream socket, numbered as TCP's.
constexpr quint8 kConnected = 1;
// A question about one socket, not about a cookie of it.
constexpr quint32 kNoCookie = ~0u;
// An answer about one socket: its head, its name (at most a sun_path),
// its file and its peer; a page holds it.
constexpr int kReplySize = 8192;
// How long the kernel gets to answer (it answers at once).
constexpr int kReplyWaitSeconds = 5;

template <typename T>
T At(const QByteArray &Data, qsizetype Offset) {
  T v;
  memcpy(&v, Data.constData() + Offset, sizeof v);
  return v;
}

}  // namespace

bool ParseUnixDiagReply(const QByteArray &Reply, quint32 Seq, quint32 Inode, TUnixSocketInfo &Info) {
  Info = TUnixSocketInfo();
  const qsizetype head = qsizetype(NLMSG_HDRLEN);
  if (Reply.size() < head) return false;
  const nlmsghdr h = At<nlmsghdr>(Reply, 0);
  if (h.nlmsg_len < quint32(head) || h.nlmsg_len > quint64(Reply.size())) return false;
  if (h.nlmsg_type != SOCK_DIAG_BY_FAMILY || h.nlmsg_seq != Seq) return false;
  const qsizetype end = qsizetype(h.nlmsg_len);
  const qsizetype body = head + qsizetype(NLMSG_ALIGN(sizeof(unix_diag_msg)));
  if (end < head + qsizetype(sizeof(unix_diag_msg))) return false;
  const unix_diag_msg m = At<unix_diag_msg>(Reply, head);
  if (m.udiag_family != AF_UNIX || m.udiag_ino != Inode || Inode == 0) return false;
  Info.Inode = m.udiag_ino;
  Info.State = m.udiag_state;
  // The attributes: each a length (with its own 4 bytes), a type, the value,
  // padded to 4 bytes.
  qsizetype at = body;
  while (at + qsizetype(sizeof(rtattr)) <= end) {
    const rtattr a = At<rtattr>(Reply, at);
    const qsizetype length = a.rta_len;
    if (length < qsizetype(sizeof(rtattr)) || length > end - at) return false;
    const qsizetype value = at + qsizetype(RTA_LENGTH(0));
    const qsizetype size = length - qsizetype(RTA_LENGTH(0));
    switch (a.rta_type) {
      case UNIX_DIAG_NAME:
        Info.Address.Name = Reply.mid(value, size);
        // A path comes with its closing zero byte; a name in the abstract
        // namespace starts with one and is taken as it is.
        if (!Info.Address.Name.startsWith('\0'))
          while (Info.Address.Name.endsWith('\0')) Info.Address.Name.chop(1);
        break;
      case UNIX_DIAG_VFS:
        if (size < qsizetype(sizeof(unix_diag_vfs))) return false;
        Info.Address.HasFile = true;
        Info.Address.FileInode = At<unix_diag_vfs>(Reply, value).udiag_vfs_ino;
        Info.Address.FileDevice = At<unix_diag_vfs>(Reply, value).udiag_vfs_dev;
        break;
      case UNIX_DIAG_PEER:
        if (size < qsizetype(sizeof(quint32))) return false;
        Info.Peer = At<quint32>(Reply, value);
        break;
      default:
        break;
    }
    at += qsizetype(RTA_ALIGN(length));
  }
  // Bytes left over that make no attribute: not an answer the kernel gives.
  return at >= end;
}

quint32 SocketInode(int Fd) {
  struct stat st{};
  if (Fd < 0 || ::fstat(Fd, &st) != 0 || !S_ISSOCK(st.st_mode)) return 0;
  // Socket inodes are counted in 32 bits.
  return st.st_ino <= 0xFFFFFFFFu ? quint32(st.st_ino) : 0;
}

TUnixSocketDiag::TUnixSocketDiag() {
  FSocket = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (FSocket < 0) return;
  const timeval wait{kReplyWaitSeconds, 0};
  ::setsockopt(FSocket, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
}

TUnixSocketDiag::~TUnixSocketDiag() {
  if (FSocket >= 0) ::close(FSocket);
}

bool TUnixSocketDiag::Query(quint32 Inode, TUnixSocketInfo &Info) {
  Info = TUnixSocketInfo();
  if (FSocket < 0 || Inode == 0) return false;
  struct {
    nlmsghdr h;
    unix_diag_req r;
  } q{};
  q.h.nlmsg_len = sizeof q;
  q.h.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  q.h.nlmsg_flags = NLM_F_REQUEST;
  q.h.nlmsg_seq = ++FSeq;
  q.r.sdiag_family = AF_UNIX;
  q.r.udiag_ino = Inode;
  q.r.udiag_show = UDIAG_SHOW_NAME | UDIAG_SHOW_VFS | UDIAG_SHOW_PEER;
  q.r.udiag_cookie[0] = q.r.udiag_cookie[1] = kNoCookie;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(FSocket, &q, sizeof q, 0, reinterpret_cast<sockaddr *>(&kernel), sizeof kernel) != ssize_t(sizeof q))
    return false;
  QByteArray reply(kReplySize, '\0');
  // An answer to an earlier question that timed out is passed over.
  for (;;) {
    sockaddr_nl from{};
    socklen_t fromSize = sizeof from;
    const ssize_t n =
        ::recvfrom(FSocket, reply.data(), size_t(reply.size()), 0, reinterpret_cast<sockaddr *>(&from), &fromSize);
    if (n < 0 && errno == EINTR) continue;
    if (n < qsizetype(NLMSG_HDRLEN) || from.nl_pid != 0) return false;
    const QByteArray answer = reply.left(qsizetype(n));
    if (At<nlmsghdr>(answer, 0).nlmsg_seq != FSeq) continue;
    return ParseUnixDiagReply(answer, FSeq, Inode, Info);
  }
}

bool TUnixSocketDiag::Peer(quint32 Inode, TUnixSocketInfo &Peer) {
  TUnixSocketInfo own;
  Peer = TUnixSocketInfo();
  if (!Query(Inode, own) || own.State != kConnected || own.Peer == 0) return false;
  return Query(own.Peer, Peer) && Peer.Peer == Inode;
}

TUnixServer UnixServerOf(int Fd) {
  TUnixServer server;
  TUnixSocketDiag diag;
  TUnixSocketInfo serving;
  const quint32 own = SocketInode(Fd);
  if (!diag.Peer(own, serving)) return server;
  server.Serving = serving.Inode;
  server.Address = serving.Address;
  // The process that listened there; it is the server when it holds the
  // socket that serves this very connection.
  ucred peer{};
  socklen_t size = sizeof peer;
  if (::getsockopt(Fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.pid <= 0) return server;
  const THeldProcess process(peer.pid);
  const QList<quint32> sockets = process.SocketInodes();
  if (sockets.contains(server.Serving)) server.Sockets = sockets;
  return server;
}

QList<quint32> ConnectionsTo(const THeldProcess &Process, const TUnixServer &Server) {
  QList<quint32> held;
  if (Server.Serving == 0 || !Process.IsOpen()) return held;
  TUnixSocketDiag diag;
  for (const quint32 inode : Process.SocketInodes()) {
    TUnixSocketInfo serving;
    // Only a connection the server accepted on an address of its own counts,
    // not one it made itself (to a message bus, say), whose other end is held
    // by a program it is a client of.
    if (!diag.Peer(inode, serving) || serving.Address.Name.isEmpty()) continue;
    if (Server.Sockets.isEmpty() ? serving.Address == Server.Address : Server.Sockets.contains(serving.Inode))
      held << inode;
  }
  return held;
}

bool HoldsConnectionTo(const THeldProcess &Process, const TUnixServer &Server) {
  return !ConnectionsTo(Process, Server).isEmpty();
}
