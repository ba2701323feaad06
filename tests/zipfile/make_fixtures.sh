#!/usr/bin/env bash
# Makes the ZIP fixtures of the zipfile tests in the given folder: encrypted
# members written by zip (ZipCrypto), 7z (WinZip AES, AE-2) and bsdtar (AES,
# AE-1), and damaged or lying members patched by hand.
set -euo pipefail
out="$1"
rm -rf "$out"
mkdir -p "$out/src"
export LC_ALL=C.UTF-8
cd "$out/src"

python3 - <<'PY'
import random
r = random.Random(7)
# Half random, half zeros: deflate has something to do.
body = bytes(r.getrandbits(8) for _ in range(1500)) + bytes(1500)
open('a.dcm', 'wb').write(bytes(128) + b'DICM' + body)
open('readme.txt', 'w').write('short text\n')
PY

zip -q -X -P secret ../zipcrypto.zip a.dcm readme.txt
zip -q -X -P 'รหัสผ่าน' ../thai-zipcrypto.zip a.dcm
7z a -bso0 -tzip -psecret -mem=AES256 -mm=Deflate ../aes256-deflate.zip a.dcm readme.txt
7z a -bso0 -tzip -psecret -mem=AES192 -mm=Deflate ../aes192-deflate.zip a.dcm
7z a -bso0 -tzip -psecret -mem=AES128 -mm=Copy ../aes128-store.zip a.dcm readme.txt
bsdtar --format zip --options zip:encryption=aes256 --passphrase secret -cf ../bsdtar-aes.zip a.dcm readme.txt
# 7z takes only ASCII passwords for ZIP; bsdtar writes the UTF-8 bytes.
bsdtar --format zip --options zip:encryption=aes256 --passphrase 'รหัสผ่าน' -cf ../thai-aes.zip a.dcm

cd "$out"
python3 - <<'PY'
import struct, zipfile
a = open('src/a.dcm', 'rb').read()

with zipfile.ZipFile('plain.zip', 'w') as z:
    z.writestr(zipfile.ZipInfo('sub/'), b'')
    z.writestr('sub/a.dcm', a, zipfile.ZIP_DEFLATED)
    z.writestr('readme.txt', open('src/readme.txt', 'rb').read(), zipfile.ZIP_STORED)
with zipfile.ZipFile('stored.zip', 'w') as z:
    z.writestr('a.dcm', a, zipfile.ZIP_STORED)
with zipfile.ZipFile('deflated.zip', 'w') as z:
    z.writestr('a.dcm', a, zipfile.ZIP_DEFLATED)

def headers(data):
    local = data.find(b'PK\x03\x04')
    central = data.find(b'PK\x01\x02')
    return local, central

def patch_size(src, dst, size):
    """Declares another uncompressed size for the first member, in both headers."""
    d = bytearray(open(src, 'rb').read())
    local, central = headers(d)
    struct.pack_into('<I', d, local + 22, size)
    struct.pack_into('<I', d, central + 24, size)
    open(dst, 'wb').write(d)

def flip(src, dst, at_fraction):
    """Changes one byte inside the first member's stored data."""
    d = bytearray(open(src, 'rb').read())
    local, _ = headers(d)
    name_len, extra_len = struct.unpack_from('<HH', d, local + 26)
    comp = struct.unpack_from('<I', d, local + 18)[0]
    start = local + 30 + name_len + extra_len
    d[start + int(comp * at_fraction)] ^= 0x55
    open(dst, 'wb').write(d)

patch_size('deflated.zip', 'understated-deflate.zip', 100)
patch_size('stored.zip', 'understated-stored.zip', 100)
patch_size('stored.zip', 'declared-over-limit.zip', 512 * 1024 * 1024 + 1)
patch_size('stored.zip', 'declared-at-limit.zip', 512 * 1024 * 1024)
flip('deflated.zip', 'damaged-plain.zip', 0.5)
flip('aes256-deflate.zip', 'damaged-aes.zip', 0.5)
open('not-a-zip.zip', 'w').write('this is not a zip archive, only some text that goes on for a while\n' * 4)
PY
