# Sourced by every script that runs node, npm or npx: puts the Node.js that
# builds the page first on PATH. That is the system's own when it is Node 20
# or newer with npm beside it; otherwise the one scripts/setup.sh installed
# into build/node (Debian 12's own Node.js is 18).
#   . scripts/node-env.sh

velumix_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
VELUMIX_NODE_DIR="${VELUMIX_NODE_DIR:-$velumix_root/build/node}"

# The Node.js that setup.sh installs when the system's will not do, from the
# npm registry, checked against these digests before it is unpacked.
VELUMIX_NODE_VERSION=20.20.2
VELUMIX_NODE_INTEGRITY="sha512-PeHQM8wAdmHtZA1mBocygZxs5LiUWtsJezQTkBd0iY987KpGrD1O2tVEydvMZiuXceRanxt7rjTnDEBwOPujoQ=="
VELUMIX_NPM_VERSION=10.8.2
VELUMIX_NPM_INTEGRITY="sha512-x/AIjFIKRllrhcb48dqUNAAZl0ig9+qMuN91RpZo3Cb2+zuibfh+KISl6+kVVyktDz230JKc208UkQwwMqyB+w=="

# The major version of a node program ("" when it does not answer).
velumix_node_major() {
  "$1" --version 2>/dev/null | sed -nE 's/^v([0-9]+)\..*/\1/p'
}

# Whether the node and npm found on PATH can build the page.
velumix_system_node_ok() {
  local node major
  node="$(command -v node)" || return 1
  command -v npm >/dev/null || return 1
  major="$(velumix_node_major "$node")"
  [ -n "$major" ] && [ "$major" -ge 20 ]
}

if ! velumix_system_node_ok && [ -x "$VELUMIX_NODE_DIR/bin/node" ]; then
  export PATH="$VELUMIX_NODE_DIR/bin:$PATH"
fi
