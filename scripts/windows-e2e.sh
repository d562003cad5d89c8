#!/usr/bin/env bash
# End to end on Windows: the real instalar.exe of this build's package, in a folder beside its
# archive (made by the Windows package tool paquete.exe) and Setup.lst, on a Windows machine
# (a fresh Wine prefix) where the product's settings were written with `reg add`. It is driven
# through its console front end against loopback web and mail servers, in a 64-bit prefix and,
# for the 32-bit program, in a 32-bit one. Checked: the exit status and the finish text, the
# files in the system folder of that kind of system, the marks left by the registering batch
# files that Wine's cmd ran, and the one report mail.
#
#   windows-e2e.sh BUILD ARCH      BUILD: a Windows build folder; ARCH: i686 or x86_64
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$(realpath "$1")
arch=$2
source scripts/wine-session.sh
source scripts/test-session.sh
trap 'stop_servers; wine_session_stop' EXIT

instalar=$build/app/instalar.exe
paquete=$build/tools/paquete/paquete.exe
package=$(sed -n 's/^INSTALAR_PAQUETE:STRING=//p' "$build/CMakeCache.txt")
prefix_kind=
fail() { echo "FALLO e2e Windows ($prefix_kind): $*" >&2; exit 1; }

winpath() { "$WINE_RUN" winepath -w "$1" 2>/dev/null | tr -d '\r'; }

