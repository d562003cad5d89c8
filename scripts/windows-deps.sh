#!/usr/bin/env bash
# Installs what the Windows build needs on Debian 12 (as root) and cross-builds its libraries
# (zlib, libzip, curl, FLTK 1.3, mdbtools, GoogleTest) as static Windows libraries from Debian's
# own source packages.
#
#   windows-deps.sh [ARCH...]     ARCH: i686 (default, the delivered program) or x86_64
#   windows-deps.sh --prefix ARCH prints the folder where ARCH's libraries are installed
#
# The libraries land in a cache outside the clone, at a fixed path keyed by the part of this
# script that fetches and builds them: a machine that kept the cache rebuilds nothing, and a
# change to how they are built builds into a new folder (a change to the list of Debian packages
# does not). The installed trees hold absolute paths (CMake packages, fltk-config), so they are
# used where they were built, never moved.
set -euo pipefail
source "$(dirname "$0")/debian-packages.sh"

cache_root=${INSTALAR_WIN_CACHE:-/var/cache/instalar-windows}
key=$(sed -n '/^# --- Sources/,$p' "${BASH_SOURCE[0]}" | sha256sum | cut -c1-16)
cache=$cache_root/$key

if [ "${1:-}" = --prefix ]; then
  echo "$cache/${2:-i686}"
  exit 0
fi
arches=("$@")
[ ${#arches[@]} -gt 0 ] || arches=(i686)
for arch in "${arches[@]}"; do
  case $arch in i686|x86_64) ;; *) echo "Arquitectura desconocida: $arch" >&2; exit 1 ;; esac
done

all_built=true
for arch in "${arches[@]}"; do [ -f "$cache/$arch/.completo" ] || all_built=false; done

# --- Debian packages -------------------------------------------------------------------------
packages=(
  cmake make pkg-config dpkg-dev
  gcc-mingw-w64-i686-posix g++-mingw-w64-i686-posix
  gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix
  mingw-w64-tools libz-mingw-w64-dev
  autoconf automake libtool gettext bison flex
  googletest
  wine wine64 wine32:i386
  xvfb xauth x11-apps imagemagick osslsigncode openssl
  xdotool tesseract-ocr tesseract-ocr-spa zip
  python3 python3-aiosmtpd
)
install_missing_packages "${packages[@]}"

# Wine's 32-bit loader is a 32-bit Linux program. Where the kernel cannot start those, the
# delivered 32-bit programs run through a processor emulator (scripts/windows-32.sh registers
# it only while they run; the package itself registers nothing for i386 on this kind of host).
/usr/lib/wine/wine --version >/dev/null 2>&1 || install_missing_packages qemu-user-static

$all_built && exit 0

# --- Sources, from the Debian registry only ---------------------------------------------------
mkdir -p "$cache_root"
exec 9>"$cache_root/.lock"
flock -w 3600 9   # another clone may be building the same cache
mkdir -p "$cache"
src=$cache/src
apt_dir=$cache/apt
log_dir=$cache/logs
mkdir -p "$src" "$log_dir"

