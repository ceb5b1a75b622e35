/*
 * Compiles file masks into tokens, matches names against them, and builds on that a filter with
 * include and exclude modes and a sorted name list. SetFilter completes and checks the mask text,
 * Compile breaks it into items, and MatchesFilter only reads the compiled result. Whatever changes
 * the mask, the separator or the text must therefore call Compile again before the next match.
 * Masks and names are handled as UTF-32, so a character outside the basic plane still counts as
 * one for "?" and for sets.
 */
#include "TextFilter.h"

#include "GnuGetText.h"
#include "StringUtils.h"

#include <string>
#include <vector>

namespace {

// One step of a compiled mask; all but a star take exactly one character.
struct TMaskToken {
  // ch is used by Literal and ranges by Set alone; a single set member is stored as a range from
  // itself to itself.
  enum Kind { Literal, Any, Star, Set } kind = Literal;
  char32_t ch = 0;
  bool negated = false;
  std::vector<std::pair<char32_t, char32_t>> ranges;
};

[[noreturn]] void IllegalMask() { throw EFilterError(BvTrRes("Illegal mask!")); }

// "[!a-cx]" becomes one negated Set with the ranges a to c and x to x. Inside a set "*" and "?"
// are plain members, and the first "]" closes it.
std::vector<TMaskToken> CompileMask(const std::u32string &m) {
  std::vector<TMaskToken> toks;
  const size_t n = m.size();
  for (size_t i = 0; i < n; ++i) {
    const char32_t c = m[i];
    TMaskToken t;
    if (c == U'*') {
      // A run of stars means the same as one, so the extra ones are dropped.
      if (!toks.empty() && toks.back().kind == TMaskToken::Star) continue;
      t.kind = TMaskToken::Star;
    } else if (c == U'?') {
      t.kind = TMaskToken::Any;
    } else if (c == U'[') {
      t.kind = TMaskToken::Set;
      ++i;
      if (i < n && m[i] == U'!') {
        t.negated = true;
        ++i;
      }
      if (i >= n || m[i] == U']') IllegalMask();  // unclosed or empty set
      while (i < n && m[i] != U']') {
        const char32_t lo = m[i];
        if (i + 1 < n && m[i + 1] == U'-') {
          if (i + 2 >= n || m[i + 2] == U']') IllegalMask();  // range without an end
          const char32_t hi = m[i + 2];
          if (hi < lo) IllegalMask();
          t.ranges.emplace_back(lo, hi);
          // Steps over start, dash and end together, to the next member or the closing bracket.
          i += 3;
        } else {
          t.ranges.emplace_back(lo, lo);
          ++i;
        }
      }
      if (i >= n) IllegalMask();  // no closing bracket
    } else {
      t.ch = c;
    }
    toks.push_back(std::move(t));
  }
  return toks;
}

char32_t Fold(char32_t c) { return QChar::toCaseFolded(c); }

bool InRanges(const TMaskToken &t, char32_t c) {
  for (const auto &r : t.ranges)
    if (c >= r.first && c <= r.second) return true;
  return false;
}

// Ranges keep the case they were written in, so without case the character is tried in lower,
// upper and folded form: "b" falls in "[A-C]" through "B". Negation comes last, so "[!a]" then
// refuses "A" too.
bool TokenMatches(const TMaskToken &t, char32_t c, Qt::CaseSensitivity cs) {
  switch (t.kind) {
    case TMaskToken::Any:
      return true;
    case TMaskToken::Literal:
      return cs == Qt::CaseSensitive ? t.ch == c : Fold(t.ch) == Fold(c);
    case TMaskToken::Set: {
      bool in = InRanges(t, c);
      if (!in && cs == Qt::CaseInsensitive)
        in = InRanges(t, QChar::toLower(c)) || InRanges(t, QChar::toUpper(c)) || InRanges(t, Fold(c));
      return in != t.negated;
    }
    case TMaskToken::Star:
      break;
  }
  return false;
}

// A star remembers where it was met, so a mismatch later retries it one
// character further on: no recursion, and time bounded by text × mask.
bool MatchTokens(const std::vector<TMaskToken> &toks, const std::u32string &s, Qt::CaseSensitivity cs) {
  const size_t n = s.size(), m = toks.size();
  size_t t = 0, p = 0, starP = std::u32string::npos, starT = 0;
  while (t < n) {
    if (p < m && toks[p].kind == TMaskToken::Star) {
      starP = p++;
      starT = t;
    } else if (p < m && TokenMatches(toks[p], s[t], cs)) {
      ++t;
      ++p;
    } else if (starP != std::u32string::npos) {
      // Only the latest star is retried; lengthening an earlier one could not allow a match that
      // this one misses.
      p = starP + 1;
      t = ++starT;
    } else {
      return false;
    }
  }
  while (p < m && toks[p].kind == TMaskToken::Star) ++p;
  return p == m;
}

// The last path component holds a dot.
bool HasExtension(const QString &S) {
  const int dot = S.lastIndexOf(QLatin1Char('.'));
  return dot >= 0 && dot > S.lastIndexOf(QLatin1Char('/'));
}

}  // namespace

