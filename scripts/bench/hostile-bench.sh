#!/usr/bin/env bash
# Opens each hostile input (scripts/fixtures/hostile_inputs.py) in a fresh
# copy of the real program and prints its memory (PSS of all its processes)
# idle, at the peak and at the end, and how long the user waited for a
# message. Needs the test build (scripts/test.sh builds it).
#   scripts/bench/hostile-bench.sh [work folder] [input name ...]
# VELUMIX_HOSTILE_CEILING_MIB (default 6144) stops a run that passes it.
set -euo pipefail
cd "$(dirname "$0")/../.."
work="${1:-build/hostile-bench}"
shift || true
mkdir -p "$work"
work="$(cd "$work" && pwd)"
python3 scripts/fixtures/hostile_inputs.py "$work" "$@" >/dev/null
names="$(IFS=,; echo "$*")"
export VELUMIX_HOSTILE_INPUTS="$work" VELUMIX_HOSTILE_NAMES="$names"
./scripts/with-display.sh bash -c 'cd web && npx vitest run --config tests/bench/vitest.config.ts hostile 2>&1 | sed -n "/^program memory/,/^$/p"'
