#pragma once
// What every harness shares: a private folder tree that stands in for HOME and
// the XDG folders (so nothing a harness does reaches the real ones), a scratch
// folder for the files a harness writes, an application object for code that
// asks for one, and a small reader that splits an input into parts.
//
// Linking this unit defines LLVMFuzzerInitialize, which libFuzzer and the
// regression driver both call before the first input.
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace bvfuzz {

// The scratch folder (empty at every call of ResetScratch).
QString ScratchDir();
// Removes everything below the scratch folder.
void ResetScratch();
// Writes Data to Name below the scratch folder and returns its full path.
QString WriteScratchFile(const QString &Name, const QByteArray &Data);
// Reads a file below the scratch folder (empty when missing).
QByteArray ReadScratchFile(const QString &Name);

// Ends the process with a message: a property a harness checks did not hold.
[[noreturn]] void Fail(const char *What);

// Takes an input apart: single bytes, and byte runs up to a separator.
class TInput {
 public:
  TInput(const uint8_t *Data, size_t Size) : FData(reinterpret_cast<const char *>(Data), int(Size)) {}
  bool AtEnd() const { return FPos >= FData.size(); }
  // The next byte, 0 at the end.
  quint8 Byte();
  // The bytes up to the next Sep (not included), or the rest.
  QByteArray Until(char Sep);
  // The rest of the input.
  QByteArray Rest();

 private:
  QByteArray FData;
  int FPos = 0;
};

}  // namespace bvfuzz
