#!/usr/bin/env bash
# The Windows leg of the tests: cross-builds the Windows programs, checks what a customer gets
# (instalar.exe a 32-bit program of the graphical subsystem, paquete.exe a console program, both
# needing no DLL beyond Windows' own), then runs the test suite as Windows programs under Wine.
#
# The suite runs as the 32-bit build when this host can start Wine's 32-bit loader. Some kernels
# cannot start 32-bit programs at all; there the same sources are also built as 64-bit Windows
# programs and the suite runs on Wine's 64-bit loader, and this script says so. A host that starts
# them takes that path too when INSTALAR_PRUEBA_64=1 asks for it. Last, where the
# host starts 32-bit programs, or when INSTALAR_PRUEBA_32=1 asks for it, the delivered 32-bit
# programs run end to end (scripts/windows-32.sh; through a processor emulator where the kernel
# cannot start them, which takes most of an hour on a fresh machine).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
source scripts/wine-session.sh
trap wine_session_stop EXIT

minutes() { printf '%d min %02d s' $(( $1 / 60 )) $(( $1 % 60 )); }

# Wine is installed with the delivered program's libraries; only then can the host be asked
# whether it starts Wine's 32-bit loader.
bash scripts/windows-deps.sh i686
# INSTALAR_PRUEBA_64=1: a host that starts 32-bit programs takes the other path, that of a host
# that cannot. The leg runs again in a mount namespace of its own where Wine's 32-bit loader is
# a program that refuses to start, so the prefix is prepared and the suite runs exactly as on
# such a host; nothing outside the run sees it.
if [ "${INSTALAR_PRUEBA_64:-}" = 1 ] && [ -z "${instalar_sin_32:-}" ] && wine_host_runs_32bit; then
  echo "INSTALAR_PRUEBA_64=1: el cargador de 32 bits de Wine queda inutilizado para esta ejecución." >&2
  exec env instalar_sin_32=1 unshare --mount --propagation private bash -c '
    refusal=$(mktemp /tmp/instalar-sin-32.XXXXXX)
    printf "#!/bin/sh\necho \"este sistema no puede arrancar programas de 32 bits\" >&2\nexit 126\n" >"$refusal"
    chmod 755 "$refusal"
    mount --bind "$refusal" /usr/lib/wine/wine
    status=0
    bash scripts/windows-test.sh || status=$?
    rm -f "$refusal"
    exit "$status"'
fi
if wine_host_runs_32bit; then
  test_arch=i686
else
  test_arch=x86_64
  echo "AVISO: este sistema no puede arrancar programas de 32 bits (el núcleo no admite IA-32)." >&2
  echo "AVISO: las pruebas se ejecutan como programas de Windows de 64 bits; instalar.exe y" >&2
  echo "AVISO: paquete.exe de 32 bits se compilan y se comprueban sin ejecutarlos (con" >&2
  echo "AVISO: INSTALAR_PRUEBA_32=1 se ejecutan al final a través de un emulador)." >&2
  bash scripts/windows-deps.sh x86_64
fi

# The delivered programs, 32-bit.
t0=$SECONDS
# The test builds carry no delivery's digests (the delivery command binds its own build to them).
no_digests=(-DINSTALAR_SHA256_ARCHIVO= -DINSTALAR_SHA256_SETUP=)
cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-w64-mingw32.cmake \
  -DCMAKE_BUILD_TYPE=Release "${no_digests[@]}" >/dev/null
if [ "$test_arch" = i686 ]; then
  cmake --build build-win -j"$jobs"
else
  cmake --build build-win -j"$jobs" --target instalar paquete
fi
bash scripts/check-windows-exe.sh build-win/app/instalar.exe i686 gui
bash scripts/check-windows-exe.sh build-win/tools/paquete/paquete.exe i686 console

test_build=build-win
if [ "$test_arch" = x86_64 ]; then
  test_build=build-win64
  cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-x86_64-w64-mingw32.cmake \
    -DCMAKE_BUILD_TYPE=Release "${no_digests[@]}" >/dev/null
  cmake --build build-win64 -j"$jobs"
  bash scripts/check-windows-exe.sh build-win64/app/instalar.exe x86_64 gui
fi
echo "Compilación de Windows: $(minutes $(( SECONDS - t0 )))"

t0=$SECONDS
wine_session_start "$test_arch"
# Every program of the suite starts through the launcher, with a Windows logon's environment.
wine_check_probe "$test_build/tests/windows/windows_probe.exe" 37 "$test_build/tests/windows/entorno_windows.exe"
ctest --test-dir "$test_build" --output-on-failure --no-tests=error -j"$jobs"
wine_session_stop

if [ -f scripts/windows-e2e.sh ]; then
  bash scripts/windows-e2e.sh "$test_build" "$test_arch"
fi
bash scripts/windows-dlls.sh "$test_build" "$test_arch"
echo "Pruebas de Windows bajo Wine: $(minutes $(( SECONDS - t0 )))"

# The delivery command, signing with a throwaway certificate; it builds its delivery in a
# build folder of its own (build-entrega).
bash scripts/deliver-test.sh

# The delivered 32-bit programs themselves, in a 32-bit and a 64-bit Windows.
if [ "$test_arch" = i686 ] || [ "${INSTALAR_PRUEBA_32:-}" = 1 ]; then
  bash scripts/windows-32.sh
else
  echo "AVISO: los programas entregados de 32 bits no se ejecutan (emulados tardan casi una hora);" >&2
  echo "AVISO: INSTALAR_PRUEBA_32=1 bash scripts/windows-test.sh los ejecuta." >&2
fi
