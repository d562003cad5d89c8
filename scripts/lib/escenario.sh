# Sourced by the demo and the Windows and delivery test scripts: the one machine and delivery they
# run (scripts/escenario/actualizacion.sh) written out and checked alike, the maker's servers
# (tests/kit/loopback_servers.py), the console's answers, a throwaway code-signing certificate.
# The sourcing script sets root (the checkout) and defines fail().

source "$root/scripts/escenario/actualizacion.sh"

scenario_write_setup_lst() { # file: as the maker writes it, with Windows line ends
  printf '%s\r\n' "${scenario_setup_lst[@]}" >"$1"
}

# The maker's files into a folder, one for each line of `paquete lista` on the input (an entry,
# and after a tab "(de FILE)" when the maker's file has another name). Each batch file notes in
# marca-NAME.txt beside itself that it ran, as what kind of process (PROCESSOR_ARCHITECTURE is
# x86 for a 32-bit process; under WoW64 the machine's own is in PROCESSOR_ARCHITEW6432), and
# last "fin"; with "regsvr32" it starts regsvr32 by name first, as the packages' ones do.
scenario_maker_files() { # folder [regsvr32]
  local folder=$1 entry source file mark extra=()
  [ "${2:-}" = regsvr32 ] && extra=('regsvr32 /s "%~dp0no-existe.ocx"')
  mkdir -p "$folder"
  while IFS=$'\t' read -r entry source; do
    entry=${entry%$'\r'} source=${source%$'\r'}
    [ -n "$entry" ] || continue
    file=${source#(de } && file=${file%)}
    case $entry in
      *.bat)
        mark="\"%~dp0marca-${entry%.bat}.txt\""
        printf '%s\r\n' '@echo off' "echo lote=$entry> $mark" \
          "echo arquitectura=[%PROCESSOR_ARCHITECTURE%]>> $mark" \
          "echo anfitrion=[%PROCESSOR_ARCHITEW6432%]>> $mark" \
          "${extra[@]}" "echo fin>> $mark" 'exit /b 0' >"$folder/${file:-$entry}" ;;
      *) printf 'contenido de %s\r\n' "$entry" >"$folder/${file:-$entry}" ;;
    esac
  done
}

# The product's settings as Wine keeps them in the user's hive (user.reg), each key a section
# stamped with a time, after an empty line (to follow a hive's header).
scenario_user_reg() { # time
  local line key value data last=
  for line in "${scenario_settings[@]}"; do
    IFS='|' read -r key value data <<<"$line"
    if [ "$key" != "$last" ]; then
      printf '\n[Software\\\\VB and VBA Program Settings\\\\%s] %s\n' "${key//\\/\\\\}" "$1"
      last=$key
    fi
    printf '"%s"="%s"\n' "$value" "${data//\\/\\\\}"
  done
}

# The same settings written by Windows' reg command, started by the given program (Wine's loader).
scenario_reg_add() { # loader...
  local line key value data
  for line in "${scenario_settings[@]}"; do
    IFS='|' read -r key value data <<<"$line"
    "$@" reg add "HKCU\\Software\\VB and VBA Program Settings\\$key" /v "$value" /t REG_SZ /d "$data" /f >/dev/null ||
      fail "reg add $key $value"
  done
}

server_pids=()
# Starts tests/kit/loopback_servers.py in a folder, where it writes its port. With
# server_lifetime (seconds) set, the server lives that long at most; else ten minutes while its
# input is open and LOOPBACK_LIFETIME (two minutes unless set) in any case. With server_held=yes
# its input is a pipe only this shell writes to: it ends with this shell however that ends (a
# day at most).
start_server() { # folder, mode, args...
  local folder=$1; shift
  local lifetime=${server_lifetime:-}
  mkdir -p "$folder"
  if [ "${server_held:-}" = yes ]; then
    exec {server_holder}> >(LOOPBACK_LIFETIME=${lifetime:-86400} exec /usr/bin/python3 "$root/tests/kit/loopback_servers.py" \
                       "$folder" "$@" >"$folder/servidor.log" 2>&1)
    server_pids+=($!)
  else
    (sleep "${lifetime:-600}" | LOOPBACK_LIFETIME=${lifetime:-${LOOPBACK_LIFETIME:-120}} \
       /usr/bin/python3 "$root/tests/kit/loopback_servers.py" "$folder" "$@") &
    server_pids+=($!)
  fi
  local i
  for i in $(seq 1 300); do [ -s "$folder/port" ] && return 0; sleep 0.1; done
  fail "el servidor $* no ha arrancado"
}
stop_servers() {
  local pid
  for pid in "${server_pids[@]}"; do pkill -P "$pid" 2>/dev/null || true; kill "$pid" 2>/dev/null || true; done
  server_pids=()
}

# The web server (its address page gives the public address) in FOLDER/web, the mail server in
# FOLDER/correo.
scenario_servers() { # folder
  printf '%s\r\n' "$scenario_public_address" >"$1/ip.txt"
  start_server "$1/web" http 200 "$1/ip.txt"
  start_server "$1/correo" smtp
}

