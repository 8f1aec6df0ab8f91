# Installs the build into a fresh prefix as a user would, then checks what a desktop finds there
# and that the installed program, with no display and no maps folder beside it, renders the sample
# board by itself.
#   cmake -DBUILD_DIR=<build> -DPREFIX=<empty place> -P check_install.cmake
cmake_minimum_required(VERSION 3.22)
foreach(variable BUILD_DIR PREFIX)
  if(NOT ${variable})
    message(FATAL_ERROR "${variable} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status}):\n${output}")
endif()

set(installed
    bin/kelvoran
    share/kelvoran/maps/harbour.bmp
    share/kelvoran/maps/canyon.bmp
    share/kelvoran/samples/harbour.zol
    share/applications/kelvoran.desktop
    share/mime/packages/kelvoran.xml
    share/icons/hicolor/scalable/apps/kelvoran.svg
    share/icons/hicolor/16x16/apps/kelvoran.png
    share/icons/hicolor/48x48/apps/kelvoran.png
    share/icons/hicolor/256x256/apps/kelvoran.png)
foreach(file IN LISTS installed)
  if(NOT EXISTS "${PREFIX}/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
foreach(map harbour.bmp canyon.bmp)
  file(SHA256 "${BUILD_DIR}/maps/${map}" built)
  file(SHA256 "${PREFIX}/share/kelvoran/maps/${map}" copied)
  if(NOT built STREQUAL copied)
    message(FATAL_ERROR "the installed ${map} differs from the one the build drew")
  endif()
endforeach()
file(READ "${PREFIX}/share/icons/hicolor/48x48/apps/kelvoran.png" png LIMIT 8 HEX)
if(NOT png STREQUAL "89504e470d0a1a0a")
  message(FATAL_ERROR "the 48x48 icon is not a PNG file")
endif()

# The desktop entry opens both file types with the program found on the path, under its icon.
set(entry "${PREFIX}/share/applications/kelvoran.desktop")
file(STRINGS "${entry}" lines)
foreach(line "Exec=kelvoran %f" "Icon=kelvoran"
        "MimeType=application/x-kelvoran-zol;application/x-kelvoran-zlp;")
  if(NOT line IN_LIST lines)
    message(FATAL_ERROR "the desktop entry lacks the line \"${line}\"")
  endif()
endforeach()
find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
if(DESKTOP_FILE_VALIDATE)
  execute_process(COMMAND "${DESKTOP_FILE_VALIDATE}" "${entry}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0 OR NOT output STREQUAL "")
    message(FATAL_ERROR "desktop-file-validate refuses the entry (${status}):\n${output}")
  endif()
else()
  message(STATUS "desktop-file-validate is not installed: the entry was not validated")
endif()

# The MIME package names each type with its glob; where the database tools are installed, the
# install step has already made the desktop know both.
file(READ "${PREFIX}/share/mime/packages/kelvoran.xml" package)
foreach(type zol zlp)
  string(FIND "${package}" "<mime-type type=\"application/x-kelvoran-${type}\">" start)
  if(start EQUAL -1)
    message(FATAL_ERROR "the MIME package has no application/x-kelvoran-${type}")
  endif()
  string(SUBSTRING "${package}" ${start} -1 definition)
  string(FIND "${definition}" "</mime-type>" end)
  string(SUBSTRING "${definition}" 0 ${end} definition)
  string(FIND "${definition}" "<glob pattern=\"*.${type}\"/>" glob)
  if(glob EQUAL -1)
    message(FATAL_ERROR "the MIME package does not give application/x-kelvoran-${type} *.${type}")
  endif()
endforeach()
find_program(UPDATE_MIME_DATABASE update-mime-database)
if(UPDATE_MIME_DATABASE)
  file(STRINGS "${PREFIX}/share/mime/globs2" globs)
  foreach(type zol zlp)
    if(NOT globs MATCHES ":application/x-kelvoran-${type}:\\*\\.${type}")
      message(FATAL_ERROR "the installed MIME database does not know *.${type}")
    endif()
  endforeach()
endif()
find_program(UPDATE_DESKTOP_DATABASE update-desktop-database)
if(UPDATE_DESKTOP_DATABASE)
  file(STRINGS "${PREFIX}/share/applications/mimeinfo.cache" handlers)
  foreach(type zol zlp)
    if(NOT "application/x-kelvoran-${type}=kelvoran.desktop;" IN_LIST handlers)
      message(FATAL_ERROR "the installed desktop database does not open .${type} with Kelvoran")
    endif()
  endforeach()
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
message(STATUS "installed into ${PREFIX}: program, maps, desktop entry, MIME package and icon; "
               "the installed program renders the sample board")
