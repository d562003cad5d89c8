# Resources of a Windows program: its application manifest, its version information in Spanish
# and, where it has one, its icon, compiled with the toolchain's windres from files of the project.
#
#   instalar_windows_resources(TARGET MANIFEST file DESCRIPTION text [ICON file] [PACKAGE name])
#
# PACKAGE adds the build's package name, exactly as the build holds it, as the value "Paquete".
function(instalar_windows_resources target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "MANIFEST;DESCRIPTION;ICON;PACKAGE" "")
  # Text goes into the script as a quoted string: backslash and double quote escaped.
  function(rc_quote out text)
    string(REPLACE "\\" "\\\\" text "${text}")
    string(REPLACE "\"" "\"\"" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
  endfunction()
  set(rc_name ${target})
  rc_quote(rc_manifest "${arg_MANIFEST}")
  rc_quote(rc_description "${arg_DESCRIPTION}")
  set(rc_icon "")
  if(arg_ICON)
    rc_quote(icon "${arg_ICON}")
    set(rc_icon "\n// The program's icon in Explorer and the elevation prompt: the window's own picture.\n1 ICON \"${icon}\"\n")
  endif()
  set(rc_package "")
  if(DEFINED arg_PACKAGE)
    rc_quote(package "${arg_PACKAGE}")
    set(rc_package "      VALUE \"Paquete\", \"${package}\"\n")
  endif()
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/program.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  set_property(SOURCE ${rc} APPEND PROPERTY OBJECT_DEPENDS ${arg_MANIFEST} ${arg_ICON})
  # The script is UTF-8.
  set_property(SOURCE ${rc} APPEND PROPERTY COMPILE_OPTIONS --codepage=65001)
endfunction()
