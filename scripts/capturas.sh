#!/usr/bin/env bash
# Takes the screenshots under docs/ that the README shows: the installer's four steps, the folder
# browser and a message box, as a customer sees them, from a run of the demo (scripts/demo.sh) in
# a private X server with a window manager. Needs Xvfb, openbox, xdotool and ImageMagick.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/docs
work=$(mktemp -d)
mkdir -p "$out"

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
demo=""
cleanup() {
  [ -n "$demo" ] && kill "$demo" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"
openbox --sm-disable >/dev/null 2>&1 &
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break; sleep 0.1; done

# The demo in the window, at the real pace so that the progress screen can be seen.
INSTALAR_INTERFAZ=grafica INSTALAR_ESCALA_TIEMPO=1 DEMO_FOLDER="$work/demo" \
  bash scripts/demo.sh >"$work/demo.log" 2>&1 </dev/null &
demo=$!

window_titled() {  # waits for a shown window whose title matches; prints its id
  for _ in $(seq "${2:-600}"); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    kill -0 "$demo" 2>/dev/null || break
    sleep 0.5
  done
  echo "No aparece la ventana $1" >&2
  cat "$work/demo.log" >&2
  return 1
}
shot() {  # window, file: the window with its frame, as a small PNG
  sleep 0.7
  import -frame -window "$1" -strip -colors 128 "png8:$out/$2"
}
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; }

main=$(window_titled '^Instalaci')
shot "$main" paso1-bienvenida.png
click "$main" 502 300                         # Salir: the cancel question
box=$(window_titled '^Instalar$' 20)
shot "$box" mensaje-cancelar.png
xdotool windowactivate --sync "$box" key n
click "$main" 376 300                         # Continuar
shot "$main" paso2-carpeta.png
click "$main" 475 227                         # Examinar
browser=$(window_titled '^Buscar Carpeta$' 20)
xdotool windowactivate --sync "$browser"
click "$browser" 120 12                       # the drive list: c:
sleep 0.7
xdotool key Up Return
sleep 0.7
click "$browser" 60 45                        # Programas highlighted in the folder list
shot "$browser" buscar-carpeta.png
xdotool key Escape
sleep 0.5
click "$main" 376 300                         # Siguiente: the install runs
sleep 2.5
import -frame -window "$main" -strip -colors 128 "png8:$out/paso3-progreso.png"
for _ in $(seq 120); do                       # the report arrives on the finish step
  [ -e "$work/demo/buzon/mail-0" ] && break
  sleep 0.5
done
sleep 1.5
shot "$main" paso4-final.png
xdotool windowactivate --sync "$main" key Return
wait "$demo" || true
ls -l "$out"
