// Command-line words come from anyone who starts a program: the option
// matcher, the reader of option values, the reader of end actions, the
// check of an unattended run's arguments and the check of names given to a
// program as an argument of their own take any text. The whole input is
// one argument; split at line breaks it is a command line.
#include "FuzzSupport.h"

#include "StringUtils.h"
#include "suite/EndActionWords.h"
#include "suite/UnattendedOptions.h"

namespace {

void checkOneArgument(const QString &Arg) {
  const TProgramArg a = ClassifyArgument(Arg);
  QString word;
  if (IsOptionArgument(Arg, &word) != (a.Kind == TArgKind::akOption)) bvfuzz::Fail("the two option rules disagree");
  // The input as a group, schedule or profile name: refused exactly when a
  // command line would take it for an option, and then named.
  const QString nameError = OptionLikeNameError(Arg);
  if (nameError.isEmpty() == (a.Kind == TArgKind::akOption)) bvfuzz::Fail("a name refused or taken against the rule");
  if (!nameError.isEmpty() && !nameError.contains(Arg)) bvfuzz::Fail("a refused name is not named");
  if (!MarkOptionLikeName(Arg, Arg).startsWith(Arg)) bvfuzz::Fail("a name shown without its text");
  if (a.Kind != TArgKind::akOption) return;
  static const QString options[] = {QStringLiteral("force"), QStringLiteral("ini"), QStringLiteral("end"),
                                    QStringLiteral("backupdir"), QStringLiteral("logmode")};
  for (const QString &opt : options) {
    const bool matches = MatchesOption(a.Text, opt);
    // Only A-Z fold: a word that matches spells a leading part of the name in ASCII.
    if (matches && a.Text.toLatin1().toLower() != opt.left(a.Text.size()).toLatin1())
      bvfuzz::Fail("a word matched that does not spell the option");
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
}

// What the unattended runs refuse: the first refused argument, told by name.
void checkCommandLine(const QStringList &Args, bool HandsOnOthers) {
  const TProgramOptions program{{{"force", ofBare},
                                 {"exclude", ofValued},
                                 {"end", ofEndAction},
                                 {"suspend", ofEndAction},
                                 {"status", ofValued},
                                 {"prompt", ofBare}},
                                {{"e", ofValued}},
                                HandsOnOthers};
  const TRefusedOption r = FindRefusedOption(program, Args);
  if (r.Reason == orNone) {
    if (!r.Message.isEmpty() || !r.Argument.isEmpty()) bvfuzz::Fail("a message without a refusal");
    return;
  }
  if (!Args.contains(r.Argument) || !IsOptionArgument(r.Argument))
    bvfuzz::Fail("the refused argument is no option given");
  if (!r.Message.contains(r.Argument)) bvfuzz::Fail("the message does not name the argument");
  if (r.Reason != orUnknown && r.Fits.isEmpty()) bvfuzz::Fail("no option named for a refusal by name");
  if (r.Reason == orAmbiguous && r.Fits.size() < 2) bvfuzz::Fail("ambiguous with fewer than two options");
  if (HandsOnOthers && r.Reason != orAmbiguous) bvfuzz::Fail("an option for the backup program was refused");
  // Nothing before it is refused on its own.
  for (const QString &arg : Args) {
    if (arg == r.Argument) break;
    if (FindRefusedOption(program, {arg}).Reason != orNone) bvfuzz::Fail("an earlier refused argument was passed");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  const QString input = QString::fromUtf8(reinterpret_cast<const char *>(Data), int(Size));
  checkOneArgument(input);
  const QStringList args = input.split(QLatin1Char('\n'));
  for (bool handsOn : {false, true}) checkCommandLine(args, handsOn);
  return 0;
}
