# Cross build of the Windows programs with Debian's MinGW-w64, included by the two toolchain
# files beside this one (they set INSTALAR_WIN_ARCH). The libraries come from
# scripts/windows-deps.sh, which installs them into a cache folder keyed by its own content.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${INSTALAR_WIN_ARCH})
set(instalar_win_host ${INSTALAR_WIN_ARCH}-w64-mingw32)

# The posix thread model: Debian's default (win32) MinGW compilers have no std::thread or
# std::mutex with GCC 12.
set(CMAKE_C_COMPILER ${instalar_win_host}-gcc-posix)
set(CMAKE_CXX_COMPILER ${instalar_win_host}-g++-posix)
set(CMAKE_RC_COMPILER ${instalar_win_host}-windres)

# Test programs and test discovery run under Wine. A 32-bit program needs Wine's 32-bit loader;
# a 64-bit one runs on the 64-bit loader itself.
if(INSTALAR_WIN_ARCH STREQUAL "i686")
  set(CMAKE_CROSSCOMPILING_EMULATOR wine)
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
endif()

if(NOT INSTALAR_WIN_DEPS)
  execute_process(
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/../scripts/windows-deps.sh --prefix ${INSTALAR_WIN_ARCH}
    OUTPUT_VARIABLE deps OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(INSTALAR_WIN_DEPS ${deps} CACHE PATH "Cross-built Windows libraries (scripts/windows-deps.sh)")
endif()
if(NOT EXISTS ${INSTALAR_WIN_DEPS}/.completo)
  message(FATAL_ERROR "No Windows libraries in ${INSTALAR_WIN_DEPS}: run scripts/windows-deps.sh ${INSTALAR_WIN_ARCH}")
endif()

set(CMAKE_FIND_ROOT_PATH ${INSTALAR_WIN_DEPS} /usr/${instalar_win_host})
set(CMAKE_PREFIX_PATH ${INSTALAR_WIN_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
