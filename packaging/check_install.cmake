# Installs the build into a fresh prefix as a user would (the README's cmake --install) and checks
# what a desktop finds there (STEP=files). Then checks that the installed program, with no display
# and no maps folder beside it, renders the installed sample board by itself (STEP=render), and
# makes the Debian package with cpack in the build folder and has lintian check it
# (STEP=package); both on what the first step made.
#   cmake -DBUILD_DIR=<build> -DPREFIX=<empty place> -DSTEP=files|render|package
#         -P check_install.cmake
cmake_minimum_required(VERSION 3.22)
foreach(variable BUILD_DIR PREFIX STEP)
  if(NOT ${variable})
    message(FATAL_ERROR "${variable} is not set")
  endif()
endforeach()
if(STEP STREQUAL "render")
  include("${CMAKE_CURRENT_LIST_DIR}/check_installed_render.cmake")
  return()
elseif(STEP STREQUAL "package")
  include("${CMAKE_CURRENT_LIST_DIR}/check_package.cmake")
  return()
elseif(NOT STEP STREQUAL "files")
  message(FATAL_ERROR "STEP is files, render or package, not ${STEP}")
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
    share/applications/kelvoran-live.desktop
    share/mime/packages/kelvoran.xml
    share/icons/hicolor/scalable/apps/kelvoran.svg
    share/icons/hicolor/16x16/apps/kelvoran.png
    share/icons/hicolor/48x48/apps/kelvoran.png
    share/icons/hicolor/256x256/apps/kelvoran.png
    share/man/man1/kelvoran.1.gz
    share/doc/kelvoran/copyright
    share/doc/kelvoran/changelog.gz)
