// A shortcut's options come back from its launcher, which anyone may have
// edited: the reader takes any text, and what the dialog writes from it reads
// back to the very same options.
#include "FuzzSupport.h"

#include "sched/ui/DesktopIconOptions.h"

namespace {

QString readAndWrite(const QString &Text) {
  TDesktopIconOptions o;
  ParseDesktopIconOptions(Text, o);
  if (o.Status < 0 || o.Status >= ShortcutStatusCount) bvfuzz::Fail("a status outside the list");
  if (o.Action < saNone || o.Action >= ShortcutActionCount) bvfuzz::Fail("an action outside the list");
  return BuildDesktopIconOptions(o);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char *>(Data), int(Size));
  (void)ShortcutOptionArguments(text);
  const QString written = readAndWrite(text);
  if (readAndWrite(written) != written) bvfuzz::Fail("written options do not read back the same");
  return 0;
}
