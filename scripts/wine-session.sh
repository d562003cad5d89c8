# Sourced by the Windows test scripts: a Wine session for running Windows programs on this host.
#
#   wine_host_runs_32bit            true when this host can start Wine's 32-bit loader
#   wine_session_start ARCH [win32] a display (Xvfb), a throwaway prefix, a warm persistent
#                                   server; exports DISPLAY, WINEPREFIX, WINEDEBUG,
#                                   WINEDLLOVERRIDES, WINE_RUN (the loader for ARCH's programs) and
#                                   INSTALAR_PRUEBA_FACTOR_TIEMPO (tests' real-time limits x5,
#                                   unless already set: a program starts slowly under Wine)
#   wine_session_stop               ends the server, the display and the prefix
#
# Facts behind the steps: the display of a Wine session is fixed by its first process, so Xvfb
# comes first; without a window manager every hide() of a window takes 2 s unless Wine manages
# its windows itself; a server started by a test would hand its output pipe to Wine's services
# and keep ctest waiting, so the server is started and warmed up before any test.

wine_host_runs_32bit() {
  # Wine's 32-bit loader is a 32-bit Linux program; some kernels cannot start those at all.
  # One started through a processor emulator does not count: every program would take minutes.
  wine_i386_emulated && return 1
  /usr/lib/wine/wine --version >/dev/null 2>&1
}

# True while the kernel hands 32-bit x86 programs to an emulator (binfmt_misc).
wine_i386_emulated() {
  local entry
  for entry in /proc/sys/fs/binfmt_misc/*; do
    [ -f "$entry" ] || continue
    grep -qx enabled "$entry" 2>/dev/null && grep -q '^interpreter .*qemu-i386' "$entry" 2>/dev/null && return 0
  done
  return 1
}

wine_session_start() {
  local arch=$1 winearch=${2:-win64}
  if ! dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q "install ok installed"; then
    # Without it Wine runs a 32-bit program in an experimental mode that prints nothing and
    # ends with status 0: every test would look passed.
    echo "Falta wine32:i386: los programas de 32 bits no se pueden probar." >&2
    return 1
  fi
  if [ "$arch" = i686 ]; then
    WINE_RUN=wine
  else
    WINE_RUN=/usr/lib/wine/wine64
  fi
  export WINE_RUN
  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  export INSTALAR_PRUEBA_FACTOR_TIEMPO=${INSTALAR_PRUEBA_FACTOR_TIEMPO:-5}
  wine_session_dir=$(mktemp -d /tmp/instalar-wine.XXXXXX)
  export WINEPREFIX=$wine_session_dir/prefix
  if [ "$winearch" = win32 ]; then export WINEARCH=win32; else unset WINEARCH; fi

  # A display of our own, on the first free number.
  exec {wine_display_fd}>"$wine_session_dir/display"
  Xvfb -displayfd "$wine_display_fd" -screen 0 1024x768x24 -nolisten tcp >"$wine_session_dir/xvfb.log" 2>&1 &
  wine_xvfb_pid=$!
  local i
  for i in $(seq 1 100); do
    [ -s "$wine_session_dir/display" ] && break
    sleep 0.1
  done
  exec {wine_display_fd}>&-
  [ -s "$wine_session_dir/display" ] || { echo "Xvfb no ha arrancado" >&2; return 1; }
  export DISPLAY=:$(tr -d '[:space:]' <"$wine_session_dir/display")

  mkdir -p "$WINEPREFIX"
  wineserver -p
  "$WINE_RUN" wineboot -i >"$wine_session_dir/wineboot.log" 2>&1 ||
    { cat "$wine_session_dir/wineboot.log" >&2; return 1; }
  "$WINE_RUN" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null
  # wineboot fills syswow64 from its 32-bit half; a host that cannot start 32-bit programs gets
  # a 64-bit prefix without the folder every 64-bit Windows has.
  if [ "$winearch" = win64 ] && ! wine_host_runs_32bit; then
    mkdir -p "$WINEPREFIX/drive_c/windows/syswow64"
  fi
  "$WINE_RUN" cmd /c exit
}

# Runs a Windows program that must print a known line and end with a known status: proof that
# the loader really runs programs of this kind (and does not end them silently with status 0).
wine_check_probe() { # exe, expected-status [launcher: starts it with a Windows logon's environment]
  local exe=$1 expected=$2 launcher=${3:-} out status=0
  out=$("$WINE_RUN" ${launcher:+"$launcher"} "$exe" 2>&1) || status=$?
  if [ "$status" -ne "$expected" ] || ! grep -q "^sonda-windows" <<<"$out"; then
    echo "La sonda de Windows no se ejecutó de verdad bajo Wine ($exe: estado $status, salida «$out»)." >&2
    return 1
  fi
}

wine_session_stop() {
  [ -n "${wine_session_dir:-}" ] || return 0
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  [ -n "${wine_xvfb_pid:-}" ] && kill "$wine_xvfb_pid" 2>/dev/null && wait "$wine_xvfb_pid" 2>/dev/null
  rm -rf "$wine_session_dir"
  wine_session_dir=
  wine_xvfb_pid=
}
