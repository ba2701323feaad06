#!/usr/bin/env bash
# Fuzzes the PDU decoder or the command-set parser for longer than the tests do.
#   scripts/fuzz.sh pdu|command [seconds, default 600]
# Needs the test build (build/test); its corpus grows in build/test/fuzz/corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
target="${1:?pdu or command}"
seconds="${2:-600}"
ninja -C build/test fuzzers
exec tests/fuzz/run_fuzzer.sh "$PWD/build/test/fuzz/${target}_fuzz" "$PWD/tests/fuzz/seeds/$target" "$seconds" \
  "$PWD/build/test/fuzz/corpus/$target"
