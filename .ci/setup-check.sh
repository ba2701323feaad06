#!/usr/bin/env bash
# The set-up the README promises on a fresh Debian 12, whose own Node.js is
# 18: with a Node.js older than 20 first on PATH, scripts/setup.sh installs
# Node.js 20 for the build and the page builds with it. The stand-in old
# node answers its version and fails at anything else, so a build that used
# it fails here.
set -euo pipefail
cd "$(dirname "$0")/.."
old="$(mktemp -d)"
out="$(mktemp -d)"
trap 'rm -rf "$old" "$out"' EXIT
for tool in node npm npx; do
  cat >"$old/$tool" <<TOOL
#!/bin/sh
case "\$1" in --version|-v) [ "$tool" = node ] && echo v18.19.0 || echo 9.2.0; exit 0 ;; esac
echo "$tool of Node.js 18 cannot build the page" >&2
exit 1
TOOL
  chmod +x "$old/$tool"
done
export PATH="$old:$PATH"
VELUMIX_SKIP_APT="${VELUMIX_SKIP_APT:-1}" ./scripts/setup.sh
./scripts/build-page.sh "$out"
test -s "$out/index.html"
. scripts/node-env.sh
echo "set-up check: with Node.js 18 first on PATH the page built with $(node --version) from $(command -v node)"
