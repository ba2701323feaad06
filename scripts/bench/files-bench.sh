#!/usr/bin/env bash
# Local files and archives, against the usual tools, in one run:
#   - the folder scan of a generated tree of 100,000 files vs find + dcmftest
#   - reading every member of a 400-member ZIP vs unzip -p
#   - unpacking a RAR vs unrar p
#   - inflating tgz bombs: entries kept on disk vs passed over (the page's
#     limit) vs gzip -dc
#   - reading all members of ZIPs of 5,000, 10,000 and 20,000 members: the
#     time per member must stay flat (linear growth overall)
#   scripts/bench/files-bench.sh [work folder]
set -euo pipefail
cd "$(dirname "$0")/../.."
root="$(pwd)"
work="${1:-build/files-bench}"
mkdir -p "$work"
work="$(cd "$work" && pwd)"

# Only the three static libraries are built: no page is needed.
mkdir -p build/bench/no-page
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELUMIX_BUILD_TESTS=OFF -DVELUMIX_BUILD_PAGE=OFF \
  -DVELUMIX_DIST_DIR="$root/build/bench/no-page" >/dev/null
ninja -C build/bench vx_scan vx_zipfile vx_packed >/dev/null
g++ -std=c++20 -O2 -o "$work/files_bench" scripts/bench/files_bench.cpp \
  -Isrc/scan -Isrc/zipfile -Isrc/packed -Isrc/lib/core \
  build/bench/src/scan/libvx_scan.a build/bench/src/zipfile/libvx_zipfile.a build/bench/src/packed/libvx_packed.a \
  build/bench/src/lib/libvx_core.a \
  $(pkg-config --cflags --libs libzip nettle zlib libarchive glib-2.0) -lunrar -pthread
bench="$work/files_bench"

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.3f", b - a }'; }

echo "== making test data in $work"
python3 - "$work" <<'PY'
import os, random, sys, zlib
work = sys.argv[1]
r = random.Random(1)
def dicom(size):
    head = bytes(128) + b'DICM'
    return head + bytes(r.getrandbits(8) for _ in range(64)) + bytes(size - 196)
tree = os.path.join(work, 'tree')
if not os.path.isdir(tree):
    sample = dicom(2048)
    other = b'x' * 300
    for d in range(100):
        folder = os.path.join(tree, f'series{d:03d}', 'sub')
        os.makedirs(folder)
        for f in range(1000):
            with open(os.path.join(folder, f'{f:04d}' + ('.dcm' if f % 10 == 0 else '.txt')), 'wb') as out:
                out.write(sample if f % 10 == 0 else other)
import zipfile
def make_zip(name, members, size):
    path = os.path.join(work, name)
    if os.path.exists(path):
        return
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
        for i in range(members):
            z.writestr(f'study/IM{i:05d}.dcm', dicom(size))
make_zip('members-400.zip', 400, 256 * 1024)
for n in (5000, 10000, 20000):
    make_zip(f'members-{n}.zip', n, 1024)
flat = os.path.join(work, 'rar-input')
if not os.path.isdir(flat):
    os.makedirs(flat)
    for i in range(400):
        with open(os.path.join(flat, f'IM{i:04d}.dcm'), 'wb') as out:
            out.write(dicom(256 * 1024))
PY

echo
echo "== folder scan: 100,000 files, 10,000 of them DICOM (below the 20,000 limit)"
sync
t=$(now); ours=$("$bench" scan "$work/tree"); ours_time=$(elapsed "$t")
# dcmftest exits non-zero when any file is not DICOM.
t=$(now); theirs=$({ find "$work/tree" -type f -print0 | xargs -0 -n 2000 dcmftest || true; } | grep -c '^yes:'); theirs_time=$(elapsed "$t")
printf '%-28s %10s %10s\n' "" "found" "seconds"
printf '%-28s %10s %10s\n' "find_dicom_files" "${ours%% *}" "$ours_time"
printf '%-28s %10s %10s\n' "find + dcmftest" "$theirs" "$theirs_time"

