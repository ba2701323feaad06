#!/usr/bin/env bash
# Makes the tar fixtures of the packed tests in the given folder with bsdtar:
# long names (GNU and pax), a Thai name, links, a FIFO and a folder.
set -euo pipefail
out="$1"
rm -rf "$out"
mkdir -p "$out/tree"
export LC_ALL=C.UTF-8
cd "$out/tree"

long="series-$(printf 'x%.0s' {1..60})/instance-$(printf 'y%.0s' {1..60})"
mkdir -p "$long" empty
python3 - "$long" <<'PY'
import sys
def dicom(path, seed):
    with open(path, 'wb') as f:
        f.write(bytes(128) + b'DICM' + bytes((seed * 7 + i) % 251 for i in range(300)))
dicom(sys.argv[1] + '/long-name.dcm', 1)
dicom('ภาพ.dcm', 2)
dicom('target.dcm', 3)
open('notes.txt', 'w').write('not an image\n')
PY
ln -s target.dcm symlink.dcm
ln target.dcm hardlink.dcm
mkfifo pipe.dcm

members=("$long/long-name.dcm" 'ภาพ.dcm' target.dcm notes.txt symlink.dcm hardlink.dcm pipe.dcm empty)
bsdtar --format pax -cf ../pax.tar "${members[@]}"
bsdtar --format gnutar -cf ../gnu.tar "${members[@]}"
gzip -n -c ../pax.tar > ../pax.tgz
