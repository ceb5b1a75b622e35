#pragma once
// Small text routines every program uses: the command-line option matcher and
// argument classifier, readers that take the next item or number off the front
// of a delimited list, quoting, comma text, character edits, and the suite's
// integer parser and Windows-1252 ("ANSI") text conversion. The formatter that
// never raises (SafeFormat, FormatCount) is StringFormat.h, which stands on
// this unit.
//
// Positions given or returned as "1-based" follow the suite's texts, which count
// characters from 1 (0 means "not found").
#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// Command-line options

// What a program argument is.
enum class TArgKind {
  akEmpty,       // an empty argument: skipped by every scan
  akOption,      // an option word ("/force", "-ini:x", "/ini:/home/u/x.ini")
  akPositional,  // anything else: profile names, schedule names, files, absolute paths
};

struct TProgramArg {
  TArgKind Kind = TArgKind::akEmpty;
  // For an option: the word without its leading "/" or "-" (and without the
  // second "-" of a "--name" argument); for a positional argument: the argument.
  QString Text;
};

// The one rule for telling options from positional arguments on Linux: an
// argument beginning with "-" is an option ("--name" is taken as "-name"); one
// beginning with "/" is an option only when the text before its first ":" (all
// of it when there is none) holds no further "/", so "/force" and
// "/ini:/home/u/x.ini" are options while "/home/u/task.buj" is positional.
TProgramArg ClassifyArgument(const QString &Arg);

// True when Arg is an option; Word receives the option word (see TProgramArg).
bool IsOptionArgument(const QString &Arg, QString *Word = nullptr);

// True when Text is a leading part of Option (given in lower case), the
// letters A-Z taken without case: "f", "fo", "FORCE" all match "force";
// "forces" does not. An empty word (the argument "/" or "-") matches no
// option.
bool MatchesOption(const QString &Text, const QString &Option);

// True when Text equals Word (given in lower case), the letters A-Z taken
// without case and nothing else: the words of option values ("shutdown",
// "standby") are compared so. Other letters never fold: neither a long s
// nor the Kelvin sign is an s or a k, whatever the locale.
bool SameOptionWord(const QString &Text, const QString &Word);

// For an option word of the form name ":" value: when the name matches Option,
// removes the name and the colon from S (S then holds the value, possibly empty,
// which may contain further colons) and returns true; otherwise S is unchanged.
// A word without colon never matches.
bool ReadOptionValue(QString &S, const QString &Option);

// ---------------------------------------------------------------------------
// Reading items off a list

// The text before the first Delimiter (all of S when there is none); that text
// and the delimiter are removed from S.
QString ReadNextItem(QString &S, QChar Delimiter);
// The same text, S unchanged.
QString GetFirstItem(const QString &S, QChar Delimiter);
// Takes the next item off S where an item may be enclosed in Quote characters
// (doubled quotes inside stand for one); leading blanks and control characters
// are skipped; a quoted item has its quotes removed.
QString ReadNextQuotedItem(QString &S, QChar Delimiter, QChar Quote);
// Splits S with ReadNextQuotedItem and joins the items with CR LF; Count is the
// number of items read, an empty first item not counted.
QString ListToLines(QString S, QChar Delimiter, QChar Quote, int &Count);
// Finds the first Quote at or after the 1-based Position and the next Quote
// after it: returns the text between them, both quotes included, and sets
// Position to the character after the second quote. Otherwise returns an empty
// text and leaves Position unchanged.
QString ExtractQuoted(const QString &S, QChar Quote, int &Position);

// Takes the next integer off S: leading blanks and control characters are
// skipped; an empty S gives Default and leaves Error alone; otherwise the item
// up to the first delimiter is parsed with TryStrToInt64, Default returned and
// Error set to true (never reset) when that fails; the item and its delimiter
// are removed from S in every case.
qint64 ReadNextInt(QString &S, QChar Delimiter, qint64 Default);
qint64 ReadNextInt(QString &S, QChar Delimiter, qint64 Default, bool &Error);
// Any character of Delimiters ends the item (only characters below 256 count).
qint64 ReadNextInt(QString &S, const QString &Delimiters, qint64 Default, bool &Error);

// ---------------------------------------------------------------------------
// Quoting and comma text

