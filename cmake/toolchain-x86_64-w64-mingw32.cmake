# The same sources as a 64-bit Windows program: runs its tests on Wine's 64-bit loader alone,
# on hosts that cannot start 32-bit programs.
set(INSTALAR_WIN_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/windows-toolchain.cmake)
