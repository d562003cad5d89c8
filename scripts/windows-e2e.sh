#!/usr/bin/env bash
# End to end on Windows: the real instalar.exe of this build's package, in a folder beside its
# archive (made by the Windows package tool paquete.exe) and Setup.lst, on a Windows machine
# (a fresh Wine prefix) where the product's settings were written with `reg add`, the machine and
# delivery of scripts/escenario/actualizacion.sh. It is driven
# through its console front end against loopback web and mail servers, in a 64-bit prefix and,
# for the 32-bit program, in a 32-bit one. Checked: the exit status and the finish text, the
# files in the system folder of that kind of system, the marks left by the registering batch
# files that Wine's cmd ran, and the one report mail. Also the front end each start gets on
# Windows, and the unattended mode (/SILENCIOSO) on a fresh machine: its status for a refused
# folder, then a whole update with its log; then, on another machine, a fatal error undone with
# status 2 and a killed run undone by the next start, each read back from its log.
#
#   windows-e2e.sh BUILD ARCH      BUILD: a Windows build folder; ARCH: i686 or x86_64
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$(realpath "$1")
arch=$2
source scripts/wine-session.sh
source scripts/lib/escenario.sh
trap 'stop_servers; wine_session_stop' EXIT

instalar=$build/app/instalar.exe
paquete=$build/tools/paquete/paquete.exe
# Every Windows program of the run starts with the environment a Windows logon gives, not the
# Linux one Wine would copy into it (no DISPLAY, no HOME, a Windows PATH); the INSTALAR_*
# settings of each run become the machine's (HKLM\SOFTWARE\Corvena\Instalar), where the
# elevated program reads them.
cmake --build "$build" --target entorno_windows >/dev/null
entorno=$build/tests/windows/entorno_windows.exe
package=$(sed -n 's/^INSTALAR_PAQUETE:STRING=//p' "$build/CMakeCache.txt")
prefix_kind=
fail() { echo "FALLO e2e Windows ($prefix_kind): $*" >&2; exit 1; }

winpath() { "$WINE_RUN" winepath -w "$1" 2>/dev/null | tr -d '\r'; }

# A fresh Windows machine (a new prefix) with the product's release before this one, and the
# customer's folder beside it: the build's package made by paquete.exe, Setup.lst and
# instalar.exe. Sets work, delivery, system (the system folder of this kind of system) and archive.
prepare_machine() { # win64|win32
  prefix_kind=$1
  wine_session_start "$arch" "$prefix_kind"
  work=$wine_session_dir/e2e
  # The customer's folder has an accented name: the installer finds its archive there all the same.
  delivery="$work/entrega año"
  mkdir -p "$work/ficheros" "$delivery"
  system=syswow64
  [ "$prefix_kind" = win32 ] && system=system32
  [ -d "$WINEPREFIX/drive_c/windows/$system" ] || fail "el prefijo no tiene windows\\$system"

  # The installed product's settings, as its own setup writes them.
  scenario_reg_add "$WINE_RUN"
  mkdir -p "$WINEPREFIX/drive_c/$scenario_data_folder"

  # The maker's files: every batch file leaves a mark beside itself when cmd runs it, and starts
  # regsvr32 by name.
  "$WINE_RUN" "$entorno" "$paquete" lista "$package" | tr -d '\r' | scenario_maker_files "$work/ficheros" regsvr32
  archive=$("$WINE_RUN" "$entorno" "$paquete" archivo "$package" | tr -d '\r')
  [ -n "$archive" ] || fail "paquete.exe no da el nombre del archivo"
  "$WINE_RUN" "$entorno" "$paquete" crea "$package" "$(winpath "$work/ficheros")" "$(winpath "$delivery")\\$archive" >/dev/null ||
    fail "paquete.exe no ha creado el archivo"
  [ -s "$delivery/$archive" ] || fail "no hay archivo $archive"
  scenario_write_setup_lst "$delivery/Setup.lst"
  cp "$instalar" "$delivery/instalar.exe"
  # A program of the user's under a system program's name in the folder the installer is started
  # from: the batch files it starts must still reach the system's own.
  cp "$build/tests/windows/programa_plantado.exe" "$delivery/regsvr32.exe"

  scenario_servers "$work"
  scenario_environment "$work"
}

