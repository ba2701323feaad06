#!/usr/bin/env bash
# Installs everything Velumix needs on a fresh Debian 12 machine:
# Debian packages (the non-free section included, for the UnRAR library)
# and the page's npm packages. Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."

SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi

enable_non_free() {
  if grep -rqsE '^(Components:.*non-free([^-]|$)|deb .*bookworm.* non-free([^-]|$))' /etc/apt/sources.list /etc/apt/sources.list.d/ 2>/dev/null; then
    return
  fi
  echo "setup: adding Debian's non-free section (UnRAR library)"
  $SUDO tee /etc/apt/sources.list.d/velumix-non-free.sources >/dev/null <<'SRC'
Types: deb
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: non-free
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
}

PACKAGES=(
  # build
  build-essential cmake ninja-build pkg-config git
  libgtk-3-dev libwebkit2gtk-4.1-dev libdcmtk-dev libcurl4-openssl-dev
  libsodium-dev libzip-dev nettle-dev zlib1g-dev libarchive-dev libunrar-dev
  nlohmann-json3-dev libbrotli-dev libgtest-dev libgmock-dev
  # run
  fonts-thai-tlwg fonts-droid-fallback gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  gstreamer1.0-plugins-bad gstreamer1.0-plugins-ugly gstreamer1.0-libav
  desktop-file-utils xdg-utils dcmtk
  # tests: display, browser, DICOM peers, fixtures, local servers
  xvfb xauth openbox dbus dbus-x11 x11-utils xclip xdotool chromium
  orthanc minisign openssl curl zip unzip p7zip-full libarchive-tools unrar
  libopenjp2-tools libjxl-tools openjph-tools libgdcm-tools iproute2 procps python3 bc util-linux
  # tests: readers of what the page exports (STL, MP4, secondary captures, BMP)
  admesh ffmpeg dicom3tools imagemagick
)

if [ "${VELUMIX_SKIP_APT:-}" != 1 ]; then
  enable_non_free
  missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
fi

if ! command -v node >/dev/null || [ "$(node -p 'process.versions.node.split(".")[0]')" -lt 20 ]; then
  echo "setup: Node.js 20 or newer is needed for the page build" >&2
  exit 1
fi

if [ -f web/package-lock.json ]; then
  (cd web && npm ci --no-audit --no-fund --loglevel=error)
fi
