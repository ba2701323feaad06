#!/usr/bin/env bash
# DICOM network speed beside DCMTK's own tools, on one generated 500-image
# CT series (512 x 512, 16 bits), all on loopback in a private network
# namespace. Prints each pair of times and their ratio (ours / DCMTK's), and
# how long storescu takes to store into the receiver while 8 peers trickle
# one byte every 20 s inside a C-STORE (beside an idle receiver).
#   scripts/bench/dimse-bench.sh [build dir] [image count]
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${1:-build/test}
COUNT=${2:-500}
source scripts/bench/peers-on-loopback.sh "$0" "$BUILD" "$COUNT"
ninja -C "$BUILD" dimse_bench >/dev/null
BENCH="$BUILD/tests/dimse/dimse_bench"

now() { date +%s.%N; }
timed() { local t0; t0=$(now); "$@" >/dev/null 2>"$WORK/last.err" || { cat "$WORK/last.err" >&2; return 1; }; echo "$(now) - $t0" | bc; }
ratio() { printf '%-34s ours %7.3f s   DCMTK %7.3f s   ratio %5.2f\n' "$1" "$2" "$3" "$(echo "$2 / $3" | bc -l)"; }

STUDY=$("$BENCH" gen "$WORK/series" "$COUNT")
FILES=("$WORK"/series/*.dcm)

# Orthanc holds the series for the queries.
mkdir -p "$WORK/orthanc"
cat > "$WORK/orthanc.json" <<JSON
{ "Name": "bench", "StorageDirectory": "$WORK/orthanc", "IndexDirectory": "$WORK/orthanc",
  "Plugins": [], "HttpServerEnabled": false, "HttpPort": 18042, "DicomAet": "ORTHANC", "DicomPort": 14242,
  "DicomAlwaysAllowStore": true, "DicomAlwaysAllowFind": true, "DicomAlwaysAllowGet": true,
  "DicomAlwaysAllowMove": true, "DicomModalities": { "velumix": [ "VELUMIX", "127.0.0.1", 14300 ] },
  "StorageCompression": false, "SaveJobs": false }
JSON
Orthanc "$WORK/orthanc.json" >"$WORK/orthanc.log" 2>&1 &
PIDS+=($!)
wait_port 14242
storescu -aec ORTHANC 127.0.0.1 14242 "${FILES[@]}"

echo "$COUNT images, $(du -sh "$WORK/series" | cut -f1)"

ours=$(timed "$BENCH" series 14242 ORTHANC "$STUDY")
SERIES=$(dcmdump +P 0020,000e "${FILES[0]}" | sed 's/.*\[\(.*\)\].*/\1/')
dcmtk=$(timed bash -c "findscu -S -aec ORTHANC -k QueryRetrieveLevel=SERIES -k StudyInstanceUID=$STUDY -k SeriesInstanceUID -k SeriesNumber 127.0.0.1 14242 && findscu -S -aec ORTHANC -k QueryRetrieveLevel=IMAGE -k StudyInstanceUID=$STUDY -k SeriesInstanceUID=$SERIES -k SOPInstanceUID -k InstanceNumber 127.0.0.1 14242")
ratio "dimse_series / findscu" "$ours" "$dcmtk"

# Sending: both to the same storescp, which discards what it receives.
storescp --ignore 14301 >"$WORK/storescp.log" 2>&1 &
PIDS+=($!)
wait_port 14301
ours=$(timed "$BENCH" send 14301 ANY "${FILES[@]}")
dcmtk=$(timed storescu -aec ANY 127.0.0.1 14301 "${FILES[@]}")
ratio "dimse_send / storescu" "$ours" "$dcmtk"

# Receiving: storescu pushes the series to our receiver and to storescp.
"$BENCH" listen 14302 "$COUNT" >"$WORK/listen.out" 2>&1 &
LISTENER=$!
PIDS+=($LISTENER)
wait_port 14302
t0=$(now)
storescu -aec VELUMIX 127.0.0.1 14302 "${FILES[@]}"
wait "$LISTENER"
ours=$(echo "$(now) - $t0" | bc)
mkdir -p "$WORK/received"
storescp -od "$WORK/received" 14303 >"$WORK/storescp2.log" 2>&1 &
PIDS+=($!)
wait_port 14303
dcmtk=$(timed storescu -aec ANY 127.0.0.1 14303 "${FILES[@]}")
ratio "receiver / storescp (storescu)" "$ours" "$dcmtk"

# Retrieval: dimse_image of every image, 6 at a time, beside getscu of the series.
ours=$(timed "$BENCH" images 14242 ORTHANC "$COUNT" 6)
mkdir -p "$WORK/got"
dcmtk=$(timed getscu -S -aec ORTHANC -od "$WORK/got" -k QueryRetrieveLevel=SERIES -k StudyInstanceUID="$STUDY" -k SeriesInstanceUID="$SERIES" 127.0.0.1 14242)
ratio "dimse_image x6 / getscu" "$ours" "$dcmtk"

# Slow peers: storescu into the receiver while 8 peers trickle, beside the same
# receiver idle.
coproc TRICKLE { "$BENCH" trickle 14304; }
PIDS+=($TRICKLE_PID)
read -r ready held <&"${TRICKLE[0]}"
[ "$ready" = ready ] || { echo "the trickling peers did not start" >&2; exit 1; }
held_out=$(timed storescu -aec VELUMIX 127.0.0.1 14304 "${FILES[0]}")
exec {TRICKLE[1]}>&-
wait "$TRICKLE_PID" || true
"$BENCH" listen 14305 1 >"$WORK/listen2.out" 2>&1 &
PIDS+=($!)
wait_port 14305
idle=$(timed storescu -aec VELUMIX 127.0.0.1 14305 "${FILES[0]}")
printf '%-34s %s peers held   storescu %7.3f s   idle receiver %7.3f s\n' "receiver with 8 trickling peers" "$held" "$held_out" "$idle"
