# The generated unit `unit` of a program for `package`, bound to a delivery's digests (empty: none).
function(instalar_package_unit unit package archive_sha256 setup_sha256)
  string(TOLOWER "${archive_sha256}" instalar_sha256_archivo)
  string(TOLOWER "${setup_sha256}" instalar_sha256_setup)
  string(REPLACE "\\" "\\\\" instalar_paquete_c "${package}")
  string(REPLACE "\"" "\\\"" instalar_paquete_c "${instalar_paquete_c}")
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/package_name.cpp.in ${unit} @ONLY)
endfunction()
