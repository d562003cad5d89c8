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
fail() { echo "No se han podido iniciar los servidores de demostración ($*)." >&2; exit 1; }
source scripts/lib/escenario.sh
rm -rf "$demo"
mkdir -p "$machine/dosdevices" "$machine/drive_c/windows/system32" "$machine/drive_c/$scenario_data_folder" "$delivery"
ln -s ../drive_c "$machine/dosdevices/c:"
ln -s / "$machine/dosdevices/z:"

# The product's own settings, as Wine keeps them in the user's hive.
{ printf '%s\n' 'WINE REGISTRY Version 2' ';; All keys relative to \\User\\S-1-5-21-0-0-0-1000' '' '#arch=win32'
  scenario_user_reg 1700000000; } >"$machine/user.reg"

# Stand-in files for every entry the package's script can extract, packed by the maker's tool
# under the archive name of the package's catalogue row.
"$build/tools/paquete/paquete" lista "$package" | scenario_maker_files "$demo/ficheros"
archive=$("$build/tools/paquete/paquete" archivo "$package")
"$build/tools/paquete/paquete" crea "$package" "$demo/ficheros" "$delivery/$archive" >/dev/null
scenario_write_setup_lst "$delivery/Setup.lst"
cp "$build/app/instalar" "$delivery/instalar"

# Programs and batch files the script starts are only recorded on this machine.
cat > "$demo/wine" <<'SH'
#!/bin/sh
echo "$*" >> "$(dirname "$0")/programas-iniciados.txt"
SH
chmod +x "$demo/wine"

# The maker's web server (its address page answers with this machine's public address) and its
# mail server (every message goes into the local mailbox folder), on loopback ports of their own.
# They end with this script, however it ends.
trap stop_servers EXIT
server_held=yes
printf '%s' "$scenario_public_address" >"$demo/ip.txt"
start_server "$demo/web" http 200 "$demo/ip.txt"
start_server "$mailbox" smtp
web="127.0.0.1:$(cat "$demo/web/port")" smtp="127.0.0.1:$(cat "$mailbox/port")"

export WINEPREFIX="$machine" WINE="$demo/wine"
export INSTALAR_SERVIDOR_WEB=$web INSTALAR_SERVIDOR_SMTP=$smtp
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
echo "Servidor web: $web   Servidor de correo: $smtp"
if [ -f "$demo/programas-iniciados.txt" ]; then
  echo "Programas iniciados a través de Wine:"
  sed 's/^/  /' "$demo/programas-iniciados.txt"
fi
echo
echo "Buzón local ($mailbox):"
/usr/bin/python3 - "$mailbox" <<'PY'
import email, email.policy, glob, os, sys
folder = sys.argv[1]
# One folder a message, as the mail server keeps them: mail-0, mail-1...
mails = sorted(glob.glob(os.path.join(folder, "mail-*")), key=lambda m: int(m.rsplit("-", 1)[1]))
if not mails:
    print("  (vacío: no se ha enviado ningún informe)")
for mail in mails:
    with open(os.path.join(mail, "raw"), "rb") as f:
        message = email.message_from_bytes(f.read(), policy=email.policy.default)
    print("-" * 60)
    for name in ("From", "To", "Subject", "Date", "X-Mailer"):
        print("%s: %s" % (name, message.get(name, "")))
    print()
    print(message.get_content().replace("\r\n", "\n").rstrip("\n"))
    print("-" * 60)
PY
exit "$status"
