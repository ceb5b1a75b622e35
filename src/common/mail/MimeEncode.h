#pragma once
// The encodings a mail message is built from: encoded words for header texts,
// folding, base64 and quoted-printable bodies, and the test whether bytes may
// travel as they are.
#include <QByteArray>
#include <QString>

namespace mime {

// Longest line a message may hold, without CR LF.
inline constexpr int MaxLineLength = 998;
// Length header and body lines are kept to where the encoding lets us choose.
inline constexpr int FoldLength = 76;

// Header texts must never start a new header line: CR and LF (and the other
// control characters but TAB) become blanks.
QString FlattenHeaderText(const QString &Text);

// An unstructured header value (a subject, a header of the caller): left as it
// is when it is printable ASCII without "=?", else one or more encoded words
// (UTF-8, base64) that never split a character. The result may hold folds
// (CR LF blank) and never a bare CR or LF. NameLength is the length of "Name: "
// that precedes it on the first line.
QByteArray EncodeUnstructured(const QString &Text, int NameLength);
// A display name: an atom sequence as it is, a quoted string when it holds
// special characters, encoded words when it holds anything beyond ASCII.
QByteArray EncodePhrase(const QString &Text);
// A MIME parameter (name="value"): quoted when ASCII, else in the extended
// form name*=utf-8''percent-encoded.
QByteArray EncodeParameter(const QByteArray &Name, const QString &Value);

// Base64 in lines of 76 characters, each ended by CR LF.
QByteArray Base64Lines(const QByteArray &Data);
// Quoted-printable (lines ended by CR LF are kept as line breaks).
QByteArray QuotedPrintable(const QByteArray &Data);

// True when Data may travel as "7bit": ASCII without NUL, every CR followed
// by LF and every LF preceded by CR, no line longer than MaxLineLength.
bool IsSafe7Bit(const QByteArray &Data);

// Joins header lines: "Name: value" folded between the items of a list
// (addresses) where a line would grow past FoldLength.
QByteArray FoldList(const QByteArray &Name, const QList<QByteArray> &Items);

}  // namespace mime
