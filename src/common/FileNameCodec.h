#pragma once
// Linux file names are bytes, in practice UTF-8; QString is UTF-16. This is
// the one place where a name becomes a QString and back: every system call
// of the suite takes its name from EncodeFileName, every name read from the
// system goes through DecodeFileName.
//
// A name that is not valid UTF-8 is carried without loss: each byte that does
// not decode becomes a lone surrogate U+DC80..U+DCFF (as Python's
// "surrogateescape" does), which EncodeFileName turns back into that byte.
// Such a name cannot be shown or stored as plain text; EscapedFileName gives
// it (and a name with control characters) a printable form in one line,
// which UnescapeFileName reads back.
#include <QByteArray>
#include <QString>

// The name's bytes for the system. Lone surrogates U+DC80..U+DCFF become the
// bytes 0x80..0xFF; everything else is UTF-8.
QByteArray EncodeFileName(const QString &Name);
// A name the system gave: UTF-8, with each byte of an invalid sequence kept
// as U+DC80 + byte.
QString DecodeFileName(const QByteArray &Bytes);
inline QString DecodeFileName(const char *Bytes) { return DecodeFileName(QByteArray(Bytes)); }

// True when the name holds a byte that did not decode (see above).
bool HasUndecodableBytes(const QString &Name);
// True when the name cannot stand as it is in one line of text: a byte that
// did not decode, a control character, a line or paragraph separator.
bool NeedsEscaping(const QString &Name);
// The name in one printable line: a backslash as "\\", a byte that did not
// decode as "\xNN", a control character below 0x20 (and DEL) as "\n", "\r",
// "\t" or "\xNN", the other line breakers (U+0085, U+2028, U+2029) and C1
// controls as "\uNNNN". Everything else stays as it is.
QString EscapedFileName(const QString &Name);
// Undoes EscapedFileName. A text that is not such an escape stays as it is.
QString UnescapeFileName(const QString &Text);
