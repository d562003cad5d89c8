# The Windows build's libraries, all static, from the cross-built cache (INSTALAR_WIN_DEPS).
# Targets carry the names the Linux build gets from pkg-config and CMake, so the subsystems link
# the same names on both hosts.

# libzip: every function is declared dllimport unless ZIP_STATIC is defined. zlib is taken as
# the static archive by its full path (a libz.dll.a lies beside it in MinGW's own folder).
add_library(PkgConfig::LIBZIP INTERFACE IMPORTED GLOBAL)
set_target_properties(PkgConfig::LIBZIP PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${INSTALAR_WIN_DEPS}/include
  INTERFACE_COMPILE_DEFINITIONS ZIP_STATIC
  INTERFACE_LINK_LIBRARIES "${INSTALAR_WIN_DEPS}/lib/libzip.a;${INSTALAR_WIN_DEPS}/lib/libz.a;advapi32")

# mdbtools without GLib: mdbtools.h brings the library's own small stand-in.
add_library(PkgConfig::MDB INTERFACE IMPORTED GLOBAL)
set_target_properties(PkgConfig::MDB PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${INSTALAR_WIN_DEPS}/include
  INTERFACE_LINK_LIBRARIES "${INSTALAR_WIN_DEPS}/lib/libmdbsql.a;${INSTALAR_WIN_DEPS}/lib/libmdb.a")

# curl's own CMake package: CURL_STATICLIB and the Windows libraries Schannel needs.
find_package(CURL CONFIG REQUIRED)
find_package(GTest CONFIG REQUIRED)

# FLTK: the cross fltk-config of the cache, never the host's /usr/bin/fltk-config.
set(FLTK_CONFIG ${INSTALAR_WIN_DEPS}/bin/fltk-config CACHE FILEPATH "fltk-config of the Windows FLTK")
