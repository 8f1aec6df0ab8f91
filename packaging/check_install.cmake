# Installs the build into a fresh prefix as a user would and checks what a desktop finds there
# (STEP=files); then checks that the installed program, with no display and no maps folder beside
# it, renders the installed sample board by itself (STEP=render, on the prefix the first step made).
#   cmake -DBUILD_DIR=<build> -DPREFIX=<empty place> -DSTEP=files|render -P check_install.cmake
cmake_minimum_required(VERSION 3.22)
foreach(variable BUILD_DIR PREFIX STEP)
  if(NOT ${variable})
    message(FATAL_ERROR "${variable} is not set")
  endif()
endforeach()
if(STEP STREQUAL "render")
  include("${CMAKE_CURRENT_LIST_DIR}/check_installed_render.cmake")
  return()
elseif(NOT STEP STREQUAL "files")
  message(FATAL_ERROR "STEP is files or render, not ${STEP}")
endif()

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

message(STATUS "installed into ${PREFIX}: program, maps, sample board, desktop entry, MIME "
               "package and icon")
