#!/usr/bin/env bash
# Registers the built program with the desktop as the handler of velumix://
# links (what the Windows installer does through the registry).
#   scripts/install-desktop-entry.sh <path of the velumix executable>
set -euo pipefail
program="$(realpath "$1")"
root="$(cd "$(dirname "$0")/.." && pwd)"
apps="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
mkdir -p "$apps"
icon="$root/icons/128x128.png"
cat > "$apps/velumix.desktop" <<ENTRY
[Desktop Entry]
Type=Application
Name=Velumix
Comment=DICOM viewer for reference viewing
Exec="$program" %U
Icon=$icon
Terminal=false
Categories=Graphics;Viewer;MedicalSoftware;
MimeType=x-scheme-handler/velumix;
ENTRY
command -v update-desktop-database >/dev/null && update-desktop-database "$apps" >/dev/null 2>&1 || true
command -v xdg-mime >/dev/null && xdg-mime default velumix.desktop x-scheme-handler/velumix >/dev/null 2>&1 || true
