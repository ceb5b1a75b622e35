/*
 * Text helpers in layers: option words are classified and then matched by abbreviation, list
 * readers cut items off the front of a text, comma text is read and written as a pair, and
 * integers and Windows-1252 bytes are converted. The readers take the caller's text by reference
 * and remove what they return together with its delimiter, so that text is itself the cursor and a
 * loop ends when it is empty. Failure is reported by a result, a default or a flag. Nothing is
 * kept between calls; the one outside influence is the default QLocale in ChangeTextCase.
 */
#include "StringUtils.h"

#include "GnuGetText.h"

#include <QLocale>
#include <QStringDecoder>

#include <algorithm>
#include <functional>
#include <limits>

// ---------------------------------------------------------------------------
// Command-line options

TProgramArg ClassifyArgument(const QString &Arg) {
  TProgramArg r;
  if (Arg.isEmpty()) return r;
  const QChar first = Arg.at(0);
  if (first == QLatin1Char('-')) {
    r.Kind = TArgKind::akOption;
    // GNU-style "--name" is the same option as "-name".
    r.Text = Arg.startsWith(QLatin1String("--")) ? Arg.mid(2) : Arg.mid(1);
    return r;
  }
  if (first == QLatin1Char('/')) {
    const int colon = Arg.indexOf(QLatin1Char(':'));
    const QString head = colon < 0 ? Arg : Arg.left(colon);
    // The search starts at 1 to step over the leading slash. For "/home/u/a:b" the head is
    // "/home/u/a", whose second slash makes it positional. A lone "/" becomes an option with an
    // empty Text, which MatchesOption refuses.
    if (head.indexOf(QLatin1Char('/'), 1) < 0) {
      r.Kind = TArgKind::akOption;
      r.Text = Arg.mid(1);
      return r;
    }
  }
  r.Kind = TArgKind::akPositional;
  r.Text = Arg;
  return r;
}

bool IsOptionArgument(const QString &Arg, QString *Word) {
  const TProgramArg a = ClassifyArgument(Arg);
  if (a.Kind != TArgKind::akOption) return false;
  // Word is written only for an option, so the caller's text survives a false result.
  if (Word) *Word = a.Text;
  return true;
}

namespace {

// Text equals the first Text.size() characters of Word (lower case) with
// A-Z folded. Folding nothing else keeps a word of the command line from
// meaning what it does not spell: Unicode folding takes the long s for an
// s, and a Turkish lower case makes "INI" no "ini".
bool isAsciiFoldedPrefix(const QString &Text, const QString &Word) {
  // Also keeps Word.at(i) below within range. Only Text is folded, so a capital letter in Word
  // could never match.
  if (Text.size() > Word.size()) return false;
  for (int i = 0; i < Text.size(); ++i) {
    char16_t c = Text.at(i).unicode();
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    if (c != Word.at(i).unicode()) return false;
  }
  return true;
}

}  // namespace

bool MatchesOption(const QString &Text, const QString &Option) {
  // An empty word would otherwise match the first option tested.
  return !Text.isEmpty() && isAsciiFoldedPrefix(Text, Option);
}

bool SameOptionWord(const QString &Text, const QString &Word) {
  // Equal lengths turn the prefix test into equality. Unlike MatchesOption, two empty texts are
  // equal here.
  return Text.size() == Word.size() && isAsciiFoldedPrefix(Text, Word);
}

bool ReadOptionValue(QString &S, const QString &Option) {
  const int colon = S.indexOf(QLatin1Char(':'));
  if (colon < 0) return false;
  // S is changed only after the name has matched, so a caller can try one option after another on
  // the same S. Abbreviations count: "i:x" matches "ini" and leaves "x", so where two options
  // share a beginning the order of the tests decides.
  if (!MatchesOption(S.left(colon), Option)) return false;
  S.remove(0, colon + 1);
  return true;
}

// ---------------------------------------------------------------------------
// Trimming

namespace {
// Only codes up to U+0020 count; a no-break space (U+00A0) is kept as text.
inline bool isCtl(QChar c) { return c.unicode() <= 0x20; }
}  // namespace

QString TrimCtl(const QString &S) {
  int b = 0, e = S.size();
  while (b < e && isCtl(S.at(b))) ++b;
  while (e > b && isCtl(S.at(e - 1))) --e;
  return (b == 0 && e == S.size()) ? S : S.mid(b, e - b);
}

QString TrimCtlLeft(const QString &S) {
  int b = 0;
  while (b < S.size() && isCtl(S.at(b))) ++b;
  return b == 0 ? S : S.mid(b);
}

