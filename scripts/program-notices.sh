#!/usr/bin/env bash
# Writes the open-source notices of the whole program into OUT: the native
# libraries the given binaries really link (their Debian packages' copyright
# files), the package of the font that renders Thai text, then the page's
# own notices (the npm packages, written by the page build).
#
# Usage: program-notices.sh OUT PAGE_NOTICES BINARY...
set -euo pipefail
out="$1"
page_notices="$2"
shift 2

rule() { printf '%s\n' "========================================================================"; }

package_of() {
  local path="$1" real
  real="$(realpath -m "$path")"
  { dpkg -S "$real" 2>/dev/null || dpkg -S "$path" 2>/dev/null || dpkg -S "${real#/usr}" 2>/dev/null || true; } | head -n1 | cut -d: -f1
}

# A copyright text already written (packages built from one source share it) is named, not repeated.
declare -A written_by=()
copyright_of() {
  local file="/usr/share/doc/$1/copyright" sum
  if [ ! -r "$file" ]; then
    echo "(no copyright file found for $1)"
    return
  fi
  sum="$(sha256sum < "$file" | cut -d' ' -f1)"
  if [ -n "${written_by[$sum]+set}" ]; then
    echo "(the same copyright and licence text as ${written_by[$sum]} above)"
  else
    written_by[$sum]="$1"
    cat "$file"
  fi
}

library_cache="$(ldconfig -p)"
declare -A libs_of_package=()
declare -a packages=()
for binary in "$@"; do
  while read -r soname; do
    path="$(awk -v l="$soname" '$1 == l { print $NF; exit }' <<<"$library_cache")"
    pkg=""
    [ -n "$path" ] && pkg="$(package_of "$path")"
    [ -z "$pkg" ] && pkg="unknown:$soname"
    if [ -z "${libs_of_package[$pkg]+set}" ]; then
      packages+=("$pkg")
      libs_of_package[$pkg]="$soname"
    elif [[ " ${libs_of_package[$pkg]} " != *" $soname "* ]]; then
      libs_of_package[$pkg]+=" $soname"
    fi
  done < <(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
done

font_file="$(fc-match -f '%{file}' 'sans-serif:lang=th' 2>/dev/null || true)"
font_package=""
[ -n "$font_file" ] && font_package="$(package_of "$font_file")"

tmp="$out.part"
{
  echo "Velumix: third-party notices"
  echo
  echo "The program links the following native libraries (by their Debian packages),"
  echo "shows Thai text in the font named below, and its page includes the npm"
  echo "packages listed after them. Each comes with its own licence, reproduced here."
  echo
  for pkg in "${packages[@]}"; do
    rule
    echo "Native library package: $pkg ($(dpkg-query -W -f='${Version}' "$pkg" 2>/dev/null || echo '?'))"
    echo "Libraries: ${libs_of_package[$pkg]}"
    echo
    case "$pkg" in
      unknown:*) echo "(not from a Debian package)" ;;
      *) copyright_of "$pkg" ;;
    esac
    echo
  done
  if [ -n "$font_package" ]; then
    rule
    echo "Thai font: $(basename "$font_file") from the package $font_package ($(dpkg-query -W -f='${Version}' "$font_package" 2>/dev/null || echo '?'))"
    echo
    copyright_of "$font_package"
    echo
  fi
  rule
  if [ -r "$page_notices" ]; then
    cat "$page_notices"
  else
    echo "(the page's notices were not found)"
  fi
} > "$tmp"
mv "$tmp" "$out"
