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

// The process that a QueryClientIds reply names for the client whose
// resource ids start at ClientBase (the id without the server's resource
// mask); 0 when the reply names none, names two, or is no well-formed reply.
// The number is the server's, unchecked: it may lie beyond pid_max.
qint64 ClientPidOfReply(const QByteArray &Reply, quint32 ClientBase);

// Whether the server answers QueryClientIds (X-Resource 1.2 or later).
bool HasClientIds(xcb_connection_t *Conn);

// The process of the client that made each resource (a window), in order;
// 0 where the server does not tell, and for all of them when it has no
// X-Resource extension.
QList<qint64> ClientPids(xcb_connection_t *Conn, const QList<quint32> &Resources);
