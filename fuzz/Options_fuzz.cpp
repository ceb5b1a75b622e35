// Command-line words come from anyone who starts a program: the option
// matcher, the reader of option values and the reader of end actions take
// any text.
#include "FuzzSupport.h"

#include "StringUtils.h"
#include "suite/EndActionWords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  const QString arg = QString::fromUtf8(reinterpret_cast<const char *>(Data), int(Size));
  const TProgramArg a = ClassifyArgument(arg);
  QString word;
  if (IsOptionArgument(arg, &word) != (a.Kind == TArgKind::akOption))
    bvfuzz::Fail("the two option rules disagree");
  if (a.Kind != TArgKind::akOption) return 0;
  static const QString options[] = {QStringLiteral("force"), QStringLiteral("ini"), QStringLiteral("end"),
                                    QStringLiteral("backupdir"), QStringLiteral("logmode")};
  for (const QString &opt : options) {
    (void)MatchesOption(a.Text, opt);
    QString s = a.Text;
    if (ReadOptionValue(s, opt)) {
      if (!a.Text.endsWith(s) || s.size() >= a.Text.size()) bvfuzz::Fail("an option value is not the word's tail");
    } else if (s != a.Text) {
      bvfuzz::Fail("a word that did not match was changed");
    }
  }
  TEndActionChoice choice;
  QString error;
  const bool endAction = ReadEndActionOption(a.Text, choice, error);
  if (!endAction && !error.isEmpty()) bvfuzz::Fail("an error for a word that is no end action");
  if (!error.isEmpty() && (choice.Down != dmNone || choice.Suspend != smNone || choice.LockScreen))
    bvfuzz::Fail("a refused value was taken");
  return 0;
}
