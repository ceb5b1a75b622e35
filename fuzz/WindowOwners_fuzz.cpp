// Any X server this program is pointed at answers the question which process
// made a window: its reply names one process of the asked client, or none.
#include "FuzzSupport.h"

#include "starter/WindowOwners.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  // The first four bytes are the client asked about, the rest the reply.
  quint32 client = 0;
  if (Size < sizeof client) return 0;
  memcpy(&client, Data, sizeof client);
  const QByteArray reply(reinterpret_cast<const char *>(Data) + sizeof client, int(Size - sizeof client));
  const qint64 pid = ClientPidOfReply(reply, client);
  if (pid < 0 || pid > qint64(0xFFFFFFFFu)) bvfuzz::Fail("a process id the reply cannot hold");
  if (pid != 0 && !reply.contains(QByteArray(reinterpret_cast<const char *>(&pid), 4)))
    bvfuzz::Fail("a process id the reply does not name");
  return 0;
}