bool MatchesMask(const QString &Name, const QString &Mask, Qt::CaseSensitivity Cs) {
  const std::vector<TMaskToken> toks = CompileMask(Mask.toStdU32String());
  return MatchTokens(toks, Name.toStdU32String(), Cs);
}

bool IsValidMask(const QString &Mask) {
  try {
    CompileMask(Mask.toStdU32String());
    return true;
  } catch (const EFilterError &) {
    return false;
  }
}

// ---------------------------------------------------------------------------

TTextFilter::TTextFilter(bool AIsFileFilter, bool AIgnoreCase) : FIsFileFilter(AIsFileFilter) {
  if (AIgnoreCase) FExpression.setPatternOptions(QRegularExpression::CaseInsensitiveOption);
  FExpression.setPattern(QStringLiteral("."));
  Reset();
}

// The text was completed when it was first set and is not completed again here.
void TTextFilter::Assign(const TTextFilter &AFilter) {
  FRegExp = AFilter.FRegExp;
  FMode = AFilter.FMode;
  FMask = AFilter.FMask;
  FSep = AFilter.FSep;
  Compile();  // this filter's file-filter flag decides about names without extension
  // Without its expression a copied expression filter would match everything.
  FExpression.setPattern(AFilter.FExpression.pattern());
}

void TTextFilter::Reset() {
  FRegExp = false;
  FMode = fmOff;
  FMask = QStringLiteral("*");
  Compile();
}

QString TTextFilter::Filter() const { return FRegExp ? FExpression.pattern() : FMask; }

QString TTextFilter::MatchAll() const { return FRegExp ? QStringLiteral(".") : QStringLiteral("*"); }

// Sets the expression or the mask list, depending on the current kind, and leaves the other alone.
// In a file filter "readme|!tmp" is stored as "readme.*|!tmp.*", which is also what Filter
// returns.
void TTextFilter::SetFilter(const QString &V) {
  if (FRegExp) {
    if (V.isEmpty()) {
      FExpression.setPattern(QStringLiteral("."));
      return;
    }
    FExpression.setPattern(V);
    if (!FExpression.isValid()) {
      FExpression.setPattern(QStringLiteral("."));
      throw EFilterError(BvTrRes("Illegal regular expression!"));
    }
    return;
  }
  if (V.isEmpty()) {
    FMask = QStringLiteral("*");
    Compile();
    return;
  }
  QStringList items = V.split(FSep);
  if (FIsFileFilter) {
    for (QString &item : items) {
      QString core = item;
      while (core.startsWith(QLatin1Char('+')) || core.startsWith(QLatin1Char('!'))) core.remove(0, 1);
      // "*" stays as it is: it already takes every name.
      if (core.isEmpty() || core == QLatin1String("*") || HasExtension(item)) continue;
      item += QLatin1String(".*");
    }
  }
  const QString mask = items.join(FSep);
  for (const QString &item : items) {
    if (!IsValidMask(item)) {
      // The fallback is compiled before the throw, so a caller that catches the error still holds
      // a working filter.
      FMask = QStringLiteral("*");
      Compile();
      IllegalMask();
    }
  }
  FMask = mask;
  Compile();
}

struct TTextFilter::TCompiled {
  struct TItem {
    bool negated = false;
    bool takesBareName = false;  // ends with "." or ".*": also stands for a name without extension
    bool malformed = false;
    std::vector<TMaskToken> tokens;
  };
  bool all = false;
  std::vector<TItem> items;
};

