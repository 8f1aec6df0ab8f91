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

# The installed window, started with the sample board until it has painted it, loads none of the
# live room's libraries; hosting the board live loads them from the installed module, starts the
# room server and prints the invitation.
find_program(ROOM_SERVER y-websocket-server)
set(starts window)
if(ROOM_SERVER)
  list(APPEND starts host)
else()
  message(STATUS "y-websocket-server is not installed: hosting from the installed program was not "
                 "checked")
endif()
set(live_libraries libQt6Qml libQt6WebSockets libQt6Network libkelvoran-live)
foreach(start IN LISTS starts)
  if(start STREQUAL "host")
    set(arguments --host "${board}")
  else()
    set(arguments "${board}")
  endif()
  execute_process(COMMAND ${isolated} QT_QPA_PLATFORM=offscreen KELVORAN_EXIT_AFTER_BOARD_PAINT=1
                          LD_DEBUG=files "${PREFIX}/bin/kelvoran" ${arguments}
                  TIMEOUT 120 RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE loaded)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the installed program did not start with ${arguments} (${status}):\n"
                        "${output}${loaded}")
  endif()
  foreach(library IN LISTS live_libraries)
    string(FIND "${loaded}" "file=${library}" found)
    if(start STREQUAL "window" AND NOT found EQUAL -1)
      message(FATAL_ERROR "a start that does not go live loaded ${library}")
    endif()
  endforeach()
endforeach()
if(ROOM_SERVER)
  if(NOT output MATCHES "^kelvoran:ws://[^/]+:[0-9]+/[0-9a-f]+\n$")
    message(FATAL_ERROR "the installed program hosting the board printed: ${output}")
  endif()
  if(NOT loaded MATCHES "file=${PREFIX}/lib[^ ]*/kelvoran/libkelvoran-live\\.so" OR
     NOT loaded MATCHES "file=libQt6Qml\\.so")
    message(FATAL_ERROR "hosting did not load the installed module and Qt Qml:\n${loaded}")
  endif()
endif()

file(REMOVE_RECURSE "${work}")
message(STATUS "the program installed in ${PREFIX} renders the sample board and hosts it live")
