# Run at build time (cmake -P): a delivery of PACKAGE in OUT (its archive, built by the package
# tool PAQUETE from one stand-in file per entry, and the scenario's Setup.lst) and the generated
# unit UNIT of a program bound to the digests the tool takes of both.
include(${CMAKE_CURRENT_LIST_DIR}/../../app/package_unit.cmake)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN}: ${status}\n${out}${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT}/ficheros)
run(${PAQUETE} lista ${PACKAGE})
string(REGEX REPLACE "\n$" "" entries "${out}")
string(REPLACE "\n" ";" entries "${entries}")
foreach(entry IN LISTS entries)
  # What the tests' archives hold for an entry.
  file(WRITE ${OUT}/ficheros/${entry} "contenido de ${entry}\r\n")
endforeach()
run(${PAQUETE} archivo ${PACKAGE})
string(STRIP "${out}" archive)
run(${PAQUETE} crea ${PACKAGE} ${OUT}/ficheros ${OUT}/${archive} --sobrescribir)
file(REMOVE_RECURSE ${OUT}/ficheros)
# With Windows line ends, as the maker writes it.
run(bash -c "source \"$1\" && printf '%s\\r\\n' \"\${scenario_setup_lst[@]}\" >\"$2\"" escenario ${SCENARIO}
    ${OUT}/Setup.lst)
run(${PAQUETE} huellas ${PACKAGE} ${OUT}/${archive} ${OUT}/Setup.lst)
string(REGEX MATCH "INSTALAR_SHA256_ARCHIVO=([0-9a-fA-F]+)" _ "${out}")
set(archive_sha256 ${CMAKE_MATCH_1})
string(REGEX MATCH "INSTALAR_SHA256_SETUP=([0-9a-fA-F]+)" _ "${out}")
set(setup_sha256 ${CMAKE_MATCH_1})
if(NOT archive_sha256 OR NOT setup_sha256)
  message(FATAL_ERROR "no digests from the package tool: ${out}")
endif()
instalar_package_unit(${UNIT} "${PACKAGE}" ${archive_sha256} ${setup_sha256})