// Builds a fresh object and swaps it in at the end, because copies of the filter may still share
// the old one.
void TTextFilter::Compile() {
  auto c = std::make_shared<TCompiled>();
  QString s = FMask;
  c->all = s.startsWith(QLatin1Char('+'));
  if (c->all) s.remove(0, 1);
  if (!s.isEmpty()) {
    for (QString item : s.split(FSep)) {
      if (item.isEmpty()) continue;  // an empty item changes nothing
      TCompiled::TItem it;
      if (item.startsWith(QLatin1Char('!'))) {
        it.negated = true;
        item.remove(0, 1);
      }
      // "name." and "name.*" also stand for the name without extension.
      it.takesBareName = FIsFileFilter && (item.endsWith(QLatin1Char('.')) || item.endsWith(QLatin1String(".*")));
      try {
        it.tokens = CompileMask(item.toStdU32String());
      } catch (const EFilterError &) {
        // SetFilter refuses bad masks, but SetSeparator splits the stored text anew: "[a;b]" is
        // valid with "|" and falls into "[a" and "b]" with ";".
        it.malformed = true;  // never matches
      }
      c->items.push_back(std::move(it));
    }
  }
  FCompiled = std::move(c);
}

void TTextFilter::SetSeparator(QChar ASep) {
  FSep = ASep;
  Compile();
}

// Without "+", the loop stops at the first item that holds; with it, at the first that fails.
// "+!*.bak|!*.tmp" lets "a.txt" through and stops "x.tmp" at the second item. With no items the
// result stays true.
bool TTextFilter::MatchesFilter(const QString &AText) const {
  if (FMode == fmOff) return true;
  bool result = true;
  if (FRegExp) {
    result = FExpression.match(AText).hasMatch();
  } else if (FCompiled) {
    const std::u32string text = AText.toStdU32String();
    const bool bare = !HasExtension(AText);
    const bool all = FCompiled->all;
    for (const TCompiled::TItem &it : FCompiled->items) {
      bool m = false;
      if (!it.malformed) {
        // "readme" is tested as "readme.", which "readme.*" matches with an empty star. A
        // malformed item skips the negation as well, so "!" cannot turn it into a match.
        m = bare && it.takesBareName ? MatchTokens(it.tokens, text + U'.', FMaskCase)
                                     : MatchTokens(it.tokens, text, FMaskCase);
        m = m != it.negated;
      }
      result = all ? (result && m) : m;
      if (result != all) break;
    }
  }
  return FMode == fmExclude ? !result : result;
}

// ---------------------------------------------------------------------------

int TMatchList::Find(const QString &S, bool &Found) const {
  int lo = 0, hi = int(FItems.size());
  Found = false;
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    int c = QString::compare(FItems.at(mid), S, Qt::CaseInsensitive);
    if (c == 0 && FCs == Qt::CaseSensitive) c = QString::compare(FItems.at(mid), S, Qt::CaseSensitive);
    if (c == 0) {
      Found = true;
      return mid;
    }
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

int TMatchList::Add(const QString &S) {
  bool found;
  const int i = Find(S, found);
  // Inserting at the place Find gives is what keeps the list sorted and free of duplicates.
  if (!found) FItems.insert(i, S);
  return i;
}

void TMatchList::AddStrings(const QStringList &List) {
  for (const QString &s : List) Add(s);
}

int TMatchList::IndexOf(const QString &S) const {
  bool found;
  const int i = Find(S, found);
  return found ? i : -1;
}

void TMatchList::Delete(int Index) {
  if (Index >= 0 && Index < FItems.size()) FItems.removeAt(Index);
}

bool TMatchList::Remove(const QString &S) {
  const int i = IndexOf(S);
  if (i < 0) return false;
  FItems.removeAt(i);
  return true;
}

void TMatchList::Assign(const TMatchList &Source) {
  // Clearing first would empty the source as well if it were this list.
  if (&Source == this) return;
  FItems.clear();
  // Added one by one because the source may follow another case rule: "A.txt" and "a.txt" become
  // one entry in a list that ignores case, and the first is kept.
  AddStrings(Source.FItems);
}

QString TMatchList::CommaText() const { return ListToCommaText(FItems); }

// Replaces the whole list; the order and duplicates of the text are not kept.
void TMatchList::SetCommaText(const QString &Text) {
  FItems.clear();
  AddStrings(CommaTextToList(Text));
}