run_case() { # win64|win32
  prefix_kind=$1
  wine_session_start "$arch" "$prefix_kind"
  local work=$wine_session_dir/e2e
  # The customer's folder has an accented name: the installer finds its archive there all the same.
  local delivery="$work/entrega año"
  mkdir -p "$work/ficheros" "$delivery"
  local system=syswow64
  [ "$prefix_kind" = win32 ] && system=system32
  [ -d "$WINEPREFIX/drive_c/windows/$system" ] || fail "el prefijo no tiene windows\\$system"

  # The installed product's settings, as its own setup writes them.
  local key='HKCU\Software\VB and VBA Program Settings\LUNDRA'
  "$WINE_RUN" reg add "$key\\BDD" /v RUTABDDEMPRESA /t REG_SZ /d 'C:\Programas\Vimo\BDD' /f >/dev/null
  "$WINE_RUN" reg add "$key\\VERSION" /v VERSION /t REG_SZ /d 251 /f >/dev/null
  "$WINE_RUN" reg add "$key\\VERSION" /v NUM_REVISION /t REG_SZ /d 2 /f >/dev/null
  "$WINE_RUN" reg add "$key\\VERSION" /v FECHA_VERSION /t REG_SZ /d 02/12/2024 /f >/dev/null
  mkdir -p "$WINEPREFIX/drive_c/Programas/Vimo/BDD"

  # The maker's files: every batch file leaves a mark beside itself when cmd runs it.
  local entry file
  while IFS=$'\t' read -r entry file; do
    entry=${entry%$'\r'}
    [ -n "$entry" ] || continue
    case $entry in
      # It also starts regsvr32 by name, as the packages' registering batch files do.
      *.bat) printf '@echo off\r\necho %s> "%%~dp0marca-%s.txt"\r\nregsvr32 /s "%%~dp0no-existe.ocx"\r\nexit /b 0\r\n' \
               "$entry" "${entry%.bat}" >"$work/ficheros/$entry" ;;
      *) printf 'contenido de %s\r\n' "$entry" >"$work/ficheros/$entry" ;;
    esac
  done < <("$WINE_RUN" "$paquete" lista "$package" | tr -d '\r')
  local archive
  archive=$("$WINE_RUN" "$paquete" archivo "$package" | tr -d '\r')
  [ -n "$archive" ] || fail "paquete.exe no da el nombre del archivo"
  "$WINE_RUN" "$paquete" crea "$package" "$(winpath "$work/ficheros")" "$(winpath "$delivery")\\$archive" >/dev/null ||
    fail "paquete.exe no ha creado el archivo"
  [ -s "$delivery/$archive" ] || fail "no hay archivo $archive"
  printf '[PROGRAMA]\r\nVIMO\r\n[VERSION]\r\n252\r\n[REVISION]\r\n3\r\n[FECHA VERSION]\r\n19/01/2025\r\n' >"$delivery/Setup.lst"
  cp "$instalar" "$delivery/instalar.exe"
  # A program of the user's under a system program's name in the folder the installer is started
  # from: the batch files it starts must still reach the system's own.
  cp "$build/tests/windows/programa_plantado.exe" "$delivery/regsvr32.exe"

  printf '203.0.113.9\r\n' >"$work/ip.txt"
  start_server "$work/web" http 200 "$work/ip.txt"
  start_server "$work/correo" smtp
  # The window first, while the machine still has the release before this one.
  if [ "$prefix_kind" = win64 ]; then folder_screen_in_window "$work" "$delivery"; fi
  # Each answer is typed once its question is on the screen, as a person at the console would
  # (lines typed ahead while the install runs are dropped by the installer).
  mkfifo "$work/entrada"
  INSTALAR_INTERFAZ=consola INSTALAR_ESCALA_TIEMPO=0.05 \
    INSTALAR_SERVIDOR_WEB="127.0.0.1:$(cat "$work/web/port")" \
    INSTALAR_SERVIDOR_SMTP="127.0.0.1:$(cat "$work/correo/port")" \
    INSTALAR_BUZON_SOPORTE=soporte@example.test INSTALAR_BUZON_REMITENTE=instalaciones@example.test \
    timeout 300 bash -c 'cd "$1" && exec "$2" instalar.exe' _ "$delivery" "$WINE_RUN" \
    <"$work/entrada" >"$work/salida.txt" 2>&1 &
  local pid=$! keyboard
  exec {keyboard}>"$work/entrada"
  delivery_held "$work" "$delivery" "$archive"
  answer "$work/salida.txt" '[C] Continuar   [A] Salir' c "$keyboard"
  answer "$work/salida.txt" '[X] Examinar   [S] Siguiente   [A] Salir' s "$keyboard"
  answer "$work/salida.txt" '[C] Cerrar' c "$keyboard"
  exec {keyboard}>&-
  local status=0
  wait "$pid" || status=$?
  tr -d '\r' <"$work/salida.txt" >"$work/salida-lf.txt"
  [ "$status" -eq 0 ] || { cat "$work/salida-lf.txt" >&2; fail "instalar.exe terminó con estado $status"; }
  grep -q 'Instalación realizada satisfactoriamente' "$work/salida-lf.txt" ||
    { cat "$work/salida-lf.txt" >&2; fail "falta el texto final"; }

  local drive=$WINEPREFIX/drive_c d=$WINEPREFIX/drive_c/Programas/Instalar/Corvena_Dlls
  for file in "windows/$system/MSCOMCT2.OCX" "windows/$system/filevw70.ocx" \
              Programas/Instalar/Corvena_Dlls/MSCOMCT2.OCX Programas/Instalar/Corvena_Dlls/filevw70.ocx; do
    [ -f "$drive/$file" ] || fail "no está C:\\${file//\//\\}"
  done
  cmp -s "$drive/windows/$system/MSCOMCT2.OCX" "$work/ficheros/MSCOMCT2.OCX" || fail "MSCOMCT2.OCX no es el del paquete"
  # A good install leaves neither its journal nor a backup behind.
  local left
  left=$(find "$drive/users" "$drive/Programas" "$drive/windows/$system" -maxdepth 4 \( -name '*.diario' -o -name '.~instalar-*' \) 2>/dev/null | head -n1)
  [ -z "$left" ] || fail "queda $left tras una instalación correcta"
  # The batch files are started and not waited for: each gets half a minute to leave its mark.
  for mark in x64_REGISTRA_FILEVW70_OCX x64_REGISTRA_MSCOMCT2_OCX; do
    for i in $(seq 1 300); do grep -q "$mark.bat" "$d/marca-$mark.txt" 2>/dev/null && break; sleep 0.1; done
    grep -q "$mark.bat" "$d/marca-$mark.txt" 2>/dev/null || fail "$mark.bat no se ejecutó"
  done
  sleep 2
  [ ! -e "$delivery/regsvr32.exe.arrancado" ] ||
    fail "un archivo por lotes arrancó el regsvr32.exe de la carpeta desde la que se inició el instalador"

  local mails
  mails=$(find "$work/correo" -maxdepth 1 -name 'mail-*' | wc -l)
  [ "$mails" -eq 1 ] || fail "llegaron $mails correos, no uno"
  grep -q '^soporte@example.test$' "$work/correo/mail-0/rcpt_tos" || fail "el correo no va a soporte"
  grep -q 'Programa: VIMO' "$work/correo/mail-0/body" || fail "el cuerpo del correo no es el informe"
  grep -q '203.0.113.9' "$work/correo/mail-0/body" || fail "el informe no lleva la dirección pública"
  if [ "$prefix_kind" = win64 ]; then report_wait_in_window "$work" "$delivery"; fi

  if [ "$prefix_kind" = win64 ]; then bound_program "$work" "$delivery" "$archive" "$system"; fi

  stop_servers
  wine_session_stop
  echo "e2e Windows ($arch, prefijo $prefix_kind): correcto"
}