echo
echo "== every member of a 400-member ZIP (256 KiB each)"
t=$(now); ours=$("$bench" zip "$work/members-400.zip"); ours_time=$(elapsed "$t")
t=$(now); unzip -p "$work/members-400.zip" >/dev/null; theirs_time=$(elapsed "$t")
printf '%-28s %10s\n' "" "seconds"
printf '%-28s %10s   (%s members, %s bytes, %s failed)\n' "zip_entry x 400" "$ours_time" $(echo "$ours" | cut -d' ' -f1-3)
printf '%-28s %10s\n' "unzip -p" "$theirs_time"

echo
echo "== unpacking a RAR of 400 DICOM files (256 KiB each)"
rar_file="$work/members-400.rar"
if [ ! -f "$rar_file" ]; then
  if command -v rar >/dev/null; then
    (cd "$work/rar-input" && rar a -idq -m3 "$rar_file" ./*.dcm)
  else
    echo "(rar is not installed: using the small committed fixture instead)"
    rar_file="$root/tests/packed/fixtures/single.rar"
  fi
fi
t=$(now); ours=$("$bench" unpack "$rar_file"); ours_time=$(elapsed "$t")
t=$(now); unrar p -inul "$rar_file" >/dev/null; theirs_time=$(elapsed "$t")
printf '%-28s %10s %10s\n' "" "entries" "seconds"
printf '%-28s %10s %10s\n' "unpack_archive" "${ours%% *}" "$ours_time"
printf '%-28s %10s %10s\n' "unrar p" "-" "$theirs_time"

echo
echo "== a tgz of two 500 MB images (zeros): inflated and kept on disk, or passed over past the page's limit"
python3 scripts/fixtures/hostile_inputs.py "$work" tgz-two-500mb.tgz tgz-eight-500mb.tgz >/dev/null
printf '%-40s %10s %14s\n' "" "seconds" "MB on disk"
for tgz in tgz-two-500mb.tgz tgz-eight-500mb.tgz; do
  for mode in "kept" "512 MiB limit" "nothing kept"; do
    case "$mode" in
      kept) args=("$work/spill") ;;
      "512 MiB limit") args=("$work/spill" 536870912) ;;
      *) args=("$work/spill" 0) ;;
    esac
    read -r _ secs written < <("$bench" unpack "$work/$tgz" "${args[@]}")
    awk -v n="$tgz, $mode" -v s="$secs" -v w="$written" 'BEGIN { printf "%-40s %10.3f %14.0f\n", n, s, w / 1e6 }'
  done
  t=$(now); gzip -dc "$work/$tgz" >/dev/null; printf '%-40s %10s\n' "$tgz, gzip -dc > /dev/null" "$(elapsed "$t")"
done

echo
echo "== reading every member of large ZIPs (1 KiB members): growth with the member count"
printf '%-10s %10s %14s\n' "members" "seconds" "us per member"
for n in 5000 10000 20000; do
  read -r count bytes failed secs < <("$bench" zip "$work/members-$n.zip")
  awk -v n="$count" -v s="$secs" 'BEGIN { printf "%-10d %10.3f %14.1f\n", n, s, s / n * 1e6 }'
done
echo "(for comparison, without the directory cache: every call parses the directory again)"
python3 - "$work" <<'PY'
import os, sys, zipfile
path = os.path.join(sys.argv[1], 'members-2000-of-5000.zip')
if not os.path.exists(path):
    with zipfile.ZipFile(os.path.join(sys.argv[1], 'members-5000.zip')) as src, \
         zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as out:
        for info in src.infolist()[:2000]:
            out.writestr(info, src.read(info))
PY
read -r count bytes failed secs < <("$bench" zip "$work/members-2000-of-5000.zip" nocache)
awk -v n="$count" -v s="$secs" 'BEGIN { printf "%-10s %10.3f %14.1f   (no cache)\n", n, s, s / n * 1e6 }'
