#pragma once
// Who is at the other end of a local (Unix) socket connection, as the kernel
// tells it (sock_diag): which socket serves it, the address it was accepted
// on, and whether a process holds a connection to a given server. A server
// found so is the very one a connection of this program reached, not one
// that a name or a number seen earlier points at.
#include "HeldProcess.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>

// The address a socket is bound to: a path, with the device and inode of its
// socket file, or a name in the abstract namespace (starting with a zero
// byte). A server's accepted connections carry the address they came in on.
struct TSocketAddress {
  QByteArray Name;  // empty: not bound
  bool HasFile = false;
  quint32 FileDevice = 0;
  quint32 FileInode = 0;
  bool operator==(const TSocketAddress &Other) const {
    return Name == Other.Name && HasFile == Other.HasFile && FileDevice == Other.FileDevice &&
           FileInode == Other.FileInode;
  }
};

// What the kernel tells about one Unix socket of this network namespace.
struct TUnixSocketInfo {
  quint32 Inode = 0;
  quint8 State = 0;  // as in TCP: 1 connected, 10 listening
  quint32 Peer = 0;  // the socket at the other end; 0 when there is none
  TSocketAddress Address;
};

// Reads the kernel's answer to the question about the socket Inode (request
// Seq); false when it is an error, cut, about another socket, or no answer.
bool ParseUnixDiagReply(const QByteArray &Reply, quint32 Seq, quint32 Inode, TUnixSocketInfo &Info);

// The inode of a socket descriptor of this process; 0 when it is no socket.
quint32 SocketInode(int Fd);

// Questions to the kernel about Unix sockets.
class TUnixSocketDiag {
 public:
  TUnixSocketDiag();
  ~TUnixSocketDiag();
  TUnixSocketDiag(const TUnixSocketDiag &) = delete;
  TUnixSocketDiag &operator=(const TUnixSocketDiag &) = delete;

  // False when the socket is unknown (gone, no Unix socket, another
  // network namespace's) or the kernel cannot be asked.
  bool Query(quint32 Inode, TUnixSocketInfo &Info);
  // The socket at the other end of a connected socket, which names that
  // socket as its own other end; false when it is not connected.
  bool Peer(quint32 Inode, TUnixSocketInfo &Peer);

 private:
  int FSocket = -1;
  quint32 FSeq = 0;
};

// The server a connected Unix socket of this program reached: the socket
// that serves the connection there and the address it was accepted on, and,
// where the server's descriptors can be read (a process of this user), all
// the sockets it holds.
struct TUnixServer {
  quint32 Serving = 0;  // 0: not a connected Unix socket
  TSocketAddress Address;
  QList<quint32> Sockets;
};
TUnixServer UnixServerOf(int Fd);

// Whether a process holds a connection to the server: a connected socket
// whose other end the server accepted on an address of its own and holds,
// or, where the server's sockets are not known, whose other end came in on
// the same address as the server's connection to this program. Sockets are
// seen in this program's network namespace only: a process in another one
// (a sandbox) shows no connection.
bool HoldsConnectionTo(const THeldProcess &Process, const TUnixServer &Server);
// Its connections to the server, as HoldsConnectionTo counts them: its own
// sockets (inodes), each once; empty when it holds none.
QList<quint32> ConnectionsTo(const THeldProcess &Process, const TUnixServer &Server);