# While the installer waits at its first screen, a program of the user can neither write, delete
# nor rename another file over the archive or Setup.lst: each attempt meets a sharing violation.
# The install that follows then places the files the installer found at start-up.
delivery_held() { # work, delivery, archive
  local work=$1 delivery=$2 archive=$3 i file
  local probe=$build/tests/windows/intenta_cambiar.exe
  [ -f "$probe" ] || fail "falta $probe"
  for i in $(seq 1 600); do grep -qF '[C] Continuar   [A] Salir' "$work/salida.txt" 2>/dev/null && break; sleep 0.2; done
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
  mapfile -t digests < <("$WINE_RUN" "$paquete" huellas "$package" "$(winpath "$delivery")\\$archive" \
                          "$(winpath "$delivery")\\Setup.lst" | tr -d '\r')
  [ ${#digests[@]} -eq 2 ] || fail "paquete.exe no da las huellas de la entrega"
  cmake -S "$root" -B "$build" "${digests[@]}" >/dev/null
  cmake --build "$build" --target instalar >/dev/null
  cp "$instalar" "$delivery/instalar.exe"
  # The build goes back to having no digests.
  cmake -S "$root" -B "$build" -DINSTALAR_SHA256_ARCHIVO= -DINSTALAR_SHA256_SETUP= >/dev/null
  cmake --build "$build" --target instalar >/dev/null

  INSTALAR_INTERFAZ=consola INSTALAR_ESCALA_TIEMPO=0.05 timeout 120 "$WINE_RUN" "$delivery/instalar.exe" \
    </dev/null >"$work/propia.txt" 2>&1 || true
  grep -q 'Continuar' "$work/propia.txt" || { tr -d '\r' <"$work/propia.txt" >&2; fail "el programa con huellas no acepta su entrega"; }

  printf '\x5a' | dd of="$delivery/$archive" bs=1 seek=40 conv=notrunc status=none
  local watched=("$WINEPREFIX/drive_c/Programas" "$WINEPREFIX/drive_c/windows/$system")
  find "${watched[@]}" -printf '%P %s %T@\n' | sort >"$work/antes.txt"
  status=0
  INSTALAR_INTERFAZ=consola INSTALAR_ESCALA_TIEMPO=0.05 timeout 120 "$WINE_RUN" "$delivery/instalar.exe" \
    </dev/null >"$work/rechazo.txt" 2>&1 || status=$?
  tr -d '\r' <"$work/rechazo.txt" >"$work/rechazo-lf.txt"
  [ "$status" -eq 1 ] || { cat "$work/rechazo-lf.txt" >&2; fail "con el archivo cambiado terminó con estado $status, no 1"; }
  grep -q 'no es el que corresponde a esta instalaci' "$work/rechazo-lf.txt" ||
    { cat "$work/rechazo-lf.txt" >&2; fail "falta el mensaje de archivo que no es de la entrega"; }
  # The window behind the message is shown, as for the other start-up refusals; no file is copied.
  if grep -q 'Copiando fichero' "$work/rechazo-lf.txt"; then fail "con el archivo cambiado se copiaron ficheros"; fi
  find "${watched[@]}" -printf '%P %s %T@\n' | sort >"$work/despues.txt"
  cmp -s "$work/antes.txt" "$work/despues.txt" || fail "con el archivo cambiado cambió algo en el equipo"
  echo "e2e Windows: el programa con huellas rechaza un archivo cambiado sin tocar nada"
}

# The window on the display of the session: Enter presses the welcome screen's default button
# (Continuar); the folder screen then must show its texts, read back from a screenshot. With
# INSTALAR_CAPTURA set, the screenshot is kept there as a small PNG.
folder_screen_in_window() {
  local work=$1 delivery=$2 wid="" i
  INSTALAR_ESCALA_TIEMPO=0.05 INSTALAR_SERVIDOR_WEB=127.0.0.1:1 INSTALAR_SERVIDOR_SMTP=127.0.0.1:1 \
    "$WINE_RUN" "$delivery/instalar.exe" >"$work/ventana.txt" 2>&1 &
  local pid=$!
  for i in $(seq 1 300); do
    wid=$(xdotool search --onlyvisible --name '^Instalaci' 2>/dev/null | head -n1) && [ -n "$wid" ] && break
    sleep 0.2
  done
  [ -n "$wid" ] || { kill "$pid" 2>/dev/null; cat "$work/ventana.txt" >&2; fail "la ventana no apareció"; }
  sleep 1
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
  INSTALAR_ESCALA_TIEMPO=0.05 INSTALAR_SERVIDOR_WEB="127.0.0.1:$(cat "$work/web/port")" \
    INSTALAR_SERVIDOR_SMTP="127.0.0.1:$(cat "$work/correo-retenido/port")" \
    INSTALAR_BUZON_SOPORTE=soporte@example.test INSTALAR_BUZON_REMITENTE=instalaciones@example.test \
    timeout 300 "$WINE_RUN" "$delivery/instalar.exe" >"$work/ventana-correo.txt" 2>&1 &
  local pid=$!
  for i in $(seq 1 300); do
    wid=$(xdotool search --onlyvisible --name '^Instalaci' 2>/dev/null | head -n1) && [ -n "$wid" ] && break
    sleep 0.2
  done
  [ -n "$wid" ] || { kill "$pid" 2>/dev/null; cat "$work/ventana-correo.txt" >&2; fail "la ventana no apareció"; }
  sleep 1
  # Continuar, then Siguiente on the folder screen (its default button): the install runs.
  for i in 1 2; do
    xdotool windowfocus --sync "$wid" 2>/dev/null || true
    xdotool key --clearmodifiers Return
    sleep 1.5
  done
  for i in $(seq 1 1200); do grep -q DATA "$work/correo-retenido/requests" 2>/dev/null && break; sleep 0.1; done
  grep -q DATA "$work/correo-retenido/requests" 2>/dev/null ||
    { kill "$pid" 2>/dev/null; tr -d '\r' <"$work/ventana-correo.txt" >&2; fail "el informe no llegó al servidor de correo"; }

  local answer
  answer=$("$WINE_RUN" "$probe" Instalaci 6 | tr -d '\r') || true
  [ "$answer" = "ventana: responde" ] || { kill "$pid" 2>/dev/null; fail "mientras se envía el informe, $answer"; }
  xdotool windowfocus --sync "$wid" 2>/dev/null || true
  xdotool key --clearmodifiers Return
  sleep 1
  kill -0 "$pid" 2>/dev/null || fail "Intro terminó el instalador mientras se enviaba el informe"
  [ ! -e "$work/correo-retenido/mail-0" ] || fail "el correo llegó sin que el servidor respondiera"

  touch "$work/correo-retenido/release"
  for i in $(seq 1 600); do [ -e "$work/correo-retenido/mail-0" ] && break; sleep 0.1; done
  [ -e "$work/correo-retenido/mail-0" ] || { kill "$pid" 2>/dev/null; fail "el informe retenido no llegó"; }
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

run_case win64
if [ "$arch" = i686 ]; then
  run_case win32
fi
