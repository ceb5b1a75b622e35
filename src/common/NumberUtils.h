#pragma once
// Number-to-text and text-to-number routines: zero-filled and grouped
// decimal, hexadecimal, octal and binary texts for the number edits, their
// parsers, and human-readable byte sizes (1.50 MiB) for progress and log texts.
// Decimal and thousands separators are those of GetFormatSettings: the default
// QLocale, that is the user's own number format (LC_ALL, LC_NUMERIC, LANG) and
// not the language the suite speaks, unless the program fixes others.
#include "Exceptions.h"

#include <QChar>
#include <QString>
#include <QtGlobal>

// A text could not be converted to a number.
BV_DECLARE_ERROR(EConvertError, EBvError)

// Display mode of a number edit.
enum TNumMode { nmDecimal = 0, nmHex = 1, nmOctal = 2, nmBin = 3, nmZeroDec = 4 };

// Decimal text with at least Digits digits, zero-filled on the left; a
// negative number keeps its "-" in front of the digits (-7, 3 gives -007).
QString FormatIntDigits(qint64 Value, int Digits);

// With ZeroPad: FormatIntDigits(Value, Digits). Without: right-aligned in a
// field of abs(Digits) characters (plain text when Digits is 0); a negative
// Digits also groups the digits by three with the thousands separator, and
// the field widens by the separators a full field holds, so a column of
// numbers stays aligned. GroupSize > 0 then puts a blank every GroupSize
// characters of the number counted from the right (the field widens the same
// way). Separators and blanks only ever go inside the number, never among the
// padding or between the sign and the digits.
QString IntToDecText(qint64 Value, int Digits, int GroupSize = 0, bool ZeroPad = false);

// Upper-case hexadecimal, octal and binary digits of Value, left-filled with
// "0" to Digits, then a blank every GroupSize characters from the right (none
// when GroupSize <= 0). A 32-bit number edit passes the low 32 bits.
QString IntToHexText(quint64 Value, int Digits, int GroupSize = 0);
QString IntToOctText(quint64 Value, int Digits, int GroupSize = 0);
QString IntToBinText(quint64 Value, int Digits, int GroupSize = 0);

// Parsers: an optional leading "-", an optional prefix ("$" hexadecimal,
// "%" octal, "!" binary), blanks anywhere ignored, digits of the base.
// Octal and binary accumulate into 64 bits (overflow wraps) and a text of
// only the sign and prefix gives 0; hexadecimal takes up to 16 significant
// digits (a "0x" prefix is not accepted) and needs at least one digit. An
// empty text fails. The Try forms give false and Value 0 on failure; the
// others raise EConvertError with "<S> is not a valid hex value" (or octal,
// binary value).
bool TryHexTextToInt(const QString &S, qint64 &Value);
bool TryOctTextToInt(const QString &S, qint64 &Value);
bool TryBinTextToInt(const QString &S, qint64 &Value);
qint64 HexTextToInt(const QString &S);
qint64 OctTextToInt(const QString &S);
qint64 BinTextToInt(const QString &S);

// Human-readable byte size: "1023 B", "1.50 KiB", "150 MiB", "2.00 GiB"
// (DecimalUnits: base 1000, "kB", "MB", "GB"). Two decimals below 10, one
// below 100, none above; gigabytes always with two. TrimZeros drops the
// decimals of a value that is (nearly) whole. DecimalSep replaces the
// process's decimal separator unless it is the null character.
QString FormatByteSize(bool DecimalUnits, bool TrimZeros, QChar DecimalSep, qint64 Size);

// Reads a size text as FormatByteSize and people write it: a number with the
// decimal separator DecimalSep (the locale's when null), optionally a unit
// letter K, M, G or T (any case, with or without a blank before it), then "B"
// or "iB": "1.5 KB" is 1500, "1.5KiB" 1536, "3g" 3000000000. An empty text is
// 0. False (Value 0) for anything else. Halves round to the even neighbour.
bool ParseSizeText(const QString &Text, qint64 &Value, QChar DecimalSep = QChar());
// The sizes of two such texts compared (-1, 0, 1); a text that is no size counts as 0.
int CompareSizeTexts(const QString &A, const QString &B);