QString TrimCtlRight(const QString &S) {
  int e = S.size();
  while (e > 0 && isCtl(S.at(e - 1))) --e;
  return e == S.size() ? S : S.left(e);
}

// ---------------------------------------------------------------------------
// Reading items off a list

QString ReadNextItem(QString &S, QChar Delimiter) {
  // "a,b" returns "a" and leaves "b". Both "a" and "a," return "a" and leave S empty, so a loop
  // that runs until S is empty does not see an empty item after a final delimiter.
  const int p = S.indexOf(Delimiter);
  QString r;
  if (p < 0) {
    r = S;
    S.clear();
  } else {
    r = S.left(p);
    S.remove(0, p + 1);
  }
  return r;
}

QString GetFirstItem(const QString &S, QChar Delimiter) {
  const int p = S.indexOf(Delimiter);
  return p < 0 ? S : S.left(p);
}

namespace {
// Removes the surrounding quotes of a quoted item and undoubles inner quotes;
// text after the closing quote is dropped. An item without closing quote is
// returned as it stands.
QString dequoteItem(const QString &Item, QChar Quote) {
  QString out;
  out.reserve(Item.size());
  // Starts behind the opening quote, which the caller has already found at index 0.
  int i = 1;
  while (i < Item.size()) {
    const QChar c = Item.at(i);
    if (c == Quote) {
      if (i + 1 < Item.size() && Item.at(i + 1) == Quote) {
        out += Quote;
        i += 2;
        continue;
      }
      return out;  // closing quote
    }
    out += c;
    ++i;
  }
  return Item;
}
}  // namespace

QString ReadNextQuotedItem(QString &S, QChar Delimiter, QChar Quote) {
  S = TrimCtlLeft(S);
  if (S.isEmpty()) return QString();
  QString result;
  int k;
  if (S.at(0) == Quote) {
    // A doubled quote flips the flag twice and so leaves it as it was, which spares a look ahead.
    // In "a,b",c with the quotes in place, the comma at index 2 is inside and the scan stops at
    // index 5, leaving c in S.
    bool inside = true;
    int i = 1;
    for (; i < S.size(); ++i) {
      const QChar c = S.at(i);
      if (c == Quote)
        inside = !inside;
      else if (c == Delimiter && !inside)
        break;
    }
    k = i;
    // With k at 2 for a bare pair of quotes there is nothing to unquote, and the result stays
    // empty.
    if (k >= 3) result = dequoteItem(TrimCtlRight(S.left(k)), Quote);
  } else {
    // An unquoted item keeps its trailing blanks: "a ,b" gives "a" with the blank still attached.
    k = S.indexOf(Delimiter);
    if (k < 0) k = S.size();
    result = S.left(k);
  }
  if (k < S.size())
    S.remove(0, k + 1);
  else
    S.clear();
  return result;
}

QString ListToLines(QString S, QChar Delimiter, QChar Quote, int &Count) {
  // S is a copy, so the reader may use it up without touching the caller's text.
  QString result = ReadNextQuotedItem(S, Delimiter, Quote);
  // Only the first item can go uncounted; empty items after it are counted. "a,,b" gives Count 3,
  // while ",a" gives two lines but Count 1.
  Count = result.isEmpty() ? 0 : 1;
  while (!S.isEmpty()) {
    result += QLatin1String("\r\n") + ReadNextQuotedItem(S, Delimiter, Quote);
    ++Count;
  }
  return result;
}

QString ExtractQuoted(const QString &S, QChar Quote, int &Position) {
  // Positions below 1 are taken as 1, then turned into Qt's index from 0.
  const int from = qMax(Position, 1) - 1;
  if (from >= S.size()) return QString();
  const int a = S.indexOf(Quote, from);
  if (a < 0) return QString();
  const int b = S.indexOf(Quote, a + 1);
  if (b < 0) return QString();
  // b counts from 0, so b + 1 is the closing quote and b + 2 the character after it. In x"ab"y
  // with Position 1, the quotes are at indexes 1 and 4 and Position becomes 6, the y. Passing it
  // back in finds the next quoted part.
  Position = b + 2;  // 1-based position after the second quote
  return S.mid(a, b - a + 1);
}

