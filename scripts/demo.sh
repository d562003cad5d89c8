#!/usr/bin/env bash
# Builds the installer and runs it on a demo machine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
echo "El instalador se ha compilado en build/."
