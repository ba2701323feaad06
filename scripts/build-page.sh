#!/usr/bin/env bash
# Builds the page into the given folder (the build embeds it into the program).
set -euo pipefail
out="$(realpath -m "$1")"
. "$(dirname "$0")/node-env.sh"
cd "$(dirname "$0")/../web"
if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund --loglevel=error
fi
VELUMIX_DIST_OUT="$out" npx vite build --logLevel warn
