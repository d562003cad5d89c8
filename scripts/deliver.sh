#!/usr/bin/env bash
# Builds what a customer receives for one update package, side by side in one folder: the
# Windows installer instalar.exe (32-bit), the package archive (named as the package's catalogue
# row says, built and checked by the package tool) and the update descriptor Setup.lst.
# instalar.exe is built with the SHA-256 digests of that archive and Setup.lst
# (INSTALAR_SHA256_ARCHIVO, INSTALAR_SHA256_SETUP), so it installs from those two files only.
# After any change to the package's files or Setup.lst, run this command again: it builds a new
# archive and a new instalar.exe bound to it, in a build folder of its own (build-entrega, or
# INSTALAR_BUILD_WINDOWS), so that the Windows build build-win never carries a delivery's digests.
#
#   deliver.sh FICHEROS SALIDA [PAQUETE]
#
#   FICHEROS  the maker's folder with the package's files and its Setup.lst
#   SALIDA    the folder that receives the three files (created; files in it are replaced)
#   PAQUETE   the package, default the Windows build's (build-win), else CMakeLists.txt's
#
# Code signing: when INSTALAR_FIRMA_PFX names a PKCS#12 file (certificate and key) and
# INSTALAR_FIRMA_CLAVE holds its password, instalar.exe and the Windows package tool paquete.exe
# are signed with osslsigncode and each signature is verified against the certificates of that
# file. The password is handed over through standard input and the environment only; it is never
# printed, written to disk or put on a command line.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
[ $# -ge 2 ] || { sed -n '2,/^set -euo/{/^#/s/^# \{0,1\}//p}' "$0" >&2; exit 2; }
files=$(realpath "$1")
out=$(realpath -m "$2")
[ -d "$files" ] || { echo "No existe la carpeta de ficheros: $files" >&2; exit 1; }
[ -f "$files/Setup.lst" ] || { echo "Falta Setup.lst en $files" >&2; exit 1; }
build=${INSTALAR_BUILD_WINDOWS:-build-entrega}
jobs=$(nproc)

bash scripts/windows-deps.sh i686
# The package of the delivery: the one given, else the one the Windows build already has, else
# the default of every build.
if [ $# -ge 3 ]; then
  package=$3
elif [ -f build-win/CMakeCache.txt ]; then
  package=$(sed -n 's/^INSTALAR_PAQUETE:STRING=//p' build-win/CMakeCache.txt)
else
  package=$(sed -n 's/^set(INSTALAR_PAQUETE "\(.*\)" CACHE.*/\1/p' CMakeLists.txt)
fi

# The archive is made and checked by the package tool of this host (the same code as paquete.exe).
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs" --target paquete >/dev/null
paquete=$root/build/tools/paquete/paquete
archive=$("$paquete" archivo "$package")

mkdir -p "$out"
"$paquete" crea "$package" "$files" "$out/$archive" --sobrescribir
"$paquete" comprueba "$package" "$out/$archive"
cp "$files/Setup.lst" "$out/Setup.lst"

# instalar.exe carries the digests of exactly these two files, inside the image that is signed
# below: any other archive or Setup.lst beside it is refused before anything changes.
mapfile -t digests < <("$paquete" huellas "$package" "$out/$archive" "$out/Setup.lst")
[ ${#digests[@]} -eq 2 ] || { echo "No se han podido tomar las huellas de la entrega" >&2; exit 1; }
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-w64-mingw32.cmake -DCMAKE_BUILD_TYPE=Release \
  "-DINSTALAR_PAQUETE=$package" "${digests[@]}" -DINSTALAR_ESCALA_TIEMPO_PRUEBAS=OFF >/dev/null
cmake --build "$build" -j"$jobs" --target instalar paquete
instalar=$build/app/instalar.exe
paquete_exe=$build/tools/paquete/paquete.exe
bash scripts/check-windows-exe.sh "$instalar" i686 gui >/dev/null

if [ -n "${INSTALAR_FIRMA_PFX:-}" ]; then
  [ -n "${INSTALAR_FIRMA_CLAVE+x}" ] || { echo "Falta INSTALAR_FIRMA_CLAVE para $INSTALAR_FIRMA_PFX" >&2; exit 1; }
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  # The certificates of the PKCS#12 file are the trust anchors of the check below.
  openssl pkcs12 -in "$INSTALAR_FIRMA_PFX" -passin env:INSTALAR_FIRMA_CLAVE -nokeys -out "$work/certs.pem" 2>"$work/openssl.log" ||
    { echo "No se puede leer el certificado $INSTALAR_FIRMA_PFX (¿contraseña?)" >&2; exit 1; }
  sign() { # unsigned, signed
    printf '%s' "$INSTALAR_FIRMA_CLAVE" |
      osslsigncode sign -pkcs12 "$INSTALAR_FIRMA_PFX" -readpass /dev/stdin -h sha256 -n "Instalador Corvena" \
        -in "$1" -out "$2" >"$work/sign.log" 2>&1 ||
      { echo "No se ha podido firmar $1:" >&2; cat "$work/sign.log" >&2; exit 1; }
    osslsigncode verify -in "$2" -CAfile "$work/certs.pem" >"$work/verify.log" 2>&1 ||
      { echo "La firma de $2 no se verifica:" >&2; cat "$work/verify.log" >&2; exit 1; }
    echo "Firmado y verificado: $2"
  }
  sign "$instalar" "$out/instalar.exe"
  sign "$paquete_exe" "$build/tools/paquete/paquete-firmado.exe"
  mv "$build/tools/paquete/paquete-firmado.exe" "$paquete_exe"
else
  cp "$instalar" "$out/instalar.exe"
fi

echo "Entrega de «$package» en $out:"
ls -l "$out"
