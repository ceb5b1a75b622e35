#!/usr/bin/python3
"""Independent WinZip AES container peer for the encryption tests.

Written from the published scheme on python3-cryptography only:
  salt (8/12/16) | verifier (2) | AES-CTR data | HMAC-SHA1 of the data, first 10 bytes
PBKDF2-HMAC-SHA1 with 1000 iterations gives AES key, HMAC key and verifier;
the counter block is a little-endian block number starting at 1.

usage: aes_peer.py encrypt|decrypt PASSWORD MODE INFILE OUTFILE
The password is given as hexadecimal bytes. decrypt exits with 1 on a wrong
password and 2 on a failed authentication (OUTFILE is not written then).
"""
import os
import sys

from cryptography.hazmat.primitives import hashes, hmac
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
from cryptography.hazmat.primitives.kdf.pbkdf2 import PBKDF2HMAC


def derive(password, salt, mode):
    key_len = 8 + 8 * mode
    kdf = PBKDF2HMAC(algorithm=hashes.SHA1(), length=2 * key_len + 2, salt=salt, iterations=1000)
    keys = kdf.derive(password)
    return keys[:key_len], keys[key_len:2 * key_len], keys[2 * key_len:]


def ctr(aes_key, data):
    blocks = (len(data) + 15) // 16
    counters = b"".join((n + 1).to_bytes(16, "little") for n in range(blocks))
    enc = Cipher(algorithms.AES(aes_key), modes.ECB()).encryptor()
    stream = enc.update(counters) + enc.finalize()
    return bytes(a ^ b for a, b in zip(data, stream))


def mac(hmac_key, data):
    h = hmac.HMAC(hmac_key, hashes.SHA1())
    h.update(data)
    return h.finalize()[:10]


def encrypt(password, mode, plain):
    salt = os.urandom(4 + 4 * mode)
    aes_key, hmac_key, verifier = derive(password, salt, mode)
    data = ctr(aes_key, plain)
    return salt + verifier + data + mac(hmac_key, data)


def decrypt(password, mode, container):
    salt_len = 4 + 4 * mode
    if len(container) < salt_len + 12:
        return 1, b""
    salt = container[:salt_len]
    aes_key, hmac_key, verifier = derive(password, salt, mode)
    if container[salt_len:salt_len + 2] != verifier:
        return 1, b""
    data = container[salt_len + 2:-10]
    if mac(hmac_key, data) != container[-10:]:
        return 2, b""
    return 0, ctr(aes_key, data)


def main():
    op, pwd_hex, mode, infile, outfile = sys.argv[1:6]
    password = bytes.fromhex(pwd_hex)
    with open(infile, "rb") as f:
        data = f.read()
    if op == "encrypt":
        result, out = 0, encrypt(password, int(mode), data)
    else:
        result, out = decrypt(password, int(mode), data)
    if result == 0:
        with open(outfile, "wb") as f:
            f.write(out)
    return result


if __name__ == "__main__":
    sys.exit(main())
