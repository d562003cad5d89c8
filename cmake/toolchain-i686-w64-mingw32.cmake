# The delivered Windows program: 32-bit, for 32- and 64-bit Windows.
set(INSTALAR_WIN_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/windows-toolchain.cmake)
