#pragma once
// Printable encoding of passwords and other short secrets for settings and
// task files. The text is padded with random printable characters to a fixed
// length, prefixed with its real length, sealed in the encryption container
// under a key the program builds at run time, and written as hexadecimal pairs
// or in a base-85 form ("!".."u", "z" for four zero bytes).
//
// Record: length prefix (one byte L+33 when L < 223, else (L>>8)&0x1F, L&0xFF),
// the text's UTF-8 bytes, then fill characters 33..96 up to Len-1 bytes.
#include <QByteArray>
#include <QString>

// Stored form of the key: 48 hexadecimal digits. The key itself is never stored.
inline constexpr const char CryptKeyString[] = "5C17F6C8961091283485EA631AB1918EF655DA2483C2D30F";
// Length the suite pads every stored password to.
inline constexpr int CryptPasswordLength = 64;

// Encodes S: cut to its first Len characters (never inside a surrogate pair),
// filled up to Len-1 bytes, encrypted with Key (none when Key is empty) and
// written as hexadecimal pairs (Hex) or base 85. An empty S gives an empty text.
QString EncodeString(const QByteArray &Key, const QString &S, int Len, bool Hex);

// Reverses EncodeString. Never raises: a wrong key, a changed or malformed text
// gives an empty result; a record shorter than its prefix claims gives what it
// holds. Record bytes that are not UTF-8 (older files) are read as
// Windows-1252. ok (when given) is true for an empty S and for a sound text,
// false for a text that no longer decodes whole, which callers must not take
// for "no password" or for the password itself.
QString DecodeString(const QByteArray &Key, const QString &S, bool Hex, bool *ok = nullptr);

// Builds the key from its stored form: hexadecimal pairs, each byte combined
// with the unit's constant, nibbles recombined; byte 0 is the key length.
// A malformed string or a length beyond the data gives an empty key.
QByteArray DecodeKeyString(const QByteArray &S);

// Builds the record of Text (already filled; L is the real length in bytes),
// encrypts it with Key when one is given and returns the printable form.
QByteArray EncryptToText(const QByteArray &Key, const QByteArray &Text, int L, bool Hex);
// Reads the printable form, decrypts it with Key when one is given and returns
// the secret's bytes; ok (when given) tells whether the text was sound (false
// also for a record cut short, whose bytes are still returned).
QByteArray DecryptFromText(const QByteArray &Key, const QByteArray &S, bool Hex, bool *ok = nullptr);

// One base-85 group: Value holds Count (1..4) bytes, most significant first.
// Four zero bytes give "z"; a short group gives Count+1 characters chosen so
// that DecodeBase85Group, padding with "!", returns exactly those bytes.
QByteArray EncodeBase85Group(quint32 Value, int Count);
// Value of up to five base-85 characters padded with "!". ok is false for a
// character outside "!".."u" or a value beyond 32 bits.
quint32 DecodeBase85Group(const QByteArray &S, bool *ok = nullptr);

// The suite's stored-password form: the unit's key, length 64, base 85.
QString EncodePassword(const QString &Password);
QString DecodePassword(const QString &Text, bool *ok = nullptr);

// Files that hold encoded passwords must be readable by their owner only: the
// key is part of the program, so anyone who can read the file can decode them.
// Creates FileName empty with mode 0600 when it does not exist yet (so a save
// that replaces it keeps that mode), or takes group and other bits off an
// existing one. Returns true when it created the file (the caller removes it
// again when its save fails); raises nothing.
bool MakeOwnerOnlyFile(const QString &FileName);
