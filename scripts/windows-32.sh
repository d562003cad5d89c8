#!/usr/bin/env bash
# The programs a customer receives, run as they are: a delivery is made and signed (with a
# throwaway certificate), then under Wine, in a 32-bit Windows (WINEARCH=win32) and in a 64-bit
# one (WoW64):
#   - the build's Windows probe prints what a 32-bit process sees of its system (system folder,
#     WoW64 system folder, IsWow64Process, where a file written into system32 lands);
#   - the signed paquete.exe checks the delivered archive;
#   - the signed instalar.exe, started from the customer's folder beside its archive and
#     Setup.lst, installs the package of scripts/escenario/actualizacion.sh through its console front end against loopback web
#     and mail servers. Checked: the finish text, the controls in the system folder of a 32-bit
#     program (syswow64 on 64-bit Windows, nothing in the 64-bit system32), the registering batch
#     files run by the 32-bit command interpreter, and the one report mail.
#
#   windows-32.sh        after scripts/windows-test.sh built build-win (or on its own); the
#                        delivery is built in build-entrega (scripts/deliver.sh)
#
#   INSTALAR_32_WINDOWS  the kinds of Windows to run in, default "win32 win64"
#   INSTALAR_LIMITE_32   seconds each step may take at most (default 600 native, 3600 emulated)
#
# Wine's 32-bit loader is a 32-bit Linux program. Where the kernel cannot start those, it runs
# through Debian's processor emulator (qemu-user-static), registered with binfmt_misc for i386
# programs only while these programs run: in a user namespace of this run's own where the kernel
# allows (since 6.7), otherwise for the whole machine and removed afterwards (the other test
# scripts then keep to 64-bit programs, scripts/wine-session.sh). Hosts that start 32-bit
# programs run them natively. Emulated, every 32-bit process takes a minute or more, so each
# kind of Windows is booted once and kept in the cache beside the libraries (keyed by the Wine
# release and by how the prefix is prepared); a run copies it, starts its server once and runs
# only the programs above, without a display.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/wine-session.sh
source scripts/lib/escenario.sh

cache_root=${INSTALAR_WIN_CACHE:-/var/cache/instalar-windows}
binfmt=/proc/sys/fs/binfmt_misc
entry=instalar-i386
package=$scenario_package
minutes() { printf '%d min %02d s' $(( $1 / 60 )) $(( $1 % 60 )); }
kind=
fail() { echo "FALLO programas de 32 bits${kind:+ ($kind)}: $*" >&2; exit 1; }

