# The render step of check_install.cmake, on the prefix its files step installed.
if(NOT EXISTS "${PREFIX}/bin/kelvoran")
  message(FATAL_ERROR "nothing installed in ${PREFIX}: the files step runs first")
endif()

# The installed program renders the installed sample board without a display, finding the map
# under share/, and writes the same picture as the program in the build folder.
set(work "${PREFIX}.work")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}/home")
set(board "${PREFIX}/share/kelvoran/samples/harbour.zol")
set(isolated
    "${CMAKE_COMMAND}" -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM
    "HOME=${work}/home" "XDG_DATA_HOME=${work}/home/data" "XDG_CONFIG_HOME=${work}/home/config"
    "XDG_CACHE_HOME=${work}/home/cache")
foreach(program installed built)
  if(program STREQUAL "installed")
    set(executable "${PREFIX}/bin/kelvoran")
  else()
    set(executable "${BUILD_DIR}/kelvoran")
  endif()
  execute_process(COMMAND ${isolated} "${executable}" --export "${work}/${program}.jpg" "${board}"
                  TIMEOUT 120 RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0 OR NOT EXISTS "${work}/${program}.jpg")
    message(FATAL_ERROR "the ${program} program did not render the sample board (${status}):\n"
                        "${output}")
  endif()
endforeach()
file(READ "${work}/installed.jpg" jpeg LIMIT 3 HEX)
if(NOT jpeg STREQUAL "ffd8ff")
  message(FATAL_ERROR "the installed program's picture is not a JPEG file")
endif()
file(SHA256 "${work}/installed.jpg" installed_picture)
file(SHA256 "${work}/built.jpg" built_picture)
if(NOT installed_picture STREQUAL built_picture)
  message(FATAL_ERROR "the installed program's picture differs from the build folder's")
endif()
file(REMOVE_RECURSE "${work}")
message(STATUS "the program installed in ${PREFIX} renders the sample board")
