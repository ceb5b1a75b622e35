/*
 * Packs suite error codes into HRESULT statuses and takes them out again.
 */
#include "DeviceBackend.h"

HRESULT DeviceError(int Code) { return HResultFromError(Code); }

// A status in another form than 0x8007xxxx comes back whole, so it stays negative and cannot pass
// for success: 0x80070015 gives 21, 0x80004005 gives itself.
int DeviceErrorCode(HRESULT Result) {
  if (Result >= 0) return 0;
  const quint32 r = quint32(Result);
  return (r & 0xFFFF0000u) == 0x80070000u ? int(r & 0xFFFFu) : Result;
}
