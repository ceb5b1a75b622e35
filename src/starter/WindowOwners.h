#pragma once
// Which process made a window, as the X server itself knows it. Any client
// may write any number into a window's _NET_WM_PID; the X-Resource extension
// (1.2, QueryClientIds) instead names the process at the other end of the
// connection that created the window, which the server takes from the kernel
// for a local connection. A client over the network has no such process.
#include <QByteArray>
#include <QList>
#include <QtGlobal>

struct xcb_connection_t;

// A client of the X server and the process the server names for it.
struct TServerClient {
  quint32 Base = 0;  // its resource ids without the server's resource mask
  qint64 Pid = 0;
  bool operator==(const TServerClient &Other) const { return Base == Other.Base && Pid == Other.Pid; }
};

// The clients that a QueryClientIds reply names a process for, each once, in
// the reply's order (clients it names none for are left out); false when it
// names two processes for one client or is no well-formed reply. The
// numbers are the server's, unchecked.
bool ClientPidsOfReply(const QByteArray &Reply, QList<TServerClient> &Clients);

// The process that a QueryClientIds reply names for the client whose
// resource ids start at ClientBase (the id without the server's resource
// mask); 0 when the reply names none, names two for any client, or is no
// well-formed reply.
// The number is the server's, unchecked: it may lie beyond pid_max.
qint64 ClientPidOfReply(const QByteArray &Reply, quint32 ClientBase);

// Whether the server answers QueryClientIds (X-Resource 1.2 or later).
bool HasClientIds(xcb_connection_t *Conn);

// The process of the client that made each resource (a window), in order;
// 0 where the server does not tell, and for all of them when it has no
// X-Resource extension.
QList<qint64> ClientPids(xcb_connection_t *Conn, const QList<quint32> &Resources);

// Every client the server names a process for, as it names them now; a
// client whose connection closed but whose windows it keeps (close-down mode
// "retain") is among them with the process that made it. False when it
// cannot tell (no X-Resource extension, no reply).
bool ServerClients(xcb_connection_t *Conn, QList<TServerClient> &Clients);