namespace {
qint64 readNextIntImpl(QString &S, const std::function<bool(QChar)> &isDelim, qint64 Default,
                       bool *Error) {
  // Trimming comes before the search, so a tab or blank used as delimiter is swallowed when it
  // leads. A text of blanks alone becomes empty and gives Default without an error.
  S = TrimCtlLeft(S);
  if (S.isEmpty()) return Default;
  int p = 0;
  while (p < S.size() && !isDelim(S.at(p))) ++p;
  const QString item = S.left(p);
  if (p < S.size())
    S.remove(0, p + 1);
  else
    S.clear();
  qint64 v;
  // The parser accepts leading blanks but no trailing ones, so "5 ,6" fails on its first item, as
  // does the empty item of ",5". S has already moved on by then, so reading can continue with the
  // next item.
  if (TryStrToInt64(item, v)) return v;
  // Error is only ever set, so a caller can clear it once, read several numbers and test it at the
  // end.
  if (Error) *Error = true;
  return Default;
}
}  // namespace

qint64 ReadNextInt(QString &S, QChar Delimiter, qint64 Default) {
  return readNextIntImpl(S, [Delimiter](QChar c) { return c == Delimiter; }, Default, nullptr);
}

qint64 ReadNextInt(QString &S, QChar Delimiter, qint64 Default, bool &Error) {
  return readNextIntImpl(S, [Delimiter](QChar c) { return c == Delimiter; }, Default, &Error);
}

qint64 ReadNextInt(QString &S, const QString &Delimiters, qint64 Default, bool &Error) {
  bool set[256] = {};
  for (QChar c : Delimiters)
    if (c.unicode() < 256) set[c.unicode()] = true;
  // The check against 256 guards the index into set. Capturing set by reference is fine because
  // the function is used only during this call.
  return readNextIntImpl(
      S, [&set](QChar c) { return c.unicode() < 256 && set[c.unicode()]; }, Default, &Error);
}

// ---------------------------------------------------------------------------
// Quoting and comma text

QString QuotedStr(const QString &S, QChar Quote) {
  QString r;
  r.reserve(S.size() + 2);
  r += Quote;
  for (QChar c : S) {
    if (c == Quote) r += Quote;
    r += c;
  }
  r += Quote;
  return r;
}

QString QuoteIfNeeded(const QString &S, const QString &Chars) {
  if (S.isEmpty()) return QString();
  // Empty Chars means always quote, and the loop below is then skipped; otherwise it stops at the
  // first character found.
  bool need = Chars.isEmpty();
  for (int i = 0; !need && i < Chars.size(); ++i) need = S.contains(Chars.at(i));
  return need ? QuotedStr(S, QLatin1Char('"')) : S;
}

QStringList CommaTextToList(const QString &Text, QChar Delimiter, QChar Quote, bool StrictDelimiter) {
  QStringList list;
  const int n = Text.size();
  int p = 0;
  auto skipBlanks = [&]() {
    if (!StrictDelimiter)
      while (p < n && isCtl(Text.at(p))) ++p;
  };
  skipBlanks();
  // Each pass uses up an item, a delimiter or both, so the loop ends. A delimiter is not required
  // between items: after a closing quote the next character may start a new one. By default a
  // b,"c,d" gives the three items a, b and c,d; with StrictDelimiter the first two stay together
  // as one.
  while (p < n) {
    QString item;
    if (Text.at(p) == Quote) {
      ++p;
      // Without a closing quote the item runs to the end of the text.
      while (p < n) {
        if (Text.at(p) == Quote) {
          if (p + 1 < n && Text.at(p + 1) == Quote) {
            item += Quote;
            p += 2;
            continue;
          }
          ++p;  // closing quote
          break;
        }
        item += Text.at(p++);
      }
    } else {
      const int start = p;
      while (p < n && Text.at(p) != Delimiter && (StrictDelimiter || !isCtl(Text.at(p)))) ++p;
      item = Text.mid(start, p - start);
    }
    list.append(item);
    skipBlanks();
    if (p < n && Text.at(p) == Delimiter) {
      // Once p passes the last delimiter the loop ends, so the empty item behind it must be added
      // here: "a," gives "a" and an empty item.
      if (p + 1 == n) list.append(QString());
      ++p;
      skipBlanks();
    }
  }
  return list;
}

QString ListToCommaText(const QStringList &List, QChar Delimiter, QChar Quote, bool StrictDelimiter) {
  // Unquoted, this list would be written as an empty text, which reads back as no items. Two empty
  // items need no such case, since "," reads back as two.
  if (List.size() == 1 && List.at(0).isEmpty()) return QString(2, Quote);
  QString r;
  for (int i = 0; i < List.size(); ++i) {
    const QString &s = List.at(i);
    bool quote = false;
    for (QChar c : s) {
      if (c == Quote || c == Delimiter || (!StrictDelimiter && isCtl(c))) {
        quote = true;
        break;
      }
    }
    if (i > 0) r += Delimiter;
    r += quote ? QuotedStr(s, Quote) : s;
  }
  return r;
}

