#!/usr/bin/env bash
# Generates the sample CT study that scripts/start.sh opens when no file is
# named: 40 slices of 256 x 256, a synthetic phantom with geometry, one
# patient with a Thai name. Made on this machine with DCMTK's dump2dcm.
#   scripts/make-sample-study.sh <outdir>
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: $0 <outdir>" >&2
  exit 2
fi
command -v dump2dcm >/dev/null || { echo "make-sample-study: dump2dcm is missing (run scripts/setup.sh)" >&2; exit 1; }
exec python3 "$(cd "$(dirname "$0")" && pwd)/fixtures/make_sample_study.py" "$1"
