// Who made a window and who holds a connection to the X server are read from
// answers this program does not write: any X server it is pointed at answers
// which process made a window (its reply names one process of the asked
// client, or none) and which process each of its clients is (each client
// once), and the kernel answers what a socket is connected to (the answer
// names the asked socket, or is refused).
#include "FuzzSupport.h"

#include "platform/UnixSocketPeers.h"
#include "starter/WindowOwners.h"

#include <QSet>

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  // The first four bytes are the client (or socket, and question) asked
  // about, the rest the answer.
  quint32 client = 0;
  if (Size < sizeof client) return 0;
  memcpy(&client, Data, sizeof client);
  const QByteArray reply(reinterpret_cast<const char *>(Data) + sizeof client, int(Size - sizeof client));
  const qint64 pid = ClientPidOfReply(reply, client);
  if (pid < 0 || pid > qint64(0xFFFFFFFFu)) bvfuzz::Fail("a process id the reply cannot hold");
  if (pid != 0 && !reply.contains(QByteArray(reinterpret_cast<const char *>(&pid), 4)))
    bvfuzz::Fail("a process id the reply does not name");

  // Every client of the server: each named once, with a process the reply
  // names, and the one asked about with the process ClientPidOfReply tells.
  QList<TServerClient> clients;
  const bool told = ClientPidsOfReply(reply, clients);
  if (!told && (!clients.isEmpty() || pid != 0)) bvfuzz::Fail("clients of a reply that tells nothing");
  QSet<quint32> bases;
  qint64 asked = 0;
  for (const TServerClient &c : clients) {
    if (c.Pid <= 0 || c.Pid > qint64(0xFFFFFFFFu)) bvfuzz::Fail("a client's process id the reply cannot hold");
    if (bases.contains(c.Base)) bvfuzz::Fail("a client named twice");
    bases.insert(c.Base);
    if (c.Base == client) asked = c.Pid;
  }
  if (told && asked != pid) bvfuzz::Fail("the clients and the asked client's process disagree");

  TUnixSocketInfo info;
  if (ParseUnixDiagReply(reply, client, client, info)) {
    if (info.Inode != client) bvfuzz::Fail("an answer about another socket taken");
    if (info.Address.Name.size() > reply.size()) bvfuzz::Fail("a socket name longer than the answer");
  }
  return 0;
}
