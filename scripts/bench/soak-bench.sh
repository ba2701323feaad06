#!/usr/bin/env bash
# Memory over many cycles of reading: a generated CT opened, scrolled with the
# real wheel, shown in MPR and 3D and closed again, in the real program; the
# PSS of all its processes after every cycle, with the page's own counts of
# what it holds. Prints figures, asserts nothing. Needs the test build.
#   scripts/bench/soak-bench.sh [cycles] [slices] [steps: scroll,mpr,3d]
set -euo pipefail
cd "$(dirname "$0")/../.."
export VELUMIX_SOAK_CYCLES=${1:-30} VELUMIX_SOAK_SLICES=${2:-200} VELUMIX_SOAK_STEPS=${3:-scroll,mpr,3d}
./scripts/with-display.sh bash -c 'cd web && npx vitest run --config tests/bench/vitest.config.ts soak 2>&1' |
  sed 's/\x1b\[[0-9;]*m//g' | grep -E '^(  cycle|  start|  after|  highest|  mean|  3 s after| +page holds|soak of)|Error|FAIL|timed out'