// S enclosed in Quote with every inner Quote doubled.
QString QuotedStr(const QString &S, QChar Quote = QLatin1Char('"'));
// Empty for an empty S; S quoted (QuotedStr with a double quote) when it holds
// any of Chars, or always when Chars is empty; else S unchanged.
QString QuoteIfNeeded(const QString &S, const QString &Chars);

// Reads a delimited list the way the platform's string lists read comma text:
// items are separated by Delimiter; an item may be enclosed in Quote (doubled
// quotes inside stand for one); unless StrictDelimiter is true, blanks and
// control characters also separate items and are skipped around them. A
// trailing delimiter gives a final empty item; an empty text gives no item.
QStringList CommaTextToList(const QString &Text, QChar Delimiter = QLatin1Char(','),
                            QChar Quote = QLatin1Char('"'), bool StrictDelimiter = false);
// Writes a list so that CommaTextToList reads it back: items holding the
// delimiter, the quote or (unless StrictDelimiter) a blank or control character
// are quoted. A list of one empty item gives two quotes.
QString ListToCommaText(const QStringList &List, QChar Delimiter = QLatin1Char(','),
                        QChar Quote = QLatin1Char('"'), bool StrictDelimiter = false);
// S read as comma text, sorted without regard to case with duplicates (in any
// case) and empty items dropped, and written as comma text again:
// "zip,7z,ZIP" gives "7z,zip".
QString NormalizeCommaList(const QString &S);

// ---------------------------------------------------------------------------
// Character edits

enum TTextChange { tcNone, tcLower, tcUpper };

// Locale-aware lower or upper case, or S unchanged for tcNone.
QString ChangeTextCase(const QString &S, TTextChange Mode);
// S without any blank (character 32; other white space stays).
QString RemoveSpaces(const QString &S);
// Count copies of Ch (used for password masks).
QString RepeatChar(QChar Ch, quint8 Count);
bool IsEmptyStr(const QString &S);
// Every OldChar replaced by NewChar (case-sensitive).
QString ReplaceChar(const QString &S, QChar OldChar, QChar NewChar);
// S without the run of Ch at its start / end.
QString RemoveLeadingChars(const QString &S, QChar Ch);
QString RemoveTrailingChars(const QString &S, QChar Ch);
// S with every occurrence of each character of Chars removed (case-sensitive).
QString RemoveChars(const QString &S, const QString &Chars);
// 1-based position of SubStr in S, compared without regard to case; 0 when
// absent or when SubStr is empty.
int PosText(const QString &SubStr, const QString &S);
// The same, searching from the 1-based Offset; 0 for an Offset outside S.
int PosTextEx(const QString &SubStr, const QString &S, int Offset);

// Trims leading and trailing blanks and control characters (every character up
// to U+0020), as the platform's Trim does.
QString TrimCtl(const QString &S);
QString TrimCtlLeft(const QString &S);
QString TrimCtlRight(const QString &S);

// ---------------------------------------------------------------------------
// The platform's integer parser

// Leading blanks, an optional sign, then decimal digits, or hexadecimal digits
// after "$", "x" or "0x" (either case of "x"). Nothing may follow. Hexadecimal
// texts may use the full width of the type (so "$FFFFFFFF" is -1 for 32 bits);
// decimal texts must fit the signed range.
bool TryStrToInt64(const QString &S, qint64 &Value);
bool TryStrToInt(const QString &S, int &Value);
qint64 StrToInt64Def(const QString &S, qint64 Default);
int StrToIntDef(const QString &S, int Default);

// ---------------------------------------------------------------------------
// UTF-8 and Windows-1252 bytes (text without a mark is read by
// DecodeUtf8Or1252 of TextDecode.h)

// True when Data is valid UTF-8 (no byte-order mark expected).
bool IsValidUtf8(const QByteArray &Data);
// Windows-1252 to text; the five bytes without a character (81 8D 8F 90 9D)
// become the control characters of the same code, as Windows does.
QString DecodeWindows1252(const QByteArray &Data);
// Text to Windows-1252; characters without a byte become "?" and clear Ok.
QByteArray EncodeWindows1252(const QString &Text, bool *Ok = nullptr);