# A private apt configuration per suite: deb-src lines of our own, the system's lists untouched.
private_apt() { # suite-name -> prints apt options
  local name=$1
  echo "-o Dir::Etc::SourceList=$apt_dir/$name/empty.list -o Dir::Etc::SourceParts=$apt_dir/$name/parts" \
       "-o Dir::State::Lists=$apt_dir/$name/lists -o Dir::Cache=$apt_dir/$name/cache" \
       "-o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache="
}
setup_suite() { # name, then "uri suite..." groups separated by '|'
  local name=$1; shift
  mkdir -p "$apt_dir/$name/parts" "$apt_dir/$name/lists/partial" "$apt_dir/$name/cache"
  : >"$apt_dir/$name/empty.list"
  : >"$apt_dir/$name/parts/src.sources"
  local entry
  for entry in "$@"; do
    local uri=${entry%% *} suites=${entry#* }
    cat >>"$apt_dir/$name/parts/src.sources" <<EOF
Types: deb-src
URIs: $uri
Suites: $suites
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

EOF
  done
  # shellcheck disable=SC2046
  apt-get $(private_apt "$name") update >"$log_dir/apt-$name.log" 2>&1 ||
    { cat "$log_dir/apt-$name.log" >&2; exit 1; }
}

fetch_sources() {
  [ -f "$src/.completo" ] && return 0
  rm -rf "$src"; mkdir -p "$src"
  local mirror=http://deb.debian.org
  setup_suite bookworm "$mirror/debian bookworm bookworm-updates" "$mirror/debian-security bookworm-security"
  # shellcheck disable=SC2046
  (cd "$src" && apt-get $(private_apt bookworm) source libzip curl) >"$log_dir/source.log" 2>&1 ||
    { cat "$log_dir/source.log" >&2; exit 1; }
  # This mirror lacks the bookworm sources of FLTK 1.3 and mdbtools; trixie's upstream tarballs
  # are served. The checksum comes from trixie's signed Sources index.
  setup_suite trixie "$mirror/debian trixie"
  local pkg line url file hash
  for pkg in fltk1.3 mdbtools; do
    # shellcheck disable=SC2046
    line=$(apt-get $(private_apt trixie) source --print-uris "$pkg" | grep -E "'[^']*\.orig\.tar\.[a-z0-9]+'" | head -n1)
    [ -n "$line" ] || { echo "Sin fuente de $pkg en trixie" >&2; exit 1; }
    read -r url file _ hash <<<"$line"
    url=${url//\'/}
    case $hash in SHA256:*) ;; *) echo "Sin SHA256 para $file" >&2; exit 1 ;; esac
    /usr/lib/apt/apt-helper download-file "$url" "$src/$file" "$hash" >>"$log_dir/source.log" 2>&1 ||
      { cat "$log_dir/source.log" >&2; exit 1; }
    tar -C "$src" -xf "$src/$file"
  done
  touch "$src/.completo"
}

# --- Builds ----------------------------------------------------------------------------------
jobs=$(nproc)

run_logged() { # log-name, command...
  local log=$log_dir/$1; shift
  if ! "$@" >>"$log" 2>&1; then
    echo "Fallo en $(basename "$log" .log); últimas líneas de $log:" >&2
    tail -n 40 "$log" >&2
    exit 1
  fi
}

