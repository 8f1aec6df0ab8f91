# scripts/run.sh on a machine without a display: a board named on its command line (relative to
# where it is started, with a blank in its name) is rendered, not the sample board, and a board
# that does not exist is an error that names it. The script runs in a copy of the clone whose
# setup step does nothing and whose build folder is the tests' own, already built.
#   cmake -DSOURCE_DIR=<clone> -DBUILD_DIR=<build folder> -DWORK=<scratch> -P check_run_script.cmake
foreach(variable SOURCE_DIR BUILD_DIR WORK)
  if(NOT ${variable})
    message(FATAL_ERROR "${variable} is not set")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
set(clone "${WORK}/clone")
file(MAKE_DIRECTORY "${WORK}/home" "${clone}/scripts" "${clone}/build")
file(COPY_FILE "${SOURCE_DIR}/scripts/run.sh" "${clone}/scripts/run.sh")
file(WRITE "${clone}/scripts/setup.sh" "")
file(COPY "${SOURCE_DIR}/samples" DESTINATION "${clone}")
file(CREATE_LINK "${BUILD_DIR}/kelvoran" "${clone}/build/kelvoran" SYMBOLIC)
file(CREATE_LINK "${BUILD_DIR}/maps" "${clone}/build/maps" SYMBOLIC)
file(COPY_FILE "${SOURCE_DIR}/samples/harbour.zol" "${WORK}/my board.zol")
set(BUILD_DIR "${clone}/build")
set(run
    "${CMAKE_COMMAND}" -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM
    --unset=KELVORAN_BUILD_DIR "HOME=${WORK}/home" "XDG_DATA_HOME=${WORK}/home/data"
    bash "${clone}/scripts/run.sh")

execute_process(COMMAND ${run} "my board.zol" WORKING_DIRECTORY "${WORK}" TIMEOUT 500
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "run.sh \"my board.zol\" failed (${status}):\n${output}\n${errors}")
endif()
if(NOT output MATCHES "rendered instead: ${BUILD_DIR}/my board\\.jpg\n")
  message(FATAL_ERROR "run.sh did not name the picture of the board it was given:\n${output}")
endif()
file(READ "${BUILD_DIR}/my board.jpg" jpeg LIMIT 3 HEX)
if(NOT jpeg STREQUAL "ffd8ff")
  message(FATAL_ERROR "the picture run.sh made is not a JPEG file")
endif()
if(EXISTS "${WORK}/home/data/kelvoran/boards/harbour.zol")
  message(FATAL_ERROR "run.sh with a board of its own still set up the sample board")
endif()

execute_process(COMMAND ${run} missing.zol WORKING_DIRECTORY "${WORK}" TIMEOUT 500
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(status EQUAL 0 OR NOT errors MATCHES "no such board: ${WORK}/missing\\.zol\n")
  message(FATAL_ERROR "run.sh missing.zol did not fail naming the board (${status}):\n"
                      "${output}\n${errors}")
endif()
if(EXISTS "${BUILD_DIR}/missing.jpg" OR EXISTS "${BUILD_DIR}/harbour.jpg")
  message(FATAL_ERROR "run.sh missing.zol rendered a picture")
endif()
file(REMOVE_RECURSE "${WORK}")
message(STATUS "run.sh renders the board it is given and refuses a missing one")
