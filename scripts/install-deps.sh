#!/usr/bin/env bash
# Installs what the installer needs to build, test and run its demo on Debian 12 (as root).
set -euo pipefail
source "$(dirname "$0")/debian-packages.sh"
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
install_missing_packages "${packages[@]}"