QString NormalizeCommaList(const QString &S) {
  QStringList items = CommaTextToList(S);
  items.removeAll(QString());
  // std::unique drops only neighbours, so the sort must come first and compare the same way. Being
  // stable, it keeps equal items in their written order: "zip,7z,ZIP" becomes 7z, zip, ZIP, and
  // then ZIP is dropped.
  std::stable_sort(items.begin(), items.end(),
                   [](const QString &a, const QString &b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
  // The first of equal items stays, as a sorted list that ignores duplicates keeps it.
  const auto last = std::unique(items.begin(), items.end(), [](const QString &a, const QString &b) {
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
  });
  items.erase(last, items.end());
  return ListToCommaText(items);
}

// ---------------------------------------------------------------------------
// Character edits

QString ChangeTextCase(const QString &S, TTextChange Mode) {
  switch (Mode) {
    // Uses the default locale, so the result can differ from one set-up to another, unlike the
    // fixed A-Z folding of option words.
    case tcLower: return QLocale().toLower(S);
    case tcUpper: return QLocale().toUpper(S);
    default: return S;
  }
}

QString RemoveSpaces(const QString &S) {
  QString r = S;
  r.remove(QLatin1Char(' '));
  return r;
}

// Count is a byte: a larger number passed in wraps modulo 256, so 256 gives an empty text.
QString RepeatChar(QChar Ch, quint8 Count) { return QString(Count, Ch); }

bool IsEmptyStr(const QString &S) { return S.isEmpty(); }

QString ReplaceChar(const QString &S, QChar OldChar, QChar NewChar) {
  QString r = S;
  r.replace(OldChar, NewChar);
  return r;
}

QString RemoveLeadingChars(const QString &S, QChar Ch) {
  int b = 0;
  while (b < S.size() && S.at(b) == Ch) ++b;
  return S.mid(b);
}

QString RemoveTrailingChars(const QString &S, QChar Ch) {
  int e = S.size();
  while (e > 0 && S.at(e - 1) == Ch) --e;
  return S.left(e);
}

QString RemoveChars(const QString &S, const QString &Chars) {
  QString r;
  r.reserve(S.size());
  for (QChar c : S)
    if (!Chars.contains(c)) r += c;
  return r;
}

int PosText(const QString &SubStr, const QString &S) { return PosTextEx(SubStr, S, 1); }

int PosTextEx(const QString &SubStr, const QString &S, int Offset) {
  if (SubStr.isEmpty() || Offset < 1 || Offset > S.size()) return 0;
  // indexOf counts from 0 and gives -1 for no match; adding 1 yields both the 1-based position and
  // the 0 for "not found".
  return S.indexOf(SubStr, Offset - 1, Qt::CaseInsensitive) + 1;
}

// ---------------------------------------------------------------------------
// Integer parser

namespace {
// Parses into a 64-bit magnitude; Bits limits hexadecimal texts to the type's width.
bool parseInteger(const QString &S, int Bits, qint64 &Value) {
  int i = 0;
  const int n = S.size();
  while (i < n && S.at(i) == QLatin1Char(' ')) ++i;
  bool neg = false;
  if (i < n && (S.at(i) == QLatin1Char('-') || S.at(i) == QLatin1Char('+'))) {
    neg = S.at(i) == QLatin1Char('-');
    ++i;
  }
  bool hex = false;
  // The sign has been read already, so it stands before the prefix: "-$10" is -16.
  if (i < n && (S.at(i) == QLatin1Char('$') || S.at(i) == QLatin1Char('x') || S.at(i) == QLatin1Char('X'))) {
    hex = true;
    ++i;
  } else if (i + 1 < n && S.at(i) == QLatin1Char('0') &&
             (S.at(i + 1) == QLatin1Char('x') || S.at(i + 1) == QLatin1Char('X'))) {
    hex = true;
    i += 2;
  }
  // Refuses texts without a digit: an empty one, a lone sign or a bare prefix such as "0x".
  if (i >= n) return false;
  quint64 v = 0;
  if (hex) {
    const quint64 limit = Bits == 64 ? std::numeric_limits<quint64>::max() : 0xFFFFFFFFull;
    for (; i < n; ++i) {
      // isDigit also accepts digits of other scripts; the comparison with '9' keeps only ASCII
      // ones.
      const int d = QChar(S.at(i)).isDigit() && S.at(i).unicode() <= '9' ? S.at(i).unicode() - '0'
                    : (S.at(i).unicode() >= 'a' && S.at(i).unicode() <= 'f') ? S.at(i).unicode() - 'a' + 10
                    : (S.at(i).unicode() >= 'A' && S.at(i).unicode() <= 'F') ? S.at(i).unicode() - 'A' + 10
                                                                               : -1;
      if (d < 0) return false;
      // Tested before the shift, so no bits are lost. For 32 bits the bound is 0x0FFFFFFF:
      // "$FFFFFFFF" passes at its eighth digit and a ninth is refused, while leading zeros do no
      // harm.
      if (v > (limit >> 4)) return false;
      v = (v << 4) | static_cast<quint64>(d);
    }
    // Widens the sign bit of the 32-bit value, so 0xFFFFFFFF becomes -1 and not 4294967295.
    if (Bits != 64) v = quint64(qint64(qint32(quint32(v))));
    // Negated in unsigned arithmetic: "-$8000000000000000" has no positive counterpart.
    Value = static_cast<qint64>(neg ? 0 - v : v);
    return true;
  }
  // The negative range reaches one further than the positive one, hence the extra 1 after a minus
  // sign.
  const quint64 limit = Bits == 64 ? quint64(std::numeric_limits<qint64>::max()) + (neg ? 1 : 0)
                                   : quint64(std::numeric_limits<qint32>::max()) + (neg ? 1 : 0);
  for (; i < n; ++i) {
    const ushort u = S.at(i).unicode();
    if (u < '0' || u > '9') return false;
    const quint64 d = u - '0';
    // Asks whether v * 10 + d would exceed limit without computing it, which could overflow. For
    // "2147483648" in 32 bits, v is 214748364 at the last digit and the bound (2147483647 - 8) /
    // 10 is 214748363, so it is refused; with a minus sign the bound is 214748364 and it passes.
    if (v > (limit - d) / 10) return false;
    v = v * 10 + d;
  }
  Value = neg ? static_cast<qint64>(0 - v) : static_cast<qint64>(v);
  return true;
}
}  // namespace

bool TryStrToInt64(const QString &S, qint64 &Value) { return parseInteger(S, 64, Value); }

bool TryStrToInt(const QString &S, int &Value) {
  qint64 v;
  // On failure Value keeps what the caller had, since it is assigned only after a full parse.
  if (!parseInteger(S, 32, v)) return false;
  Value = static_cast<int>(v);
  return true;
}

qint64 StrToInt64Def(const QString &S, qint64 Default) {
  qint64 v;
  return TryStrToInt64(S, v) ? v : Default;
}

int StrToIntDef(const QString &S, int Default) {
  int v;
  return TryStrToInt(S, v) ? v : Default;
}

// ---------------------------------------------------------------------------
// ANSI text

namespace {
// Characters of the bytes 80 to 9F; the five bytes without a character map to
// the control character of the same code.
const char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
}  // namespace

bool IsValidUtf8(const QByteArray &Data) {
  // Stateless makes a sequence cut off at the end of Data an error instead of being held back for
  // a further call.
  QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // decode only returns a proxy; the conversion to QString does the work. Although s is not read,
  // hasError would have nothing to report without it.
  QString s = dec.decode(Data);
  return !dec.hasError();
}

QString DecodeWindows1252(const QByteArray &Data) {
  QString r(Data.size(), Qt::Uninitialized);
  QChar *d = r.data();
  for (int i = 0; i < Data.size(); ++i) {
    // Plain char may be signed, which would make bytes from 0x80 up negative and spoil the
    // comparison and the table index.
    const uchar b = static_cast<uchar>(Data.at(i));
    d[i] = (b >= 0x80 && b < 0xA0) ? QChar(kCp1252High[b - 0x80]) : QChar(b);
  }
  return r;
}

QByteArray EncodeWindows1252(const QString &Text, bool *Ok) {
  QByteArray r;
  r.reserve(Text.size());
  bool ok = true;
  for (QChar c : Text) {
    const char16_t u = c.unicode();
    // These codes equal their bytes. The range U+0080 to U+009F is left to the table search:
    // U+0081 is found there and becomes 0x81, but U+0080 is not and becomes "?".
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
      r += static_cast<char>(u);
      continue;
    }
    int found = -1;
    for (int k = 0; k < 32; ++k)
      if (kCp1252High[k] == u) {
        found = k;
        break;
      }
    if (found >= 0) {
      // The index in the table gives the byte, the reverse of DecodeWindows1252: U+20AC at index 0
      // becomes 0x80.
      r += static_cast<char>(0x80 + found);
    } else {
      // The loop runs over UTF-16 units, so a character stored as a surrogate pair gives two
      // question marks.
      r += '?';
      ok = false;
    }
  }
  if (Ok) *Ok = ok;
  return r;
}

