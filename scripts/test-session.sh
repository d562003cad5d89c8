# Sourced by the scripts that run the delivered programs in tests: loopback stand-ins for the
# maker's web and mail servers, answers typed at the installer's console, and a throwaway
# code-signing certificate. The sourcing script sets root (the checkout) and defines fail().

server_pids=()
# Starts tests/kit/loopback_servers.py in a folder, where it writes its port. With
# server_lifetime (seconds) set, the server lives that long at most; else ten minutes while its
# input is open and LOOPBACK_LIFETIME (two minutes unless set) in any case.
start_server() { # folder, mode, args...
  local folder=$1; shift
  local lifetime=${server_lifetime:-}
  mkdir -p "$folder"
  (sleep "${lifetime:-600}" | LOOPBACK_LIFETIME=${lifetime:-${LOOPBACK_LIFETIME:-120}} \
     /usr/bin/python3 "$root/tests/kit/loopback_servers.py" "$folder" "$@") &
  server_pids+=($!)
  local i
  for i in $(seq 1 300); do [ -s "$folder/port" ] && return 0; sleep 0.1; done
  fail "el servidor $* no ha arrancado"
}
stop_servers() {
  local pid
  for pid in "${server_pids[@]}"; do pkill -P "$pid" 2>/dev/null || true; kill "$pid" 2>/dev/null || true; done
  server_pids=()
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

# A self-signed code-signing certificate for one run, in a folder: cert.pem, clave.pem and
# firma.pfx, whose password is left in signing_password (never printed).
make_signing_certificate() { # folder
  signing_password="clave-de-prueba-$RANDOM$RANDOM"
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Corvena pruebas de firma" \
    -addext "extendedKeyUsage=codeSigning" -keyout "$1/clave.pem" -out "$1/cert.pem" 2>/dev/null
  INSTALAR_PRUEBA_CLAVE=$signing_password openssl pkcs12 -export -inkey "$1/clave.pem" -in "$1/cert.pem" \
    -out "$1/firma.pfx" -passout env:INSTALAR_PRUEBA_CLAVE
}
