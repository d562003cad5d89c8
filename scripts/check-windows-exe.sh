#!/usr/bin/env bash
# Checks a built Windows program: its machine (i686: PE32, x86_64: PE32+), its subsystem (gui or
# console), that it imports at load time only Windows' known DLLs, and what Windows reads from it (security
# flags, manifest, version information and, for instalar, the window's icon), read back from
# the file by scripts/windows-resources.py.
#   check-windows-exe.sh EXE i686|x86_64 gui|console
set -euo pipefail
exe=$1 arch=$2 subsystem=$3
root=$(cd "$(dirname "$0")/.." && pwd)
headers=$("$arch-w64-mingw32-objdump" -p "$exe")
fail() { echo "$exe: $*" >&2; exit 1; }

case $arch in
  i686) grep -q 'file format pei-i386' <<<"$headers" || fail "no es un programa PE32 (i386)" ;;
  x86_64) grep -q 'file format pei-x86-64' <<<"$headers" || fail "no es un programa PE32+ (x86-64)" ;;
esac
case $subsystem in
  gui) grep -Eq '^Subsystem[[:space:]]+0*2[[:space:]]' <<<"$headers" || fail "no es un programa del subsistema gráfico" ;;
  console) grep -Eq '^Subsystem[[:space:]]+0*3[[:space:]]' <<<"$headers" || fail "no es un programa de consola" ;;
esac

# The DLLs a program may import at load time: Windows' known DLLs (the registry's KnownDLLs list
# of every Windows from 7 to 11), which Windows always takes from its system folder. Any other
# name Windows would look for first in the program's own folder, where anyone who can write
# there (a Downloads folder, a share) could leave a DLL of that name; the programs delay-load
# such DLLs from the system folder instead (cmake/windows-delay-load.cmake).
known_dlls=" advapi32.dll comdlg32.dll gdi32.dll imagehlp.dll imm32.dll kernel32.dll msctf.dll
  msvcrt.dll nsi.dll ole32.dll oleaut32.dll psapi.dll rpcrt4.dll sechost.dll setupapi.dll
  shell32.dll shlwapi.dll user32.dll ws2_32.dll "
known_dlls=" $(echo $known_dlls) "
imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers" | tr 'A-Z' 'a-z' | sort -u)
[ -n "$imports" ] || fail "no importa ninguna DLL (¿es un PE válido?)"
for dll in $imports; do
  [[ $known_dlls == *" $dll "* ]] ||
    fail "importa al cargarse $dll, que no es una DLL conocida de Windows: Windows la buscaría antes en la carpeta del programa"
done
echo "$exe: $arch, subsistema $subsystem, importa $(tr '\n' ' ' <<<"$imports")"

# Each slot of a delay-loaded function starts out holding its stub, which loads the DLL at the
# first call; a slot whose stub the linker dropped holds 0, and that call jumps there. Read from a
# build's program (a delivered one is stripped) and the build's list of delay-loaded functions.
delay_dir=
for up in .. ../..; do
  [ -d "$(dirname "$exe")/$up/delay-load" ] && { delay_dir=$(dirname "$exe")/$up/delay-load; break; }
done
symbols=$("$arch-w64-mingw32-nm" "$exe" 2>/dev/null || true)
if [ -n "$delay_dir" ] && [ -n "$symbols" ] && compgen -G "$delay_dir/*.def" >/dev/null; then
  decoration=; [ "$arch" = i686 ] && decoration=_
  dropped=$(awk -v d="$decoration" '
    FNR == NR { if ($0 !~ / / && $0 != "EXPORTS") delayed[d $0] = 1; next }
    $2 == "T" { stub[$3] = 1 }
    $2 == "I" && $3 ~ /^__imp_/ && (substr($3, 7) in delayed) { slot[substr($3, 7)] = 1 }
    END { for (s in slot) if (!(s in stub)) print s }' <(cat "$delay_dir"/*.def) <(echo "$symbols") | sort | head -5)
  [ -z "$dropped" ] ||
    fail "funciones de carga diferida sin su código de carga (la primera llamada saltaría a 0): $(echo $dropped)"
fi

# The program is told by its name (a delivery keeps the names).
case $(basename "$exe" | tr 'A-Z' 'a-z') in
  instalar*.exe) /usr/bin/python3 "$root/scripts/windows-resources.py" "$exe" instalar "$root/app/windows/instalar.ico" ;;
  paquete*.exe) /usr/bin/python3 "$root/scripts/windows-resources.py" "$exe" paquete ;;
  *) fail "programa desconocido: no se sabe qué recursos debe llevar" ;;
esac
