#!/usr/bin/env bash
# No DLL from beside the programs: a DLL that a user leaves in the folder of instalar.exe or
# paquete.exe under the name of a system DLL that is not one of Windows' known DLLs must never
# be loaded into them. Each such name gets a copy of tests/windows/dll_plantada.dll (its DllMain
# leaves NAME.dll.cargada beside itself); Wine is told to look for those names as Windows does,
# beside the program first (by default it takes its own copies and would hide the fault). Then
# paquete.exe checks an archive (its digest needs bcrypt), and instalar.exe shows its first
# screen in the console and in its window; no mark may appear, and both programs must have done
# their work.
#
#   windows-dlls.sh BUILD ARCH      BUILD: a Windows build folder; ARCH: i686 or x86_64
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$(realpath "$1")
arch=$2
source scripts/wine-session.sh
trap wine_session_stop EXIT
fail() { echo "FALLO DLL plantadas: $*" >&2; exit 1; }
source scripts/lib/escenario.sh

# The system DLLs the programs (and the libraries linked into them) use that are not known DLLs,
# and a few more that Windows programs commonly pull in. Not version.dll: Wine's own user32 and
# gdi32 import it, so under this override Wine loads it beside any program before the program
# runs; Windows' user32 and gdi32 do not import it, and the imports of known DLLs are taken from
# the system folder.
names="bcrypt comctl32 crypt32 dwmapi iphlpapi normaliz secur32 userenv uxtheme winmm wldap32"
planted=$build/tests/windows/dll_plantada.dll
[ -f "$planted" ] || fail "falta $planted"
package=$(sed -n 's/^INSTALAR_PAQUETE:STRING=//p' "$build/CMakeCache.txt")

wine_session_start "$arch"
export WINEDLLOVERRIDES="$(tr ' ' ',' <<<"$names")=n,b;mscoree,mshtml="
work=$wine_session_dir/dll
mkdir -p "$work/ficheros" "$work/entrega" "$work/herramienta"
winpath() { "$WINE_RUN" winepath -w "$1" 2>/dev/null | tr -d '\r'; }
cp "$build/app/instalar.exe" "$work/entrega/"
cp "$build/tools/paquete/paquete.exe" "$work/herramienta/"
for name in $names; do
  cp "$planted" "$work/entrega/$name.dll"
  cp "$planted" "$work/herramienta/$name.dll"
done

# The package tool: it builds the archive and checks it, which takes its digest.
paquete=$work/herramienta/paquete.exe
{ timeout 120 "$WINE_RUN" "$paquete" lista "$package" 2>/dev/null || true; } | tr -d '\r' | scenario_maker_files "$work/ficheros"
archive=$(timeout 120 "$WINE_RUN" "$paquete" archivo "$package" 2>/dev/null | tr -d '\r') || true
[ -n "$archive" ] || archive=paquete.zip
# A program that took a planted DLL may stop in Wine's debugger: each run has a time limit.
timeout 120 "$WINE_RUN" "$paquete" crea "$package" "$(winpath "$work/ficheros")" "$(winpath "$work/entrega")\\$archive" \
  >/dev/null 2>&1 || true
timeout 120 "$WINE_RUN" "$paquete" comprueba "$package" "$(winpath "$work/entrega")\\$archive" >"$work/comprueba.txt" 2>&1 || true
scenario_write_setup_lst "$work/entrega/Setup.lst"

# The installer's settings are the machine's (HKLM, where it reads them): exactly these, written
# with Windows' own reg.exe (without this run's DLL rule, which is for the programs under test).
machine_settings() { # NAME=VALUE...
  local key='HKLM\SOFTWARE\Corvena\Instalar' setting
  WINEDLLOVERRIDES="mscoree,mshtml=" "$WINE_RUN" reg delete "$key" /va /f /reg:64 >/dev/null 2>&1 || true
  for setting in "$@"; do
    WINEDLLOVERRIDES="mscoree,mshtml=" "$WINE_RUN" reg add "$key" /v "${setting%%=*}" /d "${setting#*=}" /f /reg:64 \
      >/dev/null 2>&1 || fail "no se ha podido escribir el ajuste ${setting%%=*} del equipo"
  done
}

# The installer: its first screen in the console, then Salir and Sí.
machine_settings INSTALAR_INTERFAZ=consola INSTALAR_SERVIDOR_WEB=127.0.0.1:1 INSTALAR_SERVIDOR_SMTP=127.0.0.1:1
printf 'a\r\ns\r\n' | timeout 120 "$WINE_RUN" "$work/entrega/instalar.exe" >"$work/consola.txt" 2>&1 || true
# And in its window, for the window's own DLLs, until it shows a window (its own or a message).
machine_settings INSTALAR_SERVIDOR_WEB=127.0.0.1:1 INSTALAR_SERVIDOR_SMTP=127.0.0.1:1
"$WINE_RUN" "$work/entrega/instalar.exe" >"$work/ventana.txt" 2>&1 &
pid=$!
window=no
for i in $(seq 1 300); do
  if xdotool search --onlyvisible --name '^Instala' >/dev/null 2>&1; then window=yes; sleep 2; break; fi
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.2
done
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true

marks=$(cd "$work" && find entrega herramienta -name '*.cargada' | sort | tr '\n' ' ')
if [ -n "$marks" ]; then
  for mark in $marks; do echo "  $mark: cargada en $(tr -d '\0' <"$work/$mark")" >&2; done
  fail "los programas cargaron DLL de su propia carpeta: $marks"
fi
grep -Eq '[0-9a-f]{64}' "$work/comprueba.txt" || { cat "$work/comprueba.txt" >&2; fail "paquete.exe no comprobó el archivo"; }
grep -q 'Bienvenido' "$work/consola.txt" || { tr -d '\r' <"$work/consola.txt" >&2; fail "instalar.exe no mostró su primera pantalla"; }
[ "$window" = yes ] || { tr -d '\r' <"$work/ventana.txt" >&2; fail "la ventana de instalar.exe no apareció"; }
echo "DLL plantadas ($arch): ni instalar.exe ni paquete.exe cargan ninguna de su carpeta ($names)"