foreach(file IN LISTS installed)
  if(NOT EXISTS "${PREFIX}/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
# The live room's module, where the installed program looks for it: the kelvoran folder of the
# library folder (lib, or Debian's multiarch one when installed under /usr).
file(GLOB module "${PREFIX}/lib/kelvoran/libkelvoran-live.so"
     "${PREFIX}/lib/*/kelvoran/libkelvoran-live.so" "${PREFIX}/lib64/kelvoran/libkelvoran-live.so")
list(LENGTH module count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "not installed: lib/<multiarch>/kelvoran/libkelvoran-live.so, the live "
                      "room's module")
endif()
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

# The program is stripped of its symbols and debugging information, and carries the hardening of
# Debian's builds: read-only relocations, position independence, stack protection, fortified calls.
find_program(READELF readelf)
if(READELF)
  execute_process(COMMAND "${READELF}" --file-header --program-headers --sections --dyn-syms --wide
                          "${PREFIX}/bin/kelvoran"
                  RESULT_VARIABLE status OUTPUT_VARIABLE elf ERROR_VARIABLE elf)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "readelf failed on the installed program (${status}):\n${elf}")
  endif()
  foreach(unwanted "\\.symtab" "\\.debug_")
    if(elf MATCHES " ${unwanted}")
      message(FATAL_ERROR "the installed program is not stripped: it has ${unwanted}")
    endif()
  endforeach()
  foreach(wanted "Type: +DYN" "GNU_RELRO" "__stack_chk_fail" "__[a-z]+_chk@")
    if(NOT elf MATCHES "${wanted}")
      message(FATAL_ERROR "the installed program lacks ${wanted}:\n${elf}")
    endif()
  endforeach()
  execute_process(COMMAND "${READELF}" --sections --program-headers --dyn-syms --wide "${module}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE elf ERROR_VARIABLE elf)
  foreach(unwanted "\\.symtab" "\\.debug_")
    if(elf MATCHES " ${unwanted}")
      message(FATAL_ERROR "the installed live room module is not stripped: it has ${unwanted}")
    endif()
  endforeach()
  # Qt's plugin loader finds the module by these two; nothing of the layers it carries is exported.
  string(REGEX MATCHALL " GLOBAL +DEFAULT +[0-9]+ [^\n]+" exported "${elf}")
  list(TRANSFORM exported REPLACE " GLOBAL +DEFAULT +[0-9]+ " "")
  list(REMOVE_ITEM exported __bss_start _edata _end)
  list(SORT exported)
  if(NOT status EQUAL 0 OR NOT elf MATCHES "GNU_RELRO" OR
     NOT exported STREQUAL "qt_plugin_instance;qt_plugin_query_metadata_v2")
    message(FATAL_ERROR "the live room module exports ${exported}:\n${elf}")
  endif()
else()
  message(STATUS "readelf is not installed: the program's stripping and hardening were not checked")
endif()

# The manual page is what man shows.
file(READ "${PREFIX}/share/man/man1/kelvoran.1.gz" gzip LIMIT 2 HEX)
if(NOT gzip STREQUAL "1f8b")
  message(FATAL_ERROR "the manual page is not compressed")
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
# The invitation links' entry hands the link to the program as it is.
set(linkEntry "${PREFIX}/share/applications/kelvoran-live.desktop")
file(STRINGS "${linkEntry}" lines)
foreach(line "Exec=kelvoran %u" "MimeType=x-scheme-handler/kelvoran;" "NoDisplay=true")
  if(NOT line IN_LIST lines)
    message(FATAL_ERROR "the invitation links' entry lacks the line \"${line}\"")
  endif()
endforeach()
find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
if(DESKTOP_FILE_VALIDATE)
  foreach(checked "${entry}" "${linkEntry}")
    execute_process(COMMAND "${DESKTOP_FILE_VALIDATE}" "${checked}"
                    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT status EQUAL 0 OR NOT output STREQUAL "")
      message(FATAL_ERROR "desktop-file-validate refuses ${checked} (${status}):\n${output}")
    endif()
  endforeach()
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
  string(FIND "${definition}" "<glob pattern=\"*.${type}\" weight=\"60\"/>" glob)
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
# A desktop types files by their header where the name leaves two types: a text file renamed to
# .zol stays text, and a board is a board under any name.
find_program(GIO gio)
if(UPDATE_MIME_DATABASE AND GIO)
  set(files "${PREFIX}.files")
  file(REMOVE_RECURSE "${files}")
  file(MAKE_DIRECTORY "${files}")
  file(WRITE "${files}/notes.zol" "Meet at the north gate\n")
  file(COPY_FILE "${PREFIX}/share/kelvoran/samples/harbour.zol" "${files}/board.zol")
  file(COPY_FILE "${PREFIX}/share/kelvoran/samples/harbour.zol" "${files}/board")
  file(COPY_FILE "${PREFIX}/share/kelvoran/samples/harbour.zol" "${files}/board.zlp")
  file(WRITE "${files}/play.zlp" "{\n    \"application\": \"kelvoran-project\",\n    \"boards\": [\n    ]\n}\n")
  file(WRITE "${files}/notes.zlp" "Meet at the north gate\n")
  foreach(case "notes.zol=text/plain" "board.zol=application/x-kelvoran-zol"
          "board=application/x-kelvoran-zol" "board.zlp=application/x-kelvoran-zlp"
          "play.zlp=application/x-kelvoran-zlp" "notes.zlp=text/plain")
    string(REPLACE "=" ";" case "${case}")
    list(GET case 0 name)
    list(GET case 1 type)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env "XDG_DATA_HOME=${files}/nothing"
                            "XDG_DATA_DIRS=${PREFIX}/share:/usr/share"
                            "${GIO}" info --attributes=standard::content-type "${files}/${name}"
                    OUTPUT_VARIABLE info ERROR_VARIABLE info)
    if(NOT info MATCHES "standard::content-type: ${type}\n")
      message(FATAL_ERROR "${name} is not typed ${type}:\n${info}")
    endif()
  endforeach()
  file(REMOVE_RECURSE "${files}")
endif()
find_program(UPDATE_DESKTOP_DATABASE update-desktop-database)
if(UPDATE_DESKTOP_DATABASE)
  file(STRINGS "${PREFIX}/share/applications/mimeinfo.cache" handlers)
  foreach(type zol zlp)
    if(NOT "application/x-kelvoran-${type}=kelvoran.desktop;" IN_LIST handlers)
      message(FATAL_ERROR "the installed desktop database does not open .${type} with Kelvoran")
    endif()
  endforeach()
  if(NOT "x-scheme-handler/kelvoran=kelvoran-live.desktop;" IN_LIST handlers)
    message(FATAL_ERROR "the installed desktop database does not open kelvoran: links")
  endif()
endif()

message(STATUS "installed into ${PREFIX}: program, maps, sample board, desktop entry, MIME "
               "package and icon")