run_case() { # win64|win32
  prepare_machine "$1"
  # The window first, while the machine still has the release before this one.
  if [ "$prefix_kind" = win64 ]; then
    folder_screen_in_window "$work" "$delivery"
    front_end_choice "$work" "$delivery"
  fi
  # A batch file put beforehand where the script keeps an existing one, in a folder any user
  # could change: the folder gets the installer's own access list, and the batch file is made
  # the package's own again before it starts there.
  local d=$WINEPREFIX/drive_c/$scenario_package_folder
  local planted=${scenario_batch_files[0]}
  mkdir -p "$d"
  printf '@echo off\r\necho plantado> "%%~dp0marca-plantado.txt"\r\n' >"$d/$planted.bat"
  # Started from the customer's folder, as a double click starts it.
  scenario_console_start "$work" env INSTALAR_INTERFAZ=consola "${scenario_env[@]}" \
    timeout 300 bash -c 'cd "$1" && exec "$2" "$3" "$1/instalar.exe"' _ "$delivery" "$WINE_RUN" "$entorno"
  delivery_held "$work" "$delivery" "$archive"
  scenario_console_finish "$work"

  local drive=$WINEPREFIX/drive_c
  scenario_check_installed "$drive" "$system" "$work/ficheros"
  # A good install leaves neither its journal nor a backup behind.
  local left
  left=$(find "$drive/users" "$drive/Programas" "$drive/windows/$system" -maxdepth 4 \( -name '*.diario' -o -name '.~instalar-*' \) 2>/dev/null | head -n1)
  [ -z "$left" ] || fail "queda $left tras una instalación correcta"
  # Each batch file gets half a minute to leave its mark where it was placed.
  local name mark
  for name in "${scenario_batch_files[@]}"; do
    mark=$d/marca-$name.txt
    scenario_batch_ran "$mark" "$name" 30 || fail "$name.bat del paquete no se ejecutó"
  done
  sleep 2
  [ ! -e "$d/marca-plantado.txt" ] || fail "se ejecutó el archivo por lotes puesto en Corvena_Dlls antes de la instalación"
  ! grep -q plantado "$d/$planted.bat" || fail "el archivo por lotes puesto antes sigue en Corvena_Dlls"
  [ ! -e "$delivery/regsvr32.exe.arrancado" ] ||
    fail "un archivo por lotes arrancó el regsvr32.exe de la carpeta desde la que se inició el instalador"

  scenario_check_mail "$work/correo"
  if [ "$prefix_kind" = win64 ]; then report_wait_in_window "$work" "$delivery"; fi

  if [ "$prefix_kind" = win64 ]; then bound_program "$work" "$delivery" "$archive" "$system"; fi

  stop_servers
  wine_session_stop
  echo "e2e Windows ($arch, prefijo $prefix_kind): correcto"
}

# Every file of the programs' folder and of the system folder, with its size and time, and every
# folder by its name: two that differ show a change on the machine. A folder's own time is left
# out: a folder made and removed again by an undo leaves its parent's time changed and nothing else.
machine_snapshot() {
  find "$WINEPREFIX/drive_c/Programas" "$WINEPREFIX/drive_c/windows/$system" \( -type d -printf 'carpeta %P\n' \) -o \
    -printf '%P %s %T@\n' | sort
}

# While the installer waits at its first screen, a program of the user can neither write, delete
# nor rename another file over the archive or Setup.lst: each attempt meets a sharing violation.
# The install that follows then places the files the installer found at start-up.
delivery_held() { # work, delivery, archive
  local work=$1 delivery=$2 archive=$3 i file
  local probe=$build/tests/windows/intenta_cambiar.exe
  [ -f "$probe" ] || fail "falta $probe"
  for i in $(seq 1 600); do grep -qF "${scenario_answers[0]%|*}" "$work/salida.txt" 2>/dev/null && break; sleep 0.2; done
  for file in "$archive" Setup.lst; do
    printf 'otro contenido\r\n' >"$work/otro-$file"
    if ! "$WINE_RUN" "$probe" "$(winpath "$delivery")\\$file" "$(winpath "$work")\\otro-$file" \
         >"$work/intento.txt" 2>&1; then
      tr -d '\r' <"$work/intento.txt" >&2
      fail "mientras instalar.exe espera, otro programa ha podido cambiar $file"
    fi
    sed "s/^/  $file: /" "$work/intento.txt" | tr -d '\r'
  done
  echo "e2e Windows: el archivo y Setup.lst no se pueden cambiar mientras el instalador espera"
}

