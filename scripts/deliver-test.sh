#!/usr/bin/env bash
# Test of the delivery command with a throwaway self-signed code-signing certificate: the three
# files side by side, the archive accepted by the package tool, instalar.exe bound to the
# archive's and Setup.lst's digests and signed with a signature that verifies (and fails once a byte of the program changes), and the certificate's
# password nowhere in what the command printed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
work=$(mktemp -d /tmp/instalar-entrega-prueba.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FALLO entrega: $*" >&2; exit 1; }
source scripts/lib/escenario.sh

bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target paquete >/dev/null
paquete=$root/build/tools/paquete/paquete
package=$scenario_package

"$paquete" lista "$package" | scenario_maker_files "$work/ficheros"
scenario_write_setup_lst "$work/ficheros/Setup.lst"

make_signing_certificate "$work"
password=$signing_password

INSTALAR_FIRMA_PFX=$work/firma.pfx INSTALAR_FIRMA_CLAVE=$password \
  bash scripts/deliver.sh "$work/ficheros" "$work/salida" "$package" >"$work/salida.log" 2>&1 ||
  { cat "$work/salida.log" >&2; fail "deliver.sh terminó con error"; }
if grep -q -- "$password" "$work/salida.log"; then fail "la contraseña del certificado aparece en la salida"; fi

archive=$("$paquete" archivo "$package")
# A delivery has no time scale: the setting is not even compiled in.
grep -qx 'INSTALAR_ESCALA_TIEMPO_PRUEBAS:BOOL=OFF' "${INSTALAR_BUILD_WINDOWS:-build-entrega}/CMakeCache.txt" ||
  fail "la entrega se construyó con la escala de tiempo de las pruebas"
for f in instalar.exe "$archive" Setup.lst; do [ -s "$work/salida/$f" ] || fail "falta $f"; done
[ "$(ls "$work/salida" | wc -l)" -eq 3 ] || fail "la carpeta de entrega no tiene solo los tres ficheros"
"$paquete" comprueba "$package" "$work/salida/$archive" >/dev/null || fail "el archivo no sirve para el paquete"
cmp -s "$work/ficheros/Setup.lst" "$work/salida/Setup.lst" || fail "Setup.lst cambió"
bash scripts/check-windows-exe.sh "$work/salida/instalar.exe" i686 gui >/dev/null

osslsigncode verify -in "$work/salida/instalar.exe" -CAfile "$work/cert.pem" >"$work/verify.log" 2>&1 ||
  { cat "$work/verify.log" >&2; fail "la firma de instalar.exe no se verifica"; }
# The signed program is bound to the delivered archive and Setup.lst: their digests, as
# sha256sum takes them, are in its image.
for f in "$archive" Setup.lst; do
  digest=$(sha256sum "$work/salida/$f" | cut -d' ' -f1)
  grep -qa "$digest" "$work/salida/instalar.exe" || fail "instalar.exe no lleva la huella de $f"
done
# A changed byte of the program's code must break the signature.
cp "$work/salida/instalar.exe" "$work/alterado.exe"
printf '\x90' | dd of="$work/alterado.exe" bs=1 seek=4096 conv=notrunc status=none
if osslsigncode verify -in "$work/alterado.exe" -CAfile "$work/cert.pem" >/dev/null 2>&1; then
  fail "la firma se verifica en un programa alterado"
fi
echo "Entrega firmada: correcto"
