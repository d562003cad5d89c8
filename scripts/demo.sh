#!/usr/bin/env bash
# Builds the installer and starts it on a small demo machine: a Wine-style prefix with the
# optics-store product installed, and the delivery (installer, package archive, Setup.lst) in a
# folder of its own. Without a display the installer runs in the terminal.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${DEMO_BUILD:-build}
bash scripts/install-deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j"$(nproc)" --target instalar paquete

package=$(sed -n 's/^INSTALAR_PAQUETE:STRING=//p' "$build/CMakeCache.txt")
demo=${DEMO_FOLDER:-$root/demo}
machine=$demo/maquina
delivery=$demo/entrega
rm -rf "$demo"
mkdir -p "$machine/dosdevices" "$machine/drive_c/windows/system32" "$machine/drive_c/Programas/Vimo/BDD" \
         "$delivery" "$demo/ficheros"
ln -s ../drive_c "$machine/dosdevices/c:"
ln -s / "$machine/dosdevices/z:"

# The product's own settings, as Wine keeps them in the user's hive.
cat > "$machine/user.reg" <<'REG'
WINE REGISTRY Version 2
;; All keys relative to \\User\\S-1-5-21-0-0-0-1000

#arch=win32

[Software\\VB and VBA Program Settings\\LUNDRA\\BDD] 1700000000
"RUTABDDEMPRESA"="C:\\Programas\\Vimo\\BDD"

[Software\\VB and VBA Program Settings\\LUNDRA\\VERSION] 1700000000
"FECHA_VERSION"="02/12/2024"
"NUM_REVISION"="2"
"VERSION"="251"
REG

# Stand-in files for every entry the package's script can extract, packed by the maker's tool
# under the archive name of the package's catalogue row.
while IFS=$'\t' read -r entry source; do
  [ -z "$entry" ] && continue
  file=${source#(de }
  file=${file%)}
  printf 'demo %s\r\n' "$entry" > "$demo/ficheros/${file:-$entry}"
done < <("$build/tools/paquete/paquete" lista "$package")
archive=$(grep -F "{\"$package\"," src/shell/catalogue.cpp | sed 's/^[^,]*, *"[^"]*", *"\([^"]*\)".*/\1/')
if [ -z "$archive" ]; then
  echo "El paquete «$package» no está en el catálogo." >&2
  exit 1
fi
"$build/tools/paquete/paquete" crea "$package" "$demo/ficheros" "$delivery/$archive"
printf '[PROGRAMA]\r\nVIMO\r\n[VERSION]\r\n252\r\n[REVISION]\r\n3\r\n[FECHA VERSION]\r\n19/01/2025\r\n' > "$delivery/Setup.lst"
cp "$build/app/instalar" "$delivery/instalar"

# Programs and batch files the script starts are only recorded on this machine.
cat > "$demo/wine" <<'SH'
#!/bin/sh
echo "$*" >> "$(dirname "$0")/programas-iniciados.txt"
SH
chmod +x "$demo/wine"

echo "Máquina de demostración: $machine"
echo "Entrega: $delivery"
cd "$delivery"
export WINEPREFIX="$machine" WINE="$demo/wine"
exec ./instalar
