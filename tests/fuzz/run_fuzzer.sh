#!/usr/bin/env bash
# Runs one fuzz target for a while from the committed seeds.
#   run_fuzzer.sh <target binary> <seed folder> <seconds> <work corpus folder>
# New inputs go to the work folder, never to the seeds; a crash leaves its
# input there too (crash-*) and fails the run.
set -euo pipefail
binary="$1" seeds="$2" seconds="$3" work="$4"
mkdir -p "$work"
cd "$work"
exec "$binary" -max_total_time="$seconds" -rss_limit_mb=1024 -timeout=10 -print_final_stats=1 "$work" "$seeds"
