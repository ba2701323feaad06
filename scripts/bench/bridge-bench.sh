#!/usr/bin/env bash
# Prints the command bridge's throughput for raw bytes each way beside a
# warm-disk read and a memory copy. Needs the test build (scripts/test.sh
# builds it; or: cmake -B build/test -DVELUMIX_TEST_HOOKS=ON && ninja -C build/test).
set -euo pipefail
cd "$(dirname "$0")/../.."
exec ./scripts/with-display.sh bash -c 'cd web && npx vitest run --config tests/bench/vitest.config.ts bridge 2>&1 | grep -E "MiB/s|throughput"'
