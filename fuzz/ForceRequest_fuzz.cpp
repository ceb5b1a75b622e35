// Any program of the user may write to BvWatchdog's request socket: the line
// it sends is taken only when it is exactly one of the requests.
#include "FuzzSupport.h"

#include "watchdog/ForceRequest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  const QByteArray line(reinterpret_cast<const char *>(Data), int(Size));
  TForceRequest request = frShow;
  if (!ParseForceRequestLine(line, request)) return 0;
  if (request != frClear && request != frForce && request != frShow) bvfuzz::Fail("a request out of range");
  if (ForceRequestLine(request) != line.trimmed().toLower()) bvfuzz::Fail("a line taken for another request");
  return 0;
}
