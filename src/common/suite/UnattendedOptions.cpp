#include "UnattendedOptions.h"

#include "EndActionWords.h"
#include "GnuGetText.h"
#include "StringFormat.h"
#include "StringUtils.h"

#include <iterator>

namespace {

// Read by the language start-up ("lang", "ini", "portable") and by the icon
// sets ("design", with "ini" and "portable") of every program.
const TOptionName kStartUpOptions[] = {
    {"lang", ofValued}, {"ini", ofValued}, {"portable", ofBare}, {"design", ofValued}};
// The language start-up's order makes "/l:de" "lang", "/i:x" "ini" and "/p"
// "portable", whatever else they fit.
const TOptionName kStartUpFixed[] = {{"l", ofValued}, {"i", ofValued}, {"p", ofBare}};

template <size_t N>
std::vector<TOptionName> withStartUp(std::vector<TOptionName> Own, const TOptionName (&StartUp)[N]) {
  Own.insert(Own.end(), std::begin(StartUp), std::end(StartUp));
  return Own;
}

bool isValued(TOptionForm Form) { return Form != ofBare; }

// The names of the options, bare or valued, that Word is a leading part of.
QStringList fitting(const std::vector<TOptionName> &Options, const QString &Word, bool Valued) {
  QStringList names;
  for (const TOptionName &o : Options) {
    const QString name = QLatin1String(o.Name);
    if (isValued(o.Form) == Valued && MatchesOption(Word, name) && !names.contains(name)) names << name;
  }
  return names;
}

// Value is a word of an end or suspend option among Names.
bool isEndActionWord(const std::vector<TOptionName> &Options, const QStringList &Names, const QString &Value) {
  for (const TOptionName &o : Options) {
    if (o.Form != ofEndAction || !Names.contains(QLatin1String(o.Name))) continue;
    TEndActionChoice choice;
    QString error;
    if (ReadEndActionOption(QLatin1String(o.Name) + QLatin1Char(':') + Value, choice, error) && error.isEmpty())
      return true;
  }
  return false;
}

bool isFixed(const std::vector<TOptionName> &Fixed, const QString &Word, bool Valued) {
  for (const TOptionName &f : Fixed)
    if (isValued(f.Form) == Valued && SameOptionWord(Word, QLatin1String(f.Name))) return true;
  return false;
}

QString slashed(const QStringList &Names, const QString &After = QString()) {
  QStringList out;
  for (const QString &n : Names) out << QLatin1Char('/') + n + After;
  return out.join(QStringLiteral(", "));
}

QString allOptions(const std::vector<TOptionName> &Options) {
  QStringList names;
  for (const TOptionName &o : Options)
    if (!names.contains(QLatin1String(o.Name))) names << QLatin1String(o.Name);
  return slashed(names);
}

QString message(const TRefusedOption &R, const std::vector<TOptionName> &Options) {
  switch (R.Reason) {
    case orUnknown:
      return SafeFormat(BvTr("Unknown option \"%s\". Accepted options: %s. Nothing was run."), R.Argument,
                        allOptions(Options));
    case orNoValue:
      return SafeFormat(BvTr("The option \"%s\" needs a value after a colon (%s). Nothing was run."), R.Argument,
                        slashed(R.Fits, QStringLiteral(":...")));
    case orAmbiguous:
      return SafeFormat(BvTr("The option \"%s\" is short for more than one option (%s): write more of its name. "
                             "Nothing was run."),
                        R.Argument, slashed(R.Fits));
    case orNone: break;
  }
  return QString();
}

// Why an unattended run refuses the option word Word; orNone when it does not.
TOptionRefusal refusal(const std::vector<TOptionName> &Options, const std::vector<TOptionName> &Fixed,
                       const QString &Word, QStringList &Fits) {
  const int colon = Word.indexOf(QLatin1Char(':'));
  // A valued option is named before its colon; a bare one never has a colon.
  const bool valued = colon >= 0;
  const QString name = valued ? Word.left(colon) : Word;
  Fits = fitting(Options, name, valued);
  if (Fits.size() > 1) {
    // Taken for the fixed meaning, a value meant for an end action would be lost.
    const bool fixed =
        isFixed(Fixed, name, valued) && !isEndActionWord(Options, Fits, valued ? Word.mid(colon + 1) : QString());
    return fixed ? orNone : orAmbiguous;
  }
  if (Fits.size() == 1) return orNone;
  if (!valued) {
    Fits = fitting(Options, name, true);
    if (!Fits.isEmpty()) return orNoValue;
  }
  return orUnknown;
}

}  // namespace

TRefusedOption FindRefusedOption(const TProgramOptions &Program, const QStringList &Args) {
  const std::vector<TOptionName> options = withStartUp(Program.Options, kStartUpOptions);
  const std::vector<TOptionName> fixed = withStartUp(Program.Fixed, kStartUpFixed);
  TRefusedOption r;
  for (const QString &arg : Args) {
    const TProgramArg a = ClassifyArgument(arg);
    if (a.Kind != TArgKind::akOption) continue;
    QStringList fits;
    const TOptionRefusal reason = refusal(options, fixed, a.Text, fits);
    // What names none of the program's options is the backup program's to judge.
    if (reason == orNone || (Program.HandsOnOthers && reason != orAmbiguous)) continue;
    r.Reason = reason;
    r.Argument = arg;
    r.Fits = fits;
    r.Message = message(r, options);
    return r;
  }
  return r;
}

QString OptionLikeNameError(const QString &Name) {
  if (!IsOptionArgument(Name)) return QString();
  return SafeFormat(BvTr("The name \"%s\" begins with \"%s\": a command line takes it for an option, so no shortcut "
                         "or scheduled task can name it."),
                    Name, Name.left(1));
}

QString MarkOptionLikeName(const QString &Name, const QString &Shown) {
  if (!IsOptionArgument(Name)) return Shown;
  return Shown + QStringLiteral("  ") + BvTr("(no shortcuts or tasks)");
}
