#!/usr/bin/env bash
# Builds the installer and runs this build's package from start to end on a small demo machine:
# a Wine-style prefix with the optics-store product installed, the delivery (installer, package
# archive built with the package tool, Setup.lst) in a folder of its own, and the maker's web and
# mail servers standing in on loopback, so that the report arrives in a local mailbox, which is
# shown at the end. The window is used when a display is available, the terminal otherwise; in
# the terminal with no one at the keyboard (input not a terminal) the answers are given for you.
# The real ~/.wine is never touched: everything lives under the demo folder.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${DEMO_BUILD:-build}
# The build speaks only when it fails, so the first screen is the installer's.
echo "Compilando…"
build_log=$(mktemp)
if ! { bash scripts/install-deps.sh &&
       cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
       cmake --build "$build" -j"$(nproc)" --target instalar paquete; } >"$build_log" 2>&1; then
  cat "$build_log" >&2
  rm -f "$build_log"
  echo "No se ha podido compilar el instalador." >&2
  exit 1
fi
rm -f "$build_log"

package=$(sed -n 's/^INSTALAR_PAQUETE:STRING=//p' "$build/CMakeCache.txt")
demo=${DEMO_FOLDER:-$root/demo}
machine=$demo/maquina
delivery=$demo/entrega
mailbox=$demo/buzon
rm -rf "$demo"
mkdir -p "$machine/dosdevices" "$machine/drive_c/windows/system32" "$machine/drive_c/Programas/Vimo/BDD" \
         "$delivery" "$demo/ficheros"
ln -s ../drive_c "$machine/dosdevices/c:"
ln -s / "$machine/dosdevices/z:"

# The product's own settings, as Wine keeps them in the user's hive.
cat > "$machine/user.reg" <<'REG'
WINE REGISTRY Version 2
;; All keys relative to \\User\\S-1-5-21-0-0-0-1000

#arch=win32

[Software\\VB and VBA Program Settings\\LUNDRA\\BDD] 1700000000
"RUTABDDEMPRESA"="C:\\Programas\\Vimo\\BDD"

[Software\\VB and VBA Program Settings\\LUNDRA\\VERSION] 1700000000
"FECHA_VERSION"="02/12/2024"
"NUM_REVISION"="2"
"VERSION"="251"
REG

# Stand-in files for every entry the package's script can extract, packed by the maker's tool
# under the archive name of the package's catalogue row.
while IFS=$'\t' read -r entry source; do
  [ -z "$entry" ] && continue
  file=${source#(de }
  file=${file%)}
  printf 'demo %s\r\n' "$entry" > "$demo/ficheros/${file:-$entry}"
done < <("$build/tools/paquete/paquete" lista "$package")
archive=$("$build/tools/paquete/paquete" archivo "$package")
"$build/tools/paquete/paquete" crea "$package" "$demo/ficheros" "$delivery/$archive" >/dev/null
printf '[PROGRAMA]\r\nVIMO\r\n[VERSION]\r\n252\r\n[REVISION]\r\n3\r\n[FECHA VERSION]\r\n19/01/2025\r\n' > "$delivery/Setup.lst"
cp "$build/app/instalar" "$delivery/instalar"

# Programs and batch files the script starts are only recorded on this machine.
cat > "$demo/wine" <<'SH'
#!/bin/sh
echo "$*" >> "$(dirname "$0")/programas-iniciados.txt"
SH
chmod +x "$demo/wine"

# The maker's web server (its address page answers with this machine's public address) and its
# mail server (every message goes into a local mailbox folder), on loopback ports of their own.
# They end with this script, or by themselves should it die.
cat > "$demo/servidores.py" <<'PY'
import asyncio, http.server, os, sys, threading, time
from aiosmtpd.handlers import Mailbox
from aiosmtpd.smtp import SMTP

folder, mailbox, address = sys.argv[1], sys.argv[2], sys.argv[3].encode()
parent = os.getppid()

class Page(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        found = self.path == "/VovavuIP.asp"
        body = address if found else b"No encontrado"
        self.send_response(200 if found else 404)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass

def announce(name, port):
    with open(os.path.join(folder, name + ".tmp"), "w") as f:
        f.write(str(port))
    os.rename(os.path.join(folder, name + ".tmp"), os.path.join(folder, name))

web = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Page)
threading.Thread(target=web.serve_forever, daemon=True).start()
loop = asyncio.new_event_loop()
smtp = loop.run_until_complete(
    loop.create_server(lambda: SMTP(Mailbox(mailbox), hostname="correo.demo"), "127.0.0.1", 0))
threading.Thread(target=loop.run_forever, daemon=True).start()
announce("puerto-web", web.server_address[1])
announce("puerto-smtp", smtp.sockets[0].getsockname()[1])
while os.getppid() == parent:
    time.sleep(1)
PY
/usr/bin/python3 "$demo/servidores.py" "$demo" "$mailbox" "203.0.113.45" &
servers=$!
trap 'kill "$servers" 2>/dev/null || true; wait "$servers" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  [ -f "$demo/puerto-smtp" ] && break
  kill -0 "$servers" 2>/dev/null || break
  sleep 0.1
done
if [ ! -f "$demo/puerto-smtp" ]; then
  echo "No se han podido iniciar los servidores de demostración." >&2
  exit 1
fi

export WINEPREFIX="$machine" WINE="$demo/wine"
export INSTALAR_SERVIDOR_WEB="127.0.0.1:$(cat "$demo/puerto-web")"
export INSTALAR_SERVIDOR_SMTP="127.0.0.1:$(cat "$demo/puerto-smtp")"
unset http_proxy HTTP_PROXY all_proxy ALL_PROXY

console=no
if [ "${INSTALAR_INTERFAZ:-}" = consola ] || [ -z "${DISPLAY:-}" ]; then console=yes; fi
status=0
cd "$delivery"
if [ "$console" = yes ] && [ ! -t 0 ]; then
  # Nobody at the keyboard: Continuar, Siguiente, and Cerrar once the install has finished.
  printf 'c\ns\nc\n' | ./instalar || status=$?
else
  ./instalar || status=$?
fi
cd "$root"

echo
echo "El instalador ha terminado con el estado $status."
echo "Máquina de demostración: $machine"
echo "Entrega: $delivery"
echo "Servidor web: 127.0.0.1:$(cat "$demo/puerto-web")   Servidor de correo: 127.0.0.1:$(cat "$demo/puerto-smtp")"
if [ -f "$demo/programas-iniciados.txt" ]; then
  echo "Programas iniciados a través de Wine:"
  sed 's/^/  /' "$demo/programas-iniciados.txt"
fi
echo
echo "Buzón local ($mailbox):"
/usr/bin/python3 - "$mailbox" <<'PY'
import email, email.policy, mailbox, os, sys
folder = sys.argv[1]
keys = sorted(mailbox.Maildir(folder, create=False).keys()) if os.path.isdir(folder) else []
if not keys:
    print("  (vacío: no se ha enviado ningún informe)")
box = mailbox.Maildir(folder, create=False) if keys else None
for key in keys:
    message = email.message_from_bytes(box.get_bytes(key), policy=email.policy.default)
    print("-" * 60)
    for name in ("From", "To", "Subject", "Date", "X-Mailer"):
        print("%s: %s" % (name, message.get(name, "")))
    print()
    print(message.get_content().replace("\r\n", "\n").rstrip("\n"))
    print("-" * 60)
PY
exit "$status"