work=$(mktemp -d /tmp/instalar-32.XXXXXX)
registered=false
keep_work=false
leg_pids=()
cleanup() {
  local pid
  for pid in "${leg_pids[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
  stop_servers
  [ -n "${WINEPREFIX:-}" ] && { wineserver -k 2>/dev/null || true; wineserver -w 2>/dev/null || true; }
  emulator_off
  $keep_work || rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# --- The emulator --------------------------------------------------------------------------------
# i386 ELF programs (executables and shared objects); flag F: the kernel opens the emulator now,
# so it is found whatever the root of the program it starts.
emulator_on() {
  echo ":$entry:M::"'\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'":"'\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'":/usr/bin/qemu-i386-static:F" \
    >"$binfmt/register"
  registered=true
}
emulator_off() {
  $registered || return 0
  if [ -e "$binfmt/$entry" ]; then echo -1 >"$binfmt/$entry"; fi
  registered=false
}

# --- Prepared prefixes ---------------------------------------------------------------------------
# A Windows machine where the product is installed: Wine's boot, the product's settings as its
# own setup writes them, and its data folder. Runs with the prefix's server to itself.
prepare_prefix() { # kind, folder
  local kind=$1 prefix=$2 loader=wine
  mkdir -p "$prefix"
  if [ "$kind" = win32 ]; then export WINEARCH=win32; else export WINEARCH=win64 loader=/usr/lib/wine/wine64; fi
  export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  unset DISPLAY
  # Emulated, the first process may give up waiting for the boot it started (status 53) while
  # the boot goes on: the server's end says when it is over, the prefix's files whether it worked.
  "$loader" wineboot -i >"$work/wineboot-$kind.log" 2>&1 || true
  wineserver -w
  local folder
  for folder in system32 $([ "$kind" = win64 ] && echo syswow64); do
    [ -f "$prefix/drive_c/windows/$folder/kernel32.dll" ] ||
      { cat "$work/wineboot-$kind.log" >&2; echo "wineboot no ha preparado windows\\$folder" >&2; return 1; }
  done
  # The server has gone and its registry is on disk: the product's settings are written into
  # the user's hive as Wine keeps it, since one more emulated program would boot the machine again.
  scenario_user_reg "$(date +%s)" >>"$prefix/user.reg"
  mkdir -p "$prefix/drive_c/$scenario_data_folder"
  unset WINEPREFIX WINEARCH
}

# Sets kept to the kept prefix of a kind, preparing it (and prefix_fresh=true) when the cache
# has none for this Wine release and this preparation.
keep_prefix() { # kind
  local kind=$1 key
  key=$( (dpkg-query -W -f='${Package} ${Version}\n' wine64 wine32:i386; declare -f prepare_prefix scenario_user_reg
          declare -p scenario_settings scenario_data_folder) |
         sha256sum | cut -c1-16)
  kept=$cache_root/prefijo-$kind-$key
  prefix_fresh=false
  [ -f "$kept/.completo" ] && return 0
  # Older preparations of this kind are of no more use (each is hundreds of megabytes).
  rm -rf "$cache_root"/prefijo-"$kind"-*
  prepare_prefix "$kind" "$kept.tmp" || { rm -rf "$kept.tmp"; return 1; }
  touch "$kept.tmp/.completo"
  mv "$kept.tmp" "$kept"
  prefix_fresh=true
}

# --- Loopback servers and the console ------------------------------------------------------------
winpath() { local p=${1//\//\\}; echo "Z:$p"; }   # no Wine process for it: each costs a minute

# --- The runs -------------------------------------------------------------------------------------
run_kind() { # kind, kept prefix
  kind=$1
  local kept=$2 dir=$work/$1
  mkdir -p "$dir"
  cp -a "$kept" "$dir/prefix"
  export WINEPREFIX=$dir/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  if [ "$kind" = win32 ]; then export WINEARCH=win32; else export WINEARCH=win64; fi
  unset DISPLAY
  # Where a 32-bit program's controls land, the 64-bit programs' folder they must stay out of,
  # and the machine a 32-bit process says it runs on under WoW64.
  local system=syswow64 other=system32 host_arch=AMD64
  [ "$kind" = win32 ] && { system=system32; other=; host_arch=; }
  local windows=$WINEPREFIX/drive_c/windows

  # The customer's folder (with an accented name), as the delivery left it.
  local delivery="$dir/entrega año"
  cp -a "$work/entrega" "$delivery"

  # One server for the whole run; every output goes to a file, never to a pipe that Wine's
  # services would inherit and keep open.
  wineserver -p
  local t0 status
  if [ "$kind" = win64 ]; then
    # What a 32-bit program sees on 64-bit Windows (on 32-bit Windows there is no WoW64 to see:
    # the install below shows where its files land).
    t0=$SECONDS status=0
    timeout "$limit" wine "$entorno" "$probe" sistema >"$dir/sonda.txt" 2>&1 || status=$?
    tr -d '\r' <"$dir/sonda.txt" >"$dir/sonda-lf.txt"
    echo "Sonda de 32 bits en Windows $kind ($(minutes $(( SECONDS - t0 )))):"
    sed 's/^/  /' "$dir/sonda-lf.txt"
    [ "$status" -eq 37 ] && grep -q '^sonda-windows: en marcha' "$dir/sonda-lf.txt" ||
      fail "la sonda no se ejecutó de verdad (estado $status)"
    grep -qx 'carpeta del sistema: C:\\windows\\system32' "$dir/sonda-lf.txt" || fail "carpeta del sistema"
    grep -qx 'carpeta WoW64: C:\\windows\\syswow64' "$dir/sonda-lf.txt" || fail "carpeta WoW64"
    grep -qx 'proceso WoW64: si' "$dir/sonda-lf.txt" || fail "el proceso no es WoW64"
    grep -qx 'escritura en C:\\windows\\system32\\sonda-escritura.txt: queda en C:\\windows\\syswow64' \
      "$dir/sonda-lf.txt" || fail "la escritura en system32 no queda en syswow64"
    # What the probe saw, seen from outside.
    [ -f "$windows/syswow64/sonda-escritura.txt" ] || fail "no está windows/syswow64/sonda-escritura.txt"
    [ ! -e "$windows/system32/sonda-escritura.txt" ] || fail "la escritura llegó a windows/system32"

    # The signed package tool on the delivered archive.
    t0=$SECONDS status=0
    timeout "$limit" wine "$entorno" "$paquete" comprueba "$package" "$(winpath "$delivery/$archive")" \
      >"$dir/paquete.txt" 2>&1 || status=$?
    [ "$status" -eq 0 ] || { cat "$dir/paquete.txt" >&2; fail "paquete.exe comprueba terminó con estado $status"; }
    # The folder's name comes back in the program's ANSI code page: bytes, not UTF-8 text.
    LC_ALL=C grep -q "^Correcto: .* contiene las $entries entradas del paquete" "$dir/paquete.txt" ||
      { cat "$dir/paquete.txt" >&2; fail "paquete.exe comprueba no da el archivo por bueno"; }
    echo "paquete.exe comprueba en Windows $kind: correcto ($(minutes $(( SECONDS - t0 ))))"
  fi

  t0=$SECONDS
  scenario_servers "$dir"
  scenario_environment "$dir"
  scenario_console_start "$dir" env INSTALAR_INTERFAZ=consola "${scenario_env[@]}" \
    timeout "$limit" wine "$entorno" "$delivery/instalar.exe"
  scenario_console_finish "$dir"

  scenario_check_installed "$WINEPREFIX/drive_c" "$system" "$work/ficheros" "$other"
  # The batch files are started and not waited for: each gets the run's limit to leave its
  # mark, which says which command interpreter ran it.
  local d=$WINEPREFIX/drive_c/$scenario_package_folder mark
  for mark in "${scenario_batch_files[@]}"; do
    scenario_batch_ran "$d/marca-$mark.txt" "$mark" "$limit" fin || fail "$mark.bat no se ejecutó"
    tr -d '\r' <"$d/marca-$mark.txt" >"$dir/marca.txt"
    grep -qx "arquitectura=\[x86\]" "$dir/marca.txt" && grep -qx "anfitrion=\[$host_arch\]" "$dir/marca.txt" ||
      { cat "$dir/marca.txt" >&2; fail "$mark.bat no lo ejecutó el intérprete de 32 bits"; }
  done
  echo "Lotes de registro en Windows $kind, por el intérprete de órdenes:"
  sed 's/^/  /' "$dir/marca.txt"

  scenario_check_mail "$dir/correo"
  stop_servers
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  echo "instalar.exe entregado, de principio a fin en Windows $kind: correcto ($(minutes $(( SECONDS - t0 ))))"
  unset WINEPREFIX WINEARCH
  kind=
}

# --- Under Wine -------------------------------------------------------------------------------------
under_wine() { # path
  path=$1
  case $path in nativo*) limit=${INSTALAR_LIMITE_32:-600} ;; *) limit=${INSTALAR_LIMITE_32:-3600} ;; esac
  server_lifetime=$limit answer_seconds=$limit
  echo "Programas de 32 bits bajo Wine: camino $path."
  # The two kinds of Windows side by side: an emulated program keeps one core busy.
  local k pids=() kinds=(${INSTALAR_32_WINDOWS:-win32 win64})
  for k in "${kinds[@]}"; do
    (
      trap 'stop_servers; [ -z "${WINEPREFIX:-}" ] || wineserver -k 2>/dev/null || true' EXIT
      trap 'exit 143' INT TERM HUP
      t0=$SECONDS
      keep_prefix "$k" >"$work/preparacion-$k.log" 2>&1 ||
        { cat "$work/preparacion-$k.log"; fail "no se ha podido preparar el prefijo $k"; }
      how="guardado"; $prefix_fresh && how="preparado ahora"
      echo "Prefijo $k ($how): $(minutes $(( SECONDS - t0 )))"
      t1=$SECONDS
      run_kind "$k" "$kept"
      echo "Windows $k, programas de 32 bits: $(minutes $(( SECONDS - t1 )))"
    ) >"$work/$k.log" 2>&1 &
    pids+=($!)
    leg_pids+=($!)
  done
  local failed=false i=0
  for k in "${kinds[@]}"; do
    wait "${pids[$i]}" || failed=true
    i=$(( i + 1 ))
    sed "s/^/[$k] /" "$work/$k.log"
  done
  leg_pids=()
  ! $failed || fail "véanse los mensajes de arriba"
}

if [ "${1:-}" = --bajo-wine ]; then
  # Started by this script in a user and mount namespace of its own: the emulator registered
  # here is seen by no program outside it.
  rmdir "$work"; work=$2; keep_work=true
  probe=$root/build-win/tests/windows/windows_probe.exe
  entorno=$root/build-win/tests/windows/entorno_windows.exe
  paquete=$work/paquete.exe
  archive=$(cat "$work/archivo")
  entries=$(build/tools/paquete/paquete lista "$package" | grep -c .)
  mount -t binfmt_misc binfmt_misc "$binfmt"
  emulator_on
  /usr/lib/wine/wine --version >/dev/null 2>&1 || fail "el cargador de 32 bits de Wine no arranca ni emulado"
  under_wine "emulado (qemu-user-static, registrado solo para esta prueba)"
  exit 0
fi

# --- The delivery --------------------------------------------------------------------------------
t_start=$SECONDS
bash scripts/windows-deps.sh i686
cmake --no-warn-unused-cli -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-w64-mingw32.cmake \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-win -j"$(nproc)" --target windows_probe entorno_windows >/dev/null
probe=$root/build-win/tests/windows/windows_probe.exe
# Every program starts through the launcher, with the environment of a Windows logon (no DISPLAY,
# nothing of the Linux one) plus the run's INSTALAR_* settings, as on a customer's machine.
entorno=$root/build-win/tests/windows/entorno_windows.exe
bash scripts/install-deps.sh >/dev/null
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target paquete >/dev/null
archive=$(build/tools/paquete/paquete archivo "$package")
echo "$archive" >"$work/archivo"
entries=$(build/tools/paquete/paquete lista "$package" | grep -c .)

# The maker's files: each batch file notes, beside itself, that it ran and as what kind of
# process.
build/tools/paquete/paquete lista "$package" | scenario_maker_files "$work/ficheros"
scenario_write_setup_lst "$work/ficheros/Setup.lst"

make_signing_certificate "$work"
INSTALAR_FIRMA_PFX=$work/firma.pfx INSTALAR_FIRMA_CLAVE=$signing_password \
  bash scripts/deliver.sh "$work/ficheros" "$work/entrega" "$package" >"$work/entrega.log" 2>&1 ||
  { cat "$work/entrega.log" >&2; fail "deliver.sh terminó con error"; }
# The signed programs, as delivered: the package tool is signed in the delivery's build folder.
paquete=$work/paquete.exe
cp build-entrega/tools/paquete/paquete.exe "$paquete"
for exe in "$work/entrega/instalar.exe" "$paquete"; do
  osslsigncode verify -in "$exe" -CAfile "$work/cert.pem" >/dev/null 2>&1 || fail "$exe no lleva la firma de la entrega"
done
echo "Entrega firmada para los programas de 32 bits: $(minutes $(( SECONDS - t_start )))"

# --- Natively or through the emulator -----------------------------------------------------------
mkdir -p "$cache_root"
exec 8>"$cache_root/.wine32.lock"
flock -w 5400 8   # one run at a time prepares and uses the kept prefixes, and registers the emulator
# An entry of ours left in the whole machine by a run that was killed outright.
if [ -e "$binfmt/$entry" ]; then echo -1 >"$binfmt/$entry"; fi

if wine_host_runs_32bit; then
  under_wine nativo
elif wine_i386_emulated; then
  under_wine "emulado (registro del sistema)"
elif [ ! -x /usr/bin/qemu-i386-static ]; then
  fail "este sistema no arranca programas de 32 bits y falta qemu-user-static (scripts/windows-deps.sh)"
elif unshare --user --map-root-user --mount --propagation private \
       mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null; then
  # Kernels since 6.7 give a user namespace a binfmt_misc of its own.
  unshare --user --map-root-user --mount --propagation private bash "$0" --bajo-wine "$work"
else
  # Older kernels have one for the whole machine: registered for this run only, and the other
  # test scripts see it (scripts/wine-session.sh) and keep to 64-bit programs meanwhile.
  mountpoint -q "$binfmt" || mount -t binfmt_misc binfmt_misc "$binfmt"
  emulator_on
  /usr/lib/wine/wine --version >/dev/null 2>&1 || fail "el cargador de 32 bits de Wine no arranca ni emulado"
  under_wine "emulado (qemu-user-static, registrado en todo el sistema mientras dura esta prueba)"
  emulator_off
fi
echo "Programas de 32 bits entregados: $(minutes $(( SECONDS - t_start )))"
