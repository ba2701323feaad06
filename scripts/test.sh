#!/usr/bin/env bash
# Installs everything, builds the test build and runs every test suite:
# native (CTest), page logic (Vitest), page rendering (Chromium) and the
# real program end to end (Xvfb, openbox, a session bus).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
. scripts/node-env.sh

jobs=$(nproc)
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELUMIX_TEST_HOOKS=ON -DVELUMIX_BUILD_TESTS=ON >/dev/null
ninja -C build/test -j "$jobs"

results="$PWD/build/test-results"
rm -rf "$results" && mkdir -p "$results"
status=0
run_suite() {
  local name="$1"; shift
  echo "=== $name"
  if ! "$@"; then
    echo "=== $name FAILED"
    status=1
  fi
}

vitest_report() { echo "--reporter=default --reporter=junit --outputFile.junit=$results/$1.xml"; }

run_suite "native tests" ./scripts/with-display.sh ctest --test-dir build/test --output-on-failure -j "$jobs" \
  --timeout 600 --output-junit "$results/native.xml"
run_suite "page typecheck" bash -c 'cd web && npx tsc --noEmit -p .'
run_suite "page tests" bash -c "cd web && npx vitest run $(vitest_report page)"
run_suite "page in Chromium" bash -c "cd web && npx vitest run --config tests/browser/vitest.config.ts $(vitest_report browser)"
# A journey file that failed after its page's process crashed (the harness logs
# each crash) runs once more; every other failure stands.
export VELUMIX_PAGE_CRASH_LOG="$results/page-crashes.log"
run_e2e() {  # <report name> [test files...]
  local report="$1"; shift
  ./scripts/with-display.sh bash -c "cd web && npx vitest run --config tests/e2e/vitest.config.ts $(vitest_report "$report") $*"
}
e2e_with_one_rerun() {
  run_e2e e2e && return 0
  local again
  again=$(node scripts/e2e-rerun.mjs list "$results/e2e.xml" "$VELUMIX_PAGE_CRASH_LOG") || return 1
  echo "=== a page's process crashed under these failed files; they run once more:"
  cat "$VELUMIX_PAGE_CRASH_LOG"
  node scripts/e2e-rerun.mjs set-aside "$results/e2e.xml" $again
  run_e2e e2e-rerun $again
}
run_suite "end-to-end tests" e2e_with_one_rerun

if [ "$status" = 0 ]; then echo "all suites passed"; else echo "some suites failed"; fi
node scripts/test-summary.mjs "$results"
exit "$status"
