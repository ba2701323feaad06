#!/usr/bin/env bash
# Generates the page's DICOM test fixtures (small images made on this
# machine with DCMTK, GDCM, OpenJPEG, OpenJPH, libjxl and dcmjs) into <outdir>.
#   scripts/make-test-dicom.sh <outdir>
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: $0 <outdir>" >&2
  exit 2
fi
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/node-env.sh"
for tool in dump2dcm dcmconv dcmcjpeg dcmcjpls dcmcrle gdcmconv opj_compress ojph_compress cjxl ffmpeg node python3; do
  command -v "$tool" >/dev/null || { echo "make-test-dicom: $tool is missing (run scripts/setup.sh)" >&2; exit 1; }
done
exec python3 "$here/fixtures/make_test_dicom.py" "$1"
