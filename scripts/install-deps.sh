#!/usr/bin/env bash
# Installs what the installer needs to build, test and run its demo on Debian 12 (as root).
set -euo pipefail
packages=(
  cmake g++ make pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  libzip-dev zip unzip
  libcurl4-openssl-dev libssl-dev
  mdbtools mdbtools-dev libglib2.0-dev
  libfltk1.3-dev libx11-dev
  xvfb xdotool x11-apps x11-utils openbox imagemagick xauth
  tesseract-ocr tesseract-ocr-spa
  python3 python3-aiosmtpd
  attr procps
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "Faltan paquetes (ejecute como root): ${missing[*]}" >&2
    exit 1
  fi
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi
