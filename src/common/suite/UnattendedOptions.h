#pragma once
// What an unattended run refuses on its command line before anything runs.
// Nobody watches such a run: an option passed over, or taken for another,
// would make it go its own way and still report success (the machine left
// on after "/edn:shutdown", folders left out after "/e:hybrid" was read as
// "/exclude:hybrid"). Of the arguments that are options (ClassifyArgument),
// the first is refused that
//   - names none of the program's options ("/shutdown", "--end=shutdown",
//     "/force:x", a lone "/"),
//   - names options that take a value without giving one ("/end", "/ini"),
//   - or is a shortening that fits more than one option, unless its meaning
//     is fixed ("/l:de" is "lang", "/i:x" "ini", "/p" "portable") and its
//     value is not one that an end or suspend option it fits takes (in
//     Mailkeep "/e:temp*" is "exclude", "/e:hybrid" is refused).
// Whole names, and shortenings that fit one option, are taken. Every program
// takes the start-up options "lang", "ini", "portable" and "design" besides
// its own. A program that hands the options it does not know on to the main
// backup program refuses only the shortenings that fit several of its own.
#include <QString>
#include <QStringList>

#include <vector>

enum TOptionForm {
  ofBare,       // "/name"
  ofValued,     // "/name:value"
  ofEndAction,  // "/end:value" or "/suspend:value", the words of suite/EndActionWords.h
};

struct TOptionName {
  const char *Name;  // lower case
  TOptionForm Form;
};

struct TProgramOptions {
  // The program's own options; the start-up ones are added.
  std::vector<TOptionName> Options;
  // Shortenings whose meaning is fixed although they fit several options:
  // the word as typed before the colon ("l" of "/l:de") and its form (bare or
  // valued). The start-up ones are added.
  std::vector<TOptionName> Fixed;
  // Options that name none of the program's go on to the main backup program.
  bool HandsOnOthers = false;
};

enum TOptionRefusal {
  orNone,
  orUnknown,    // names no option
  orNoValue,    // names options with a value, without one
  orAmbiguous,  // fits several options
};

struct TRefusedOption {
  TOptionRefusal Reason = orNone;
  QString Argument;  // as given
  QStringList Fits;  // the options it names (orNoValue, orAmbiguous)
  QString Message;   // says so and names the argument; empty when nothing is refused
};

// The first argument of Args (the program's arguments without its name) that
// an unattended run of Program refuses; Reason orNone when there is none.
TRefusedOption FindRefusedOption(const TProgramOptions &Program, const QStringList &Args);

// Names that shortcuts and scheduled tasks give a program as an argument of
// their own (a group, a schedule, a profile) reach it only when the command
// line does not take them for an option (ClassifyArgument): "- Nightly -"
// and "/Weekly" do not, "/home/u/x" does. Why Name cannot be so given, the
// reason told where such a name is refused; empty when it can.
QString OptionLikeNameError(const QString &Name);
// Shown, the text a window shows for Name (Name itself, or a display name),
// followed by a short note when no command line can name Name.
QString MarkOptionLikeName(const QString &Name, const QString &Shown);
