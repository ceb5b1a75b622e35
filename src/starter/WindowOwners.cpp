#include "WindowOwners.h"

#include <QHash>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#ifdef BV_HAVE_XCB
#include <xcb/res.h>
#include <xcb/xcb.h>
#endif

namespace {

// An X reply: a 32-byte head, then 4-byte units as many as its length says.
constexpr qsizetype kReplyHead = 32;
constexpr quint8 kReplyType = 1;
constexpr qsizetype kLengthAt = 4;
constexpr qsizetype kCountAt = 8;
// Each id of QueryClientIds: client, mask and value length, then the value.
constexpr qsizetype kIdHead = 12;
// The kind of id that holds a local client's process id.
constexpr quint32 kLocalClientPid = 2;

quint32 Card32(const QByteArray &Data, qsizetype At) {
  quint32 v;
  memcpy(&v, Data.constData() + At, sizeof v);  // the server answers in this machine's byte order
  return v;
}

}  // namespace

bool ClientPidsOfReply(const QByteArray &Reply, QList<TServerClient> &Clients) {
  Clients.clear();
  if (Reply.size() < kReplyHead || quint8(Reply.at(0)) != kReplyType) return false;
  const qint64 body = qint64(Card32(Reply, kLengthAt)) * 4;
  if (body > Reply.size() - kReplyHead) return false;
  const qsizetype end = kReplyHead + qsizetype(body);
  const quint32 count = Card32(Reply, kCountAt);
  QList<TServerClient> named;
  QHash<quint32, qint64> pids;
  qsizetype at = kReplyHead;
  for (quint32 i = 0; i < count; ++i) {
    if (end - at < kIdHead) return false;
    const quint32 client = Card32(Reply, at);
    const quint32 mask = Card32(Reply, at + 4);
    const quint32 length = Card32(Reply, at + 8);
    at += kIdHead;
    if (length % 4 != 0 || length > quint64(end - at)) return false;
    const qint64 pid = mask == kLocalClientPid && length == 4 ? qint64(Card32(Reply, at)) : 0;
    at += qsizetype(length);
    if (pid == 0) continue;
    const auto earlier = pids.constFind(client);
    // Two different processes for one client: the reply is not believed.
    if (earlier != pids.constEnd() && *earlier != pid) return false;
    if (earlier != pids.constEnd()) continue;
    pids.insert(client, pid);
    named << TServerClient{client, pid};
  }
  Clients = named;
  return true;
}

qint64 ClientPidOfReply(const QByteArray &Reply, quint32 ClientBase) {
  QList<TServerClient> clients;
  if (!ClientPidsOfReply(Reply, clients)) return 0;
  for (const TServerClient &c : clients)
    if (c.Base == ClientBase) return c.Pid;
  return 0;
}

#ifdef BV_HAVE_XCB

bool HasClientIds(xcb_connection_t *Conn) {
  // A request of a missing extension would close the connection: asked only
  // when the server has it.
  const xcb_query_extension_reply_t *ext = xcb_get_extension_data(Conn, &xcb_res_id);
  if (!ext || !ext->present) return false;
  std::unique_ptr<xcb_res_query_version_reply_t, decltype(&std::free)> version(
      xcb_res_query_version_reply(Conn, xcb_res_query_version(Conn, 1, 2), nullptr), &std::free);
  return version && (version->server_major > 1 || (version->server_major == 1 && version->server_minor >= 2));
}

QList<qint64> ClientPids(xcb_connection_t *Conn, const QList<quint32> &Resources) {
  QList<qint64> pids(Resources.size(), 0);
  const xcb_query_extension_reply_t *ext = xcb_get_extension_data(Conn, &xcb_res_id);
  if (!ext || !ext->present) return pids;
  const quint32 clientMask = ~xcb_get_setup(Conn)->resource_id_mask;
  // All questions first, then the answers: one round trip for the lot.
  QList<xcb_res_query_client_ids_cookie_t> cookies;
  for (const quint32 id : Resources) {
    // Client 0 would ask for every client of the server.
    const xcb_res_client_id_spec_t spec{id, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    cookies << (id != 0 ? xcb_res_query_client_ids(Conn, 1, &spec) : xcb_res_query_client_ids_cookie_t{0});
  }
  for (qsizetype i = 0; i < Resources.size(); ++i) {
    if (Resources[i] == 0) continue;
    xcb_generic_error_t *error = nullptr;
    xcb_res_query_client_ids_reply_t *reply = xcb_res_query_client_ids_reply(Conn, cookies[i], &error);
    std::free(error);
    if (!reply) continue;
    const QByteArray data(reinterpret_cast<const char *>(reply), kReplyHead + qsizetype(reply->length) * 4);
    std::free(reply);
    pids[i] = ClientPidOfReply(data, Resources[i] & clientMask);
  }
  return pids;
}

bool ServerClients(xcb_connection_t *Conn, QList<TServerClient> &Clients) {
  Clients.clear();
  const xcb_query_extension_reply_t *ext = xcb_get_extension_data(Conn, &xcb_res_id);
  if (!ext || !ext->present) return false;
  // Client 0 asks for every client of the server.
  const xcb_res_client_id_spec_t spec{0, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
  xcb_generic_error_t *error = nullptr;
  xcb_res_query_client_ids_reply_t *reply =
      xcb_res_query_client_ids_reply(Conn, xcb_res_query_client_ids(Conn, 1, &spec), &error);
  std::free(error);
  if (!reply) return false;
  const QByteArray data(reinterpret_cast<const char *>(reply), kReplyHead + qsizetype(reply->length) * 4);
  std::free(reply);
  return ClientPidsOfReply(data, Clients);
}

#else

bool HasClientIds(xcb_connection_t *) { return false; }

bool ServerClients(xcb_connection_t *, QList<TServerClient> &Clients) {
  Clients.clear();
  return false;
}

QList<qint64> ClientPids(xcb_connection_t *, const QList<quint32> &Resources) {
  return QList<qint64>(Resources.size(), 0);
}

#endif
