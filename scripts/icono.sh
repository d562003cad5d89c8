#!/usr/bin/env bash
# Makes app/windows/instalar.ico, the icon of the Windows program file, from the very picture the
# window draws (src/ui/fltk/artwork.cpp), at each size the artwork names. Run it after changing
# the picture; the Linux tests fail while the two differ.
#   icono.sh [BUILD]     BUILD: a Linux build folder (default build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" --target instalar-icono >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sizes=$(sed -n 's/.*kIconSizes\[\] = {\([0-9, ]*\)}.*/\1/p' src/ui/fltk/artwork.h | tr -d , | tr " " "\n" | sort -n)
[ -n "$sizes" ] || { echo "No se encuentran los tamaños del icono en src/ui/fltk/artwork.h" >&2; exit 1; }
pictures=()
for size in $sizes; do
  "$build/tools/icono/instalar-icono" "$size" >"$work/$size.pam"
  pictures+=("$work/$size.pam")
done
# Full colour with transparency at every size; the largest is kept as PNG inside the icon.
/usr/bin/convert "${pictures[@]}" app/windows/instalar.ico
identify app/windows/instalar.ico