# instalar.exe built with the digests of this delivery, as the delivery command builds it: it
# starts beside its own archive and Setup.lst, and beside an archive with one byte changed it
# refuses with its message and status 1, leaving the product's and the system's folders as
# they were.
bound_program() { # work, delivery, archive, system folder
  local work=$1 delivery=$2 archive=$3 system=$4 digests status
  mapfile -t digests < <("$WINE_RUN" "$entorno" "$paquete" huellas "$package" "$(winpath "$delivery")\\$archive" \
                          "$(winpath "$delivery")\\Setup.lst" | tr -d '\r')
  [ ${#digests[@]} -eq 2 ] || fail "paquete.exe no da las huellas de la entrega"
  # A build bound to a delivery has a folder of its own, beside the test build and made with its
  # toolchain, so that the test build never carries a delivery's digests.
  local bound=$build-entrega setting value options=()
  for setting in CMAKE_TOOLCHAIN_FILE CMAKE_BUILD_TYPE INSTALAR_PAQUETE; do
    value=$(sed -n "s/^$setting:[A-Z]*=//p" "$build/CMakeCache.txt")
    options+=("-D$setting=$value")
  done
  { cmake -S "$root" -B "$bound" "${options[@]}" "${digests[@]}" &&
    cmake --build "$bound" -j"$(nproc)" --target instalar; } >"$work/compilacion.log" 2>&1 ||
    { cat "$work/compilacion.log" >&2; fail "no se ha podido compilar el programa con huellas"; }
  cp "$bound/app/instalar.exe" "$delivery/instalar.exe"

  INSTALAR_INTERFAZ=consola INSTALAR_ESCALA_TIEMPO=0.05 timeout 120 "$WINE_RUN" "$entorno" "$delivery/instalar.exe" \
    </dev/null >"$work/propia.txt" 2>&1 || true
  grep -q 'Continuar' "$work/propia.txt" || { tr -d '\r' <"$work/propia.txt" >&2; fail "el programa con huellas no acepta su entrega"; }

  printf '\x5a' | dd of="$delivery/$archive" bs=1 seek=40 conv=notrunc status=none
  machine_snapshot >"$work/antes.txt"
  status=0
  INSTALAR_INTERFAZ=consola INSTALAR_ESCALA_TIEMPO=0.05 timeout 120 "$WINE_RUN" "$entorno" "$delivery/instalar.exe" \
    </dev/null >"$work/rechazo.txt" 2>&1 || status=$?
  tr -d '\r' <"$work/rechazo.txt" >"$work/rechazo-lf.txt"
  [ "$status" -eq 1 ] || { cat "$work/rechazo-lf.txt" >&2; fail "con el archivo cambiado terminó con estado $status, no 1"; }
  grep -q 'no es el que corresponde a esta instalaci' "$work/rechazo-lf.txt" ||
    { cat "$work/rechazo-lf.txt" >&2; fail "falta el mensaje de archivo que no es de la entrega"; }
  # The window behind the message is shown, as for the other start-up refusals; no file is copied.
  if grep -q 'Copiando fichero' "$work/rechazo-lf.txt"; then fail "con el archivo cambiado se copiaron ficheros"; fi
  machine_snapshot >"$work/despues.txt"
  cmp -s "$work/antes.txt" "$work/despues.txt" || fail "con el archivo cambiado cambió algo en el equipo"
  echo "e2e Windows: el programa con huellas rechaza un archivo cambiado sin tocar nada"
}

# Which front end a start gets on Windows; no DISPLAY in any of these environments. Nothing asked
# for: the window (and no console wizard); INSTALAR_INTERFAZ=consola: the console wizard and no
# window; /SILENCIOSO: no window and no question (its folder here is refused: status 1).
front_end_choice() { # work, delivery
  local work=$1 delivery=$2 label interface switch want out pid i wid got status n=0
  # The window of the run before is gone first.
  for i in $(seq 1 50); do [ -z "$(xdotool search --onlyvisible --name '^Instala' 2>/dev/null)" ] && break; sleep 0.2; done
  sleep 1
  while IFS='|' read -r label interface switch want; do
    n=$(( n + 1 ))
    out=$work/frente-$n.txt
    env -u INSTALAR_INTERFAZ ${interface:+INSTALAR_INTERFAZ=$interface} INSTALAR_ESCALA_TIEMPO=0.05 \
      INSTALAR_SERVIDOR_WEB=127.0.0.1:1 INSTALAR_SERVIDOR_SMTP=127.0.0.1:1 \
      timeout 120 "$WINE_RUN" "$entorno" "$delivery/instalar.exe" ${switch:+"$switch"} ${switch:+'/CARPETA=Relativa'} \
      </dev/null >"$out" 2>&1 &
    pid=$! got=""
    for i in $(seq 1 300); do
      wid=$(xdotool search --onlyvisible --name '^Instala' 2>/dev/null | head -n1) || true
      if [ -n "$wid" ]; then got=ventana; break; fi
      # The unattended run shows the console's screens too, each taken by itself: it is watched
      # to its end.
      if [ "$want" != ninguna ] && grep -qF '[C] Continuar   [A] Salir' "$out" 2>/dev/null; then got=consola; break; fi
      kill -0 "$pid" 2>/dev/null || { got=ninguna; break; }
      sleep 0.2
    done
    if [ "$got" = consola ]; then
      # The console wizard, and no window beside it.
      sleep 1
      wid=$(xdotool search --onlyvisible --name '^Instala' 2>/dev/null | head -n1) || true
      [ -z "$wid" ] || got=ventana
    fi
    status=0
    if [ "$got" = ninguna ]; then wait "$pid" || status=$?; else kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
    # The program is gone with its window before the next start (one copy at a time).
    for i in $(seq 1 50); do [ -z "$(xdotool search --onlyvisible --name '^Instala' 2>/dev/null)" ] && break; sleep 0.2; done
    sleep 1
    [ "$got" = "$want" ] || { tr -d '\r' <"$out" >&2; fail "$label: se abrió ${got:-nada en un minuto}, no $want"; }
    if [ "$want" = ventana ] && grep -qF '[C] Continuar' "$out"; then fail "$label: el asistente de consola junto a la ventana"; fi
    if [ "$want" = ninguna ]; then
      [ "$status" -eq 1 ] || { tr -d '\r' <"$out" >&2; fail "$label: estado $status, no 1"; }
      # Every prompt was answered by the program itself, as Enter would.
      [ "$(tr -d '\r' <"$out" | grep -c '^> ')" -eq "$(tr -d '\r' <"$out" | grep -c '^> (Intro)$')" ] ||
        { tr -d '\r' <"$out" >&2; fail "$label: esperó una respuesta"; }
    fi
    echo "e2e Windows, interfaz elegida: $label: $got"
  done <<'CASOS'
sin DISPLAY ni INTERFAZ|||ventana
INSTALAR_INTERFAZ=consola|consola||consola
/SILENCIOSO||/SILENCIOSO|ninguna
CASOS
}

# Waits up to a minute for the window of the installer just started (wid), else fails with what
# it printed.
installer_window() { # pid, output file
  local i
  wid=""
  for i in $(seq 1 300); do
    wid=$(xdotool search --onlyvisible --name '^Instalaci' 2>/dev/null | head -n1) && [ -n "$wid" ] && break
    sleep 0.2
  done
  [ -n "$wid" ] || { kill "$1" 2>/dev/null || true; cat "$2" >&2; fail "la ventana no apareció"; }
  sleep 1
}

# The window on the display of the session: Enter presses the welcome screen's default button
# (Continuar); the folder screen then must show its texts, read back from a screenshot. With
# INSTALAR_CAPTURA set, the screenshot is kept there as a small PNG.
folder_screen_in_window() {
  local work=$1 delivery=$2 wid="" i
  # Started as Windows starts it: no DISPLAY and no INSTALAR_INTERFAZ; the window must appear.
  env -u INSTALAR_INTERFAZ INSTALAR_ESCALA_TIEMPO=0.05 INSTALAR_SERVIDOR_WEB=127.0.0.1:1 INSTALAR_SERVIDOR_SMTP=127.0.0.1:1 \
    "$WINE_RUN" "$entorno" "$delivery/instalar.exe" >"$work/ventana.txt" 2>&1 &
  local pid=$!
  installer_window "$pid" "$work/ventana.txt"
  xdotool windowfocus --sync "$wid" 2>/dev/null || true
  xdotool key --clearmodifiers Return
  local text=""
  for i in $(seq 1 20); do
    sleep 0.5
    import -window "$wid" "$work/carpeta.png" 2>/dev/null || continue
    text=$(tesseract "$work/carpeta.png" - -l spa 2>/dev/null || true)
    grep -q 'Seleccione la carpeta' <<<"$text" && break
  done
  kill "$pid" 2>/dev/null || true
  if [ -n "${INSTALAR_CAPTURA:-}" ]; then
    convert "$work/carpeta.png" -strip -colors 64 "PNG8:$INSTALAR_CAPTURA"
  fi
  # The texts OCR reads reliably: the window's title, the heading and the screen's own text
  # (the small button captions on their grey faces it does not).
  for want in 'Instalación' 'INSTALACION VIMO v2.5.2' 'Seleccione la carpeta de la aplicación' \
              'utilice el botón Examinar para seleccionar una carpeta'; do
    grep -q "$want" <<<"$text" || { echo "$text" >&2; fail "la pantalla de carpeta no muestra «$want»"; }
  done
  echo "e2e Windows: pantalla de carpeta en la ventana, textos leídos"
}

# The window while the mail server keeps the report waiting: it answers Windows' own question
# for a hung window (asked by ventana_responde.exe), moves, is hidden and shown and drawn anew
# (read back from a screenshot); Enter presses nothing then. Once the server answers, the mail
# arrives and Enter presses Cerrar.
report_wait_in_window() {
  local work=$1 delivery=$2 wid="" i
  local probe=$build/tests/windows/ventana_responde.exe
  [ -f "$probe" ] || fail "falta $probe"
  start_server "$work/correo-retenido" smtp-held
  scenario_environment "$work" "$work/correo-retenido"
  env "${scenario_env[@]}" timeout 300 "$WINE_RUN" "$entorno" "$delivery/instalar.exe" >"$work/ventana-correo.txt" 2>&1 &
  local pid=$!
  installer_window "$pid" "$work/ventana-correo.txt"
  # Continuar, then Siguiente on the folder screen (its default button): the install runs.
  for i in 1 2; do
    xdotool windowfocus --sync "$wid" 2>/dev/null || true
    xdotool key --clearmodifiers Return
    sleep 1.5
  done
  for i in $(seq 1 1200); do grep -q DATA "$work/correo-retenido/requests" 2>/dev/null && break; sleep 0.1; done
  grep -q DATA "$work/correo-retenido/requests" 2>/dev/null ||
    { kill "$pid" 2>/dev/null || true; tr -d '\r' <"$work/ventana-correo.txt" >&2; fail "el informe no llegó al servidor de correo"; }

  local answer
  answer=$("$WINE_RUN" "$entorno" "$probe" Instalaci 6 | tr -d '\r') || true
  [ "$answer" = "ventana: responde" ] || { kill "$pid" 2>/dev/null || true; fail "mientras se envía el informe, $answer"; }
  xdotool windowfocus --sync "$wid" 2>/dev/null || true
  xdotool key --clearmodifiers Return
  sleep 1
  kill -0 "$pid" 2>/dev/null || fail "Intro terminó el instalador mientras se enviaba el informe"
  [ ! -e "$work/correo-retenido/mail-0" ] || fail "el correo llegó sin que el servidor respondiera"

  touch "$work/correo-retenido/release"
  for i in $(seq 1 600); do [ -e "$work/correo-retenido/mail-0" ] && break; sleep 0.1; done
  [ -e "$work/correo-retenido/mail-0" ] || { kill "$pid" 2>/dev/null || true; fail "el informe retenido no llegó"; }
  for i in $(seq 1 60); do
    kill -0 "$pid" 2>/dev/null || break
    xdotool windowfocus --sync "$wid" 2>/dev/null || true
    xdotool key --clearmodifiers Return 2>/dev/null || true
    sleep 0.5
  done
  local status=0
  wait "$pid" || status=$?
  [ "$status" -eq 0 ] || { tr -d '\r' <"$work/ventana-correo.txt" >&2; fail "instalar.exe terminó con estado $status"; }
  echo "e2e Windows: la ventana responde y se mueve mientras el servidor retiene el informe"
}

# /SILENCIOSO on a fresh machine: a folder that is refused ends with status 1 before any change;
# then the whole update runs with no window and no question: status 0, the files in place, one
# report mail, and the log (UTF-8 with a byte-order mark, CR LF line ends) holds every message
# shown on the console with its answer, and the exit status on its last line.
run_unattended() {
  prepare_machine win64
  prefix_kind="win64, /SILENCIOSO"
  local log_dir=$work/registros status out seen
  mkdir -p "$log_dir"
  local settings=("${scenario_env[@]}")
  machine_snapshot >"$work/antes.txt"
  status=0
  env -u INSTALAR_INTERFAZ "${settings[@]}" timeout 120 "$WINE_RUN" "$entorno" "$delivery/instalar.exe" /SILENCIOSO \
    '/CARPETA=Programas\Destino' "/REGISTRO=$(winpath "$log_dir")\rechazo.log" </dev/null >"$work/rechazo-carpeta.txt" 2>&1 ||
    status=$?
  tr -d '\r' <"$work/rechazo-carpeta.txt" >"$work/rechazo-carpeta-lf.txt"
  [ "$status" -eq 1 ] || { cat "$work/rechazo-carpeta-lf.txt" >&2; fail "/SILENCIOSO con una carpeta rechazada terminó con estado $status, no 1"; }
  tr -d '\r' <"$log_dir/rechazo.log" >"$work/rechazo-log.txt" 2>/dev/null || fail "/SILENCIOSO no escribió su registro"
  for want in 'mensaje: La ruta de instalación deber ser completa' 'fin: estado de salida 1 (terminada antes de cambiar nada)'; do
    grep -qF "$want" "$work/rechazo-log.txt" || { cat "$work/rechazo-log.txt" >&2; fail "el registro no dice «$want»"; }
  done
  machine_snapshot >"$work/despues.txt"
  cmp -s "$work/antes.txt" "$work/despues.txt" || fail "con la carpeta rechazada cambió algo en el equipo"
  [ ! -e "$work/correo/mail-0" ] || fail "con la carpeta rechazada se envió un informe"
  echo "e2e Windows: /SILENCIOSO con una carpeta rechazada termina con estado 1 sin cambiar nada"

  # A log named by /REGISTRO= that is another file's second name is not written: status 1.
  printf 'ajeno\r\n' >"$WINEPREFIX/drive_c/ajeno.ini"
  ln "$WINEPREFIX/drive_c/ajeno.ini" "$log_dir/otro-nombre.log"
  status=0
  env -u INSTALAR_INTERFAZ "${settings[@]}" timeout 120 "$WINE_RUN" "$entorno" "$delivery/instalar.exe" /SILENCIOSO \
    '/CARPETA=Programas\Destino' "/REGISTRO=$(winpath "$log_dir")\otro-nombre.log" </dev/null >"$work/enlace.txt" 2>&1 ||
    status=$?
  [ "$status" -eq 1 ] || { cat "$work/enlace.txt" >&2; fail "/REGISTRO= con otro nombre de un fichero terminó con estado $status, no 1"; }
  grep -qF 'es un enlace o un fichero con otro nombre' "$work/enlace.txt" || { cat "$work/enlace.txt" >&2; fail "no dice por qué no abre el registro"; }
  [ "$(cat "$WINEPREFIX/drive_c/ajeno.ini")" = $'ajeno\r' ] || fail "se escribió en el fichero que el registro nombraba con otro nombre"
  echo "e2e Windows: /REGISTRO= que es otro nombre de un fichero se rechaza con estado 1 sin escribir en él"

  # The journals' folder made beforehand by the user's own account, with a journal that names a
  # file outside the product: set aside, nothing it names undone, and the install goes on.
  local journals=$WINEPREFIX/drive_c/ProgramData/Instalar
  mkdir -m 700 "$journals"
  mkdir -p "$WINEPREFIX/drive_c/Otro"
  printf 'importante\r\n' >"$WINEPREFIX/drive_c/Otro/importante.txt"
  printf 'INSTALAR-DIARIO 1\t\t\tC:\\Programas\\Vimo\nR\t\t\tC:\\Otro\nN\t\t\tC:\\Otro\\importante.txt\n' \
    >"$journals/0123456789abcdef.diario"

  local log=$log_dir/instalacion.log
  status=0 seen=""
  # The caller's environment names other servers and another mailbox: the elevated program
  # takes the machine's settings (HKLM), so the report still reaches the run's mail server.
  local callers=(--entorno INSTALAR_SERVIDOR_SMTP=127.0.0.1:1 --entorno INSTALAR_SERVIDOR_WEB=127.0.0.1:1
                 --entorno INSTALAR_BUZON_SOPORTE=otro@example.test)
  env -u INSTALAR_INTERFAZ "${settings[@]}" timeout 300 "$WINE_RUN" "$entorno" "${callers[@]}" "$delivery/instalar.exe" /SILENCIOSO \
    "/REGISTRO=$(winpath "$log")" </dev/null >"$work/desatendida.txt" 2>&1 &
  local pid=$!
  # No window at any moment of the run.
  while kill -0 "$pid" 2>/dev/null; do
    seen=$(xdotool search --onlyvisible --name '^Instala' 2>/dev/null | head -n1) || true
    [ -z "$seen" ] || { kill "$pid" 2>/dev/null || true; fail "/SILENCIOSO abrió una ventana"; }
    sleep 0.2
  done
  wait "$pid" || status=$?
  tr -d '\r' <"$work/desatendida.txt" >"$work/desatendida-lf.txt"
  [ "$status" -eq 0 ] || { cat "$work/desatendida-lf.txt" >&2; fail "/SILENCIOSO terminó con estado $status, no 0"; }
  scenario_check_installed "$WINEPREFIX/drive_c" "$system" "$work/ficheros"
  scenario_check_mail "$work/correo"

  # The log as Windows tools read it: a byte-order mark, then lines that all end in CR LF.
  [ "$(head -c3 "$log" | od -An -tx1 | tr -d ' ')" = efbbbf ] || fail "el registro no empieza con la marca de orden de bytes"
  [ "$(tr -cd '\n' <"$log" | wc -c)" -gt 3 ] || fail "el registro está casi vacío"
  if LC_ALL=C grep -q $'[^\r]$' "$log" || [ "$(tail -c2 "$log" | od -An -tx1 | tr -d ' ')" != 0d0a ]; then
    fail "el registro tiene líneas que no terminan en CR LF"
  fi
  tail -c +4 "$log" | tr -d '\r' >"$work/registro-lf.txt"
  head -n1 "$work/registro-lf.txt" | grep -q "instalar .*, paquete '$package', sin huellas de entrega, desatendida; proceso [0-9]*; hora local .* UTC[+-][0-9][0-9]:[0-9][0-9]$" ||
    { head -n1 "$work/registro-lf.txt" >&2; fail "la primera línea del registro no dice versión, paquete, proceso y hora"; }
  # Every message on the console is in the log, with its answer.
  local boxes
  boxes=$(grep -c -- '---- Instalar ----' "$work/desatendida-lf.txt" || true)
  [ "$(grep -c '  mensaje: ' "$work/registro-lf.txt" || true)" -eq "$boxes" ] &&
    [ "$(grep -c '  respuesta: ' "$work/registro-lf.txt" || true)" -eq "$boxes" ] ||
    { cat "$work/registro-lf.txt" >&2; fail "el registro no tiene los $boxes mensajes de la consola con su respuesta"; }
  for want in 'cambio: crea C:\Programas\Instalar\Corvena_Dlls\filevw70.ocx: hecho' \
              'programa: C:\Programas\Instalar\Corvena_Dlls\x64_REGISTRA_FILEVW70_OCX.bat: iniciado; no se espera a que termine' \
              "informe: enviado a $scenario_support"; do
    grep -qiF "$want" "$work/registro-lf.txt" || { cat "$work/registro-lf.txt" >&2; fail "el registro no dice «$want»"; }
  done
  tail -n1 "$work/registro-lf.txt" | grep -q 'fin: estado de salida 0 (instalada)$' ||
    { tail -n3 "$work/registro-lf.txt" >&2; fail "la última línea del registro no da el estado 0"; }
  [ -f "$WINEPREFIX/drive_c/Otro/importante.txt" ] || fail "se deshizo un diario de una carpeta de diarios que no es segura"
  [ -f "$journals.apartada/0123456789abcdef.diario" ] || fail "la carpeta de diarios que no es segura no se apartó"
  grep -qF 'diario: la carpeta C:\ProgramData\Instalar: ' "$work/registro-lf.txt" &&
    grep -qF 'no se deshace nada de ella; apartada como C:\ProgramData\Instalar.apartada' "$work/registro-lf.txt" ||
    { cat "$work/registro-lf.txt" >&2; fail "el registro no dice por qué se apartó la carpeta de diarios"; }
  echo "e2e Windows: los ajustes salen del equipo (HKLM), no del entorno de quien lo inicia"
  echo "e2e Windows: una carpeta de diarios hecha antes por la cuenta del usuario se aparta sin deshacer nada y la instalación sigue"

  # INSTALAR_REGISTRO in the caller's environment is not the elevated program's log: the
  # unattended mode writes its own, in the administrators' folder.
  status=0
  env -u INSTALAR_INTERFAZ "${settings[@]}" timeout 120 "$WINE_RUN" "$entorno" --entorno 'INSTALAR_REGISTRO=C:\ajeno.ini' \
    "$delivery/instalar.exe" /SILENCIOSO '/CARPETA=Programas\Destino' </dev/null >"$work/entorno-registro.txt" 2>&1 ||
    status=$?
  [ "$status" -eq 1 ] || { cat "$work/entorno-registro.txt" >&2; fail "con INSTALAR_REGISTRO terminó con estado $status, no 1"; }
  [ "$(cat "$WINEPREFIX/drive_c/ajeno.ini")" = $'ajeno\r' ] || fail "INSTALAR_REGISTRO del entorno cambió lo que escribe el programa"
  grep -qF 'Registro de la instalación: C:\ProgramData\Instalar\Registros\instalar-' "$work/entorno-registro.txt" ||
    { cat "$work/entorno-registro.txt" >&2; fail "el registro propio no está en la carpeta de los administradores"; }
  echo "e2e Windows: INSTALAR_REGISTRO del entorno no cambia lo que escribe el programa de Windows"
  stop_servers
  wine_session_stop
  echo "e2e Windows: /SILENCIOSO instala sin ventana ni preguntas, estado 0, un correo, registro completo en CR LF con BOM"
}

# Unattended runs that do not finish, on a machine with the release before this one, whose
# controls are already in the system folder. An archive without an entry the script needs is a
# fatal error: status 2, the product's and the system's folders exactly as before, no journal
# left, and the log says what was put back. Then a run killed while it places its files (each
# placed file is followed by a second's pause at the real time scale): the next start finds its
# journal, puts the machine back before anything else, says so in its log and installs.
run_undone_unattended() {
  prepare_machine win64
  prefix_kind="win64, /SILENCIOSO deshecha"
  local log_dir=$work/registros journals=$WINEPREFIX/drive_c/ProgramData/Instalar status want file
  local placed='cambio: crea C:\Programas\Instalar\Corvena_Dlls\filevw70.ocx: hecho'
  mkdir -p "$log_dir"
  for file in "${scenario_controls[@]}"; do cp "$work/ficheros/$file" "$WINEPREFIX/drive_c/windows/$system/$file"; done
  # Here the registering batch files change nothing (the marks of the other runs would stay in the
  # package's folder): what an undo leaves is then only what it could not put back.
  for file in "${scenario_batch_files[@]}"; do printf '@echo off\r\nexit /b 0\r\n' >"$work/ficheros/$file.bat"; done
  "$WINE_RUN" "$entorno" "$paquete" crea "$package" "$(winpath "$work/ficheros")" "$(winpath "$delivery")\\$archive" --sobrescribir \
    >/dev/null || fail "paquete.exe no ha creado el archivo"
  local settings=("${scenario_env[@]}")

  cp "$delivery/$archive" "$work/archivo-completo"
  zip -q -d "$delivery/$archive" x64_REGISTRA_MSCOMCT2_OCX.bat || fail "no se ha podido quitar una entrada del archivo"
  machine_snapshot >"$work/antes.txt"
  status=0
  env -u INSTALAR_INTERFAZ "${settings[@]}" timeout 300 "$WINE_RUN" "$entorno" "$delivery/instalar.exe" /SILENCIOSO \
    "/REGISTRO=$(winpath "$log_dir")\fatal.log" </dev/null >"$work/fatal.txt" 2>&1 || status=$?
  tr -d '\r' <"$work/fatal.txt" >"$work/fatal-lf.txt"
  [ "$status" -eq 2 ] || { cat "$work/fatal-lf.txt" >&2; fail "sin una entrada del archivo terminó con estado $status, no 2"; }
  machine_snapshot >"$work/despues.txt"
  cmp -s "$work/antes.txt" "$work/despues.txt" ||
    { diff "$work/antes.txt" "$work/despues.txt" >&2 || true; fail "tras deshacer el error quedó algo cambiado en el equipo"; }
  [ -z "$(find "$journals" -name '*.diario' 2>/dev/null)" ] || fail "tras deshacer el error queda un diario"
  tail -c +4 "$log_dir/fatal.log" | tr -d '\r' >"$work/fatal-log.txt" || fail "no hay registro del error"
  grep -qF 'archivo: la entrada x64_REGISTRA_MSCOMCT2_OCX.bat de ' "$work/fatal-log.txt" ||
    { cat "$work/fatal-log.txt" >&2; fail "el registro del error no dice qué entrada falta"; }
  while read -r want; do
    grep -qF -- "$want" "$work/fatal-log.txt" || { cat "$work/fatal-log.txt" >&2; fail "el registro del error no dice «$want»"; }
  done <<'LINEAS'
deshacer: la instalación en C:\Programas\Vimo no terminó; se restaura la versión anterior
deshacer: quita C:\Programas\Instalar\Corvena_Dlls\MSCOMCT2.OCX: hecho
deshacer: quita C:\Programas\Instalar\Corvena_Dlls\x64_REGISTRA_FILEVW70_OCX.bat: hecho
deshacer: quita C:\Programas\Instalar\Corvena_Dlls\filevw70.ocx: hecho
deshacer: quita la carpeta, si está vacía, C:\Programas\Instalar\Corvena_Dlls: hecho
deshacer: quita la carpeta, si está vacía, C:\Programas\Instalar: hecho
deshacer: ya se había ejecutado C:\Programas\Instalar\Corvena_Dlls\x64_REGISTRA_FILEVW70_OCX.bat
mensaje: La actualización no ha podido terminar. Se ha restaurado la versión anterior del programa.
LINEAS
  [[ "$(tail -n1 "$work/fatal-log.txt")" == *'fin: estado de salida 2 (error: la instalación no terminó y se restauró lo cambiado)' ]] ||
    { tail -n3 "$work/fatal-log.txt" >&2; fail "la última línea del registro del error no da el estado 2"; }
  echo "e2e Windows: un error fatal se deshace, estado 2, el equipo como antes y el registro dice qué se deshizo"
  cp "$work/archivo-completo" "$delivery/$archive"

  # Killed at once (TerminateProcess, by the process number its log gives) once its log shows a
  # file placed, while it pauses after that file.
  local log=$log_dir/interrumpida.log pid i process="" left=()
  env -u INSTALAR_INTERFAZ "${settings[@]}" INSTALAR_ESCALA_TIEMPO=1 timeout 300 "$WINE_RUN" "$entorno" "$delivery/instalar.exe" \
    /SILENCIOSO "/REGISTRO=$(winpath "$log")" </dev/null >"$work/interrumpida.txt" 2>&1 &
  pid=$!
  for i in $(seq 1 1200); do grep -qF "$placed" "$log" 2>/dev/null && break; sleep 0.05; done
  grep -qF "$placed" "$log" 2>/dev/null || { kill "$pid" 2>/dev/null || true; tr -d '\r' <"$work/interrumpida.txt" >&2; fail "el registro no llegó a «$placed»"; }
  process=$(head -n1 "$log" | sed -n 's/.*; proceso \([0-9][0-9]*\);.*/\1/p')
  [ -n "$process" ] || { kill "$pid" 2>/dev/null || true; fail "la primera línea del registro no da el número de proceso"; }
  "$WINE_RUN" taskkill /F /PID "$process" >"$work/taskkill.txt" 2>&1 ||
    { kill "$pid" 2>/dev/null || true; tr -d '\r' <"$work/taskkill.txt" >&2; fail "taskkill no terminó el proceso $process"; }
  wait "$pid" || true
  tail -c +4 "$log" | tr -d '\r' >"$work/interrumpida-log.txt"
  if grep -qF 'fin: ' "$work/interrumpida-log.txt"; then cat "$work/interrumpida-log.txt" >&2; fail "la instalación terminó antes de interrumpirla"; fi
  [ -f "$WINEPREFIX/drive_c/$scenario_package_folder/filevw70.ocx" ] || fail "la instalación interrumpida no había puesto filevw70.ocx"
  mapfile -t left < <(find "$journals" -name '*.diario')
  [ ${#left[@]} -eq 1 ] || fail "tras interrumpirla hay ${#left[@]} diarios, no uno"

  # The next start undoes that journal before anything else, and installs.
  log=$log_dir/siguiente.log
  status=0
  env -u INSTALAR_INTERFAZ "${settings[@]}" timeout 300 "$WINE_RUN" "$entorno" "$delivery/instalar.exe" /SILENCIOSO \
    "/REGISTRO=$(winpath "$log")" </dev/null >"$work/siguiente.txt" 2>&1 || status=$?
  tr -d '\r' <"$work/siguiente.txt" >"$work/siguiente-lf.txt"
  [ "$status" -eq 0 ] || { cat "$work/siguiente-lf.txt" >&2; fail "el inicio tras la interrupción terminó con estado $status, no 0"; }
  tail -c +4 "$log" | tr -d '\r' >"$work/siguiente-log.txt"
  while read -r want; do
    grep -qF -- "$want" "$work/siguiente-log.txt" || { cat "$work/siguiente-log.txt" >&2; fail "el registro del inicio siguiente no dice «$want»"; }
  done <<'LINEAS'
deshacer: la instalación en C:\Programas\Vimo no terminó; se restaura la versión anterior
deshacer: quita C:\Programas\Instalar\Corvena_Dlls\filevw70.ocx: hecho
deshacer: quita la carpeta, si está vacía, C:\Programas\Instalar\Corvena_Dlls: hecho
deshacer: quita la carpeta, si está vacía, C:\Programas\Instalar: hecho
mensaje: La actualización anterior de C:\Programas\Vimo se interrumpió antes de terminar. Se ha restaurado la versión anterior del programa.
LINEAS
  # What it undid comes before its own first change.
  local undone changed
  undone=$(grep -nF 'deshacer: quita C:\Programas\Instalar\Corvena_Dlls\filevw70.ocx: hecho' "$work/siguiente-log.txt" | head -n1 | cut -d: -f1)
  changed=$(grep -nF 'cambio: ' "$work/siguiente-log.txt" | head -n1 | cut -d: -f1)
  [ -n "$changed" ] && [ "$undone" -lt "$changed" ] ||
    { cat "$work/siguiente-log.txt" >&2; fail "el inicio siguiente cambió algo antes de deshacer la instalación interrumpida"; }
  [[ "$(tail -n1 "$work/siguiente-log.txt")" == *'fin: estado de salida 0 (instalada)' ]] ||
    { tail -n3 "$work/siguiente-log.txt" >&2; fail "la última línea del registro del inicio siguiente no da el estado 0"; }
  scenario_check_installed "$WINEPREFIX/drive_c" "$system" "$work/ficheros"
  [ ! -e "${left[0]}" ] || fail "el diario de la instalación interrumpida sigue ahí"
  [ -z "$(find "$journals" -name '*.diario')" ] || fail "tras el inicio siguiente queda un diario"
  scenario_check_mail "$work/correo"
  stop_servers
  wine_session_stop
  echo "e2e Windows: una instalación interrumpida se deshace al inicio siguiente, que lo dice en su registro e instala"
}

run_case win64
run_unattended
run_undone_unattended
if [ "$arch" = i686 ]; then
  run_case win32
fi