# A test run's settings for env, in scenario_env: a short time scale, those servers (or another
# mail server's folder) and the scenario's mailboxes.
scenario_environment() { # folder [mail server folder]
  scenario_env=(INSTALAR_ESCALA_TIEMPO=0.05 "INSTALAR_SERVIDOR_WEB=127.0.0.1:$(cat "$1/web/port")"
                "INSTALAR_SERVIDOR_SMTP=127.0.0.1:$(cat "${2:-$1/correo}/port")"
                "INSTALAR_BUZON_SOPORTE=$scenario_support" "INSTALAR_BUZON_REMITENTE=$scenario_sender")
}

# Waits (answer_seconds, two minutes unless set) for a text on the installer's screen, then
# types a line.
answer() { # output-file, text, line, keyboard-fd
  local deadline=$(( SECONDS + ${answer_seconds:-120} ))
  while [ $SECONDS -lt $deadline ]; do
    if grep -qF -- "$2" "$1" 2>/dev/null; then
      printf '%s\r\n' "$3" >&"$4"
      return 0
    fi
    sleep 0.2
  done
  tr -d '\r' <"$1" >&2
  fail "no apareció «$2»"
}

# Starts the installer's console run (the command given) in the background, its screen in
# DIR/salida.txt, its input this shell's keyboard: each answer is typed once its question is on
# the screen, as a person would (lines typed ahead while the install runs are dropped).
scenario_console_start() { # dir, command...
  local dir=$1; shift
  mkfifo "$dir/entrada"
  "$@" <"$dir/entrada" >"$dir/salida.txt" 2>&1 &
  scenario_pid=$!
  exec {scenario_keyboard}>"$dir/entrada"
}

# Types the scenario's answers, then waits for status 0 and the finish text (DIR/salida-lf.txt).
scenario_console_finish() { # dir
  local dir=$1 line status=0
  for line in "${scenario_answers[@]}"; do
    answer "$dir/salida.txt" "${line%|*}" "${line##*|}" "$scenario_keyboard"
  done
  exec {scenario_keyboard}>&-
  wait "$scenario_pid" || status=$?
  tr -d '\r' <"$dir/salida.txt" >"$dir/salida-lf.txt"
  [ "$status" -eq 0 ] || { cat "$dir/salida-lf.txt" >&2; fail "instalar.exe terminó con estado $status"; }
  grep -q "$scenario_finish_text" "$dir/salida-lf.txt" || { cat "$dir/salida-lf.txt" >&2; fail "falta el texto final"; }
}

# The package's own controls in the system folder and the package's folder; with OTHER, none in
# that system folder (the 64-bit programs' one, for a 32-bit program).
scenario_check_installed() { # drive_c, system folder, maker's files [, other system folder]
  local drive=$1 system=$2 files=$3 other=${4:-} file place
  for file in "${scenario_controls[@]}"; do
    for place in "windows/$system" "$scenario_package_folder"; do
      cmp -s "$drive/$place/$file" "$files/$file" || fail "C:\\${place//\//\\}\\$file no es el del paquete"
    done
    [ -z "$other" ] || [ ! -e "$drive/windows/$other/$file" ] ||
      fail "$file llegó a windows\\$other, la de los programas de 64 bits"
  done
}

# True once a batch file's mark says it ran (it is started, not waited for: it gets some
# seconds); with "fin", once it says the batch file ran to its end.
scenario_batch_ran() { # mark file, batch name, seconds [, fin]
  local i want=${4:-lote=$2.bat}
  for i in $(seq 1 "$3"); do tr -d '\r' <"$1" 2>/dev/null | grep -qxF -- "$want" && break; sleep 1; done
  tr -d '\r' <"$1" 2>/dev/null | grep -qx "lote=$2.bat"
}

# One report mail, to support, whose body holds the scenario's lines.
scenario_check_mail() { # mail server folder
  local folder=$1 i mails want
  for i in $(seq 1 100); do [ -e "$folder/mail-0" ] && break; sleep 0.1; done
  mails=$(find "$folder" -maxdepth 1 -name 'mail-*' | wc -l)
  [ "$mails" -eq 1 ] || fail "llegaron $mails correos, no uno"
  grep -qx "$scenario_support" "$folder/mail-0/rcpt_tos" || fail "el correo no va a soporte"
  for want in "${scenario_mail_body[@]}"; do
    grep -qF -- "$want" "$folder/mail-0/body" || fail "el informe no dice «$want»"
  done
}

# A self-signed code-signing certificate for one run, in a folder: cert.pem, clave.pem and
# firma.pfx, whose password is left in signing_password (never printed).
make_signing_certificate() { # folder
  signing_password="clave-de-prueba-$RANDOM$RANDOM"
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Corvena pruebas de firma" \
    -addext "extendedKeyUsage=codeSigning" -keyout "$1/clave.pem" -out "$1/cert.pem" 2>/dev/null
  INSTALAR_PRUEBA_CLAVE=$signing_password openssl pkcs12 -export -inkey "$1/clave.pem" -in "$1/cert.pem" \
    -out "$1/firma.pfx" -passout env:INSTALAR_PRUEBA_CLAVE
}
