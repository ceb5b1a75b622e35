/*
 * Joins program arguments into one stored text and splits it again, quoting so that blanks and
 * empty arguments survive the round trip; separate helpers prefix option words and dequote paths.
 */
#include "TaskCommandLine.h"

#include "StringUtils.h"

namespace {

bool needsQuotes(const QString &Arg) {
  if (Arg.isEmpty()) return true;
  for (const QChar c : Arg)
    if (c.unicode() <= u' ' || c == u'"' || c == u',') return true;
  return false;
}

}  // namespace

QString OptionArgument(const QString &Word) {
  const QString slashed = u'/' + Word;
  if (IsOptionArgument(slashed)) return slashed;
  return (Word.startsWith(u'-') ? QStringLiteral("--") : QStringLiteral("-")) + Word;
}

QString JoinTaskArguments(const QStringList &Arguments) {
  QStringList parts;
  // An empty argument becomes "", since a bare one would leave only a blank and be lost on
  // splitting.
  for (const QString &a : Arguments) parts << (needsQuotes(a) ? QuotedStr(a, u'"') : a);
  return parts.join(u' ');
}

QStringList SplitTaskArguments(const QString &Text) {
  QStringList args;
  // Reading consumes this copy from the front; the loop ends once only blanks remain.
  QString rest = Text;
  // Each item starts after blanks; a quoted one may hold anything.
  while (!TrimCtlLeft(rest).isEmpty()) args << ReadNextQuotedItem(rest, u' ', u'"');
  return args;
}

QString UnquotePath(const QString &Text, QChar Quote) {
  if (!Text.startsWith(Quote)) return Text;
  // The platform's dequoting: up to the closing quote, doubled quotes inside.
  QString result;
  int i = 1;
  bool closed = false;
  while (i < Text.size()) {
    if (Text.at(i) == Quote) {
      if (i + 1 < Text.size() && Text.at(i + 1) == Quote) {
        result += Quote;
        i += 2;
        continue;
      }
      closed = true;
      break;
    }
    result += Text.at(i++);
  }
  // Without a closing quote the gathered text is dropped: "abc gives an empty text, but """ gives
  // one quote through the fallback below.
  if (!closed) result.clear();
  if (result.isEmpty() && Text.size() > 2 && Text.endsWith(Quote)) return Text.mid(1, Text.size() - 2);
  return result;
}