build_arch() {
  local arch=$1
  local host=$arch-w64-mingw32
  local prefix=$cache/$arch
  local work=$cache/build-$arch
  local cc=$host-gcc-posix cxx=$host-g++-posix
  rm -rf "$prefix" "$work"
  mkdir -p "$prefix/include" "$prefix/lib" "$work"
  local t0=$SECONDS

  local cmake_cross=(
    -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR="$arch"
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_RC_COMPILER="$host-windres"
    -DCMAKE_FIND_ROOT_PATH="$prefix;/usr/$host"
    -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER
    -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY
    -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY
    -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF
  )

  # zlib: Debian's own MinGW build; only the static archive is taken (libz.dll.a stays behind,
  # so nothing can link against zlib1.dll by accident).
  cp /usr/$host/include/zlib.h /usr/$host/include/zconf.h "$prefix/include/"
  cp /usr/$host/lib/libz.a "$prefix/lib/"

  local libzip_src curl_src
  libzip_src=$(find "$src" -maxdepth 1 -type d -name 'libzip-*' | head -n1)
  curl_src=$(find "$src" -maxdepth 1 -type d -name 'curl-*' | head -n1)

  run_logged libzip-$arch.log cmake -S "$libzip_src" -B "$work/libzip" "${cmake_cross[@]}" \
    -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
    -DENABLE_OPENSSL=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_COMMONCRYPTO=OFF \
    -DENABLE_WINDOWS_CRYPTO=OFF \
    -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF \
    -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include"
  run_logged libzip-$arch.log cmake --build "$work/libzip" -j"$jobs"
  run_logged libzip-$arch.log cmake --install "$work/libzip"

  # curl: Schannel for TLS; every protocol but HTTP(S) and SMTP(S) off.
  local off=()
  local proto
  for proto in DICT FILE FTP GOPHER IMAP LDAP LDAPS MQTT POP3 RTSP SMB TELNET TFTP; do
    off+=("-DCURL_DISABLE_$proto=ON")
  done
  run_logged curl-$arch.log cmake -S "$curl_src" -B "$work/curl" "${cmake_cross[@]}" \
    -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF \
    -DCURL_USE_GSSAPI=OFF -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF -DUSE_WIN32_IDN=OFF \
    -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DENABLE_UNIX_SOCKETS=OFF \
    -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none \
    -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF "${off[@]}"
  run_logged curl-$arch.log cmake --build "$work/curl" -j"$jobs"
  run_logged curl-$arch.log cmake --install "$work/curl"

  # FLTK 1.3: the library alone matters; its bundled image libraries come along with the
  # install rules. No fluid when cross-compiling.
  run_logged fltk-$arch.log cmake -S "$src/fltk-1.3.11" -B "$work/fltk" "${cmake_cross[@]}" \
    -DOPTION_BUILD_SHARED_LIBS=OFF -DOPTION_USE_GL=OFF -DOPTION_USE_THREADS=ON \
    -DOPTION_USE_SYSTEM_ZLIB=OFF -DOPTION_USE_SYSTEM_LIBPNG=OFF -DOPTION_USE_SYSTEM_LIBJPEG=OFF \
    -DOPTION_BUILD_HTML_DOCUMENTATION=OFF -DOPTION_BUILD_PDF_DOCUMENTATION=OFF \
    -DFLTK_BUILD_TEST=OFF -DFLTK_BUILD_EXAMPLES=OFF
  run_logged fltk-$arch.log cmake --build "$work/fltk" -j"$jobs"
  run_logged fltk-$arch.log cmake --install "$work/fltk"

  # mdbtools: libmdb and libmdbsql only, with its own small GLib stand-in and no iconv.
  # MinGW-w64 has _locale_t (no locale_t), and its process.h clashes with a _spawnv define.
  local mdb_src=$work/mdbtools-src
  cp -a "$src/mdbtools-1.0.1" "$mdb_src"
  sed -i -e 's/CFLAGS="\$CFLAGS -D_spawnv=spawnv"/LOCALE_T=_locale_t/' "$mdb_src/configure.ac"
  grep -q 'LOCALE_T=_locale_t' "$mdb_src/configure.ac" ||
    { echo "configure.ac de mdbtools no tiene la forma esperada" >&2; exit 1; }
  (cd "$mdb_src" && run_logged mdbtools-$arch.log autoreconf -fi)
  mkdir -p "$work/mdbtools"
  (cd "$work/mdbtools" && run_logged mdbtools-$arch.log "$mdb_src/configure" --host="$host" \
    --prefix="$prefix" --disable-shared --enable-static --disable-glib --disable-iconv \
    --disable-man --with-bash-completion-dir=no CC="$cc" CXX="$cxx" \
    CFLAGS="-O2 -I$work/mdbtools/include")
  run_logged mdbtools-$arch.log make -C "$work/mdbtools/src/libmdb" -j"$jobs"
  run_logged mdbtools-$arch.log make -C "$work/mdbtools/src/sql" -j"$jobs"
  run_logged mdbtools-$arch.log make -C "$work/mdbtools/src/libmdb" install
  run_logged mdbtools-$arch.log make -C "$work/mdbtools/src/sql" install
  run_logged mdbtools-$arch.log make -C "$work/mdbtools/include" install
  run_logged mdbtools-$arch.log make -C "$work/mdbtools" install-pkgconfigDATA

  # GoogleTest, from the sources Debian ships with its googletest package.
  run_logged googletest-$arch.log cmake -S /usr/src/googletest -B "$work/googletest" "${cmake_cross[@]}" \
    -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
  run_logged googletest-$arch.log cmake --build "$work/googletest" -j"$jobs"
  run_logged googletest-$arch.log cmake --install "$work/googletest"

  rm -rf "$work"
  touch "$prefix/.completo"
  echo "Bibliotecas de Windows ($arch) en $prefix: $(( (SECONDS - t0) / 60 )) min $(( (SECONDS - t0) % 60 )) s"
}

for arch in "${arches[@]}"; do
  [ -f "$cache/$arch/.completo" ] && continue
  fetch_sources
  build_arch "$arch"
done
