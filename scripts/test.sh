#!/usr/bin/env bash
# Builds the installer and runs the whole test suite three times: as built for users, under
# AddressSanitizer and UndefinedBehaviorSanitizer (failing on any report), and as Windows
# programs under Wine (scripts/windows-test.sh, with the Windows end-to-end run).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)
leg() { echo "== $1: $(( (SECONDS - leg_start) / 60 )) min $(( (SECONDS - leg_start) % 60 )) s"; leg_start=$SECONDS; }
leg_start=$SECONDS

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"
leg Linux

(
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:halt_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  cmake -S . -B build-san -DCMAKE_BUILD_TYPE=Debug -DINSTALAR_SANITIZE=ON
  cmake --build build-san -j"$jobs"
  ctest --test-dir build-san --output-on-failure -j"$jobs"
)
leg "Linux con sanitizers"

bash scripts/windows-test.sh
leg Windows
