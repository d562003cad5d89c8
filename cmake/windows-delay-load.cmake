# Windows looks for a DLL that is not one of its known DLLs first in the program's own folder: a
# DLL of that name left beside the program (a Downloads folder, a share) would run inside it,
# with administrator rights for the installer. So the programs import at load time only known
# DLLs, and every other system DLL they need (the names below, whatever part of the program or
# of its libraries calls them) is delay-loaded: its import library is replaced by a delay-load
# library of the same name, made here from the toolchain's own, and the program's hook
# (src/platform/win32/dll_search.cpp) loads it by its full path in the system folder.
# scripts/check-windows-exe.sh refuses a program that imports anything else at load time.
set(instalar_delay_loaded bcrypt crypt32 comctl32 uxtheme version winmm userenv secur32 iphlpapi
    normaliz wldap32 dwmapi)
set(instalar_delay_dir ${CMAKE_BINARY_DIR}/delay-load)
file(MAKE_DIRECTORY ${instalar_delay_dir})
if(INSTALAR_WIN_ARCH STREQUAL "i686")
  set(instalar_import_prefix "__imp__")  # stdcall names keep their @N; the DLL exports them bare
else()
  set(instalar_import_prefix "__imp_")
endif()
set(instalar_kept_stubs "")
foreach(dll IN LISTS instalar_delay_loaded)
  set(import_library /usr/${instalar_win_host}/lib/lib${dll}.a)
  if(NOT EXISTS ${import_library})
    continue()
  endif()
  set(delay_library ${instalar_delay_dir}/lib${dll}.a)
  if(EXISTS ${delay_library} AND NOT ${import_library} IS_NEWER_THAN ${delay_library})
    file(STRINGS ${instalar_delay_dir}/${dll}.def exports REGEX "^[^ ]+$")
    list(REMOVE_ITEM exports "EXPORTS")
    list(TRANSFORM exports PREPEND "-u _")
    list(APPEND instalar_kept_stubs ${exports})
    continue()
  endif()
  execute_process(COMMAND ${instalar_win_host}-nm -g --defined-only ${import_library}
                  OUTPUT_VARIABLE symbols ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "[ \t]I[ \t]${instalar_import_prefix}[^\r\n]+" imports "${symbols}")
  set(exports "")
  foreach(import IN LISTS imports)
    string(REGEX REPLACE "^[ \t]I[ \t]${instalar_import_prefix}" "" name "${import}")
    list(APPEND exports "${name}")
  endforeach()
  list(REMOVE_DUPLICATES exports)
  set(kept ${exports})
  list(TRANSFORM kept PREPEND "-u _")
  list(APPEND instalar_kept_stubs ${kept})
  list(JOIN exports "\n" exports)
  file(WRITE ${instalar_delay_dir}/${dll}.def "LIBRARY ${dll}.dll\nEXPORTS\n${exports}\n")
  execute_process(COMMAND ${instalar_win_host}-dlltool --kill-at --input-def ${instalar_delay_dir}/${dll}.def
                          --output-delaylib ${delay_library} --dllname ${dll}.dll
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
# A delay-loaded function's slot starts out holding its stub, which loads the DLL at the first
# call. A 32-bit GNU ld drops the stub of a function that the program reaches only through its
# slot (a call declared dllimport, as curl's and the system headers' are) and leaves the slot
# zero: the first call jumps to address 0. Every stub is kept by naming it as needed.
if(INSTALAR_WIN_ARCH STREQUAL "i686")
  list(JOIN instalar_kept_stubs "\n" instalar_kept_stubs)
  file(WRITE ${instalar_delay_dir}/stubs.rsp "${instalar_kept_stubs}\n")
  add_link_options(-Wl,@${instalar_delay_dir}/stubs.rsp)
endif()
# Found before the toolchain's own libraries by every link of the build (-lbcrypt and the like,
# also where a library's own link interface names them).
link_directories(BEFORE ${instalar_delay_dir})

# The search restriction and the loader's hook, in every program as an object of its own.
add_library(instalar_dll_search OBJECT ${CMAKE_SOURCE_DIR}/src/platform/win32/dll_search.cpp)
