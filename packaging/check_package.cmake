# The package step of check_install.cmake: cpack makes the Debian package in the build folder (as
# the README says: cd build && cpack -G DEB), and the package is checked:
# its version is the one the program prints, its section and contents, and lintian's verdict.
if(NOT EXISTS "${PREFIX}/bin/kelvoran")
  message(FATAL_ERROR "nothing installed in ${PREFIX}: the files step runs first")
endif()

file(GLOB old_packages "${BUILD_DIR}/kelvoran_*.deb")
if(old_packages)
  file(REMOVE ${old_packages})
endif()
execute_process(COMMAND cpack -G DEB WORKING_DIRECTORY "${BUILD_DIR}"
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
file(GLOB packages "${BUILD_DIR}/kelvoran_*.deb")
list(LENGTH packages count)
if(NOT status EQUAL 0 OR NOT count EQUAL 1)
  message(FATAL_ERROR "cpack -G DEB failed (${status}, ${count} packages):\n${output}")
endif()
set(package "${packages}")

execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
                        "${PREFIX}/bin/kelvoran" --version
                RESULT_VARIABLE status OUTPUT_VARIABLE printed ERROR_VARIABLE printed)
if(NOT status EQUAL 0 OR NOT printed MATCHES "^kelvoran ([^\n]+)\n$")
  message(FATAL_ERROR "kelvoran --version printed (${status}): ${printed}")
endif()
set(version "${CMAKE_MATCH_1}")
foreach(field Package Version Section Depends)
  execute_process(COMMAND dpkg-deb --field "${package}" ${field} RESULT_VARIABLE status
                  OUTPUT_VARIABLE ${field} OUTPUT_STRIP_TRAILING_WHITESPACE)
endforeach()
if(NOT Package STREQUAL "kelvoran" OR NOT Version STREQUAL version OR
   NOT Section STREQUAL "graphics")
  message(FATAL_ERROR "the package is ${Package} ${Version} in ${Section}; the program says it is "
                      "kelvoran ${version}, in graphics")
endif()
if(NOT Depends MATCHES "libqt6widgets6" OR NOT Depends MATCHES "libjpeg62-turbo" OR
   NOT Depends MATCHES "libgif7")
  message(FATAL_ERROR "the package does not depend on the libraries it links: ${Depends}")
endif()

execute_process(COMMAND dpkg-deb --contents "${package}" OUTPUT_VARIABLE contents)
foreach(file usr/bin/kelvoran usr/share/applications/kelvoran.desktop
        usr/share/applications/kelvoran-live.desktop
        usr/share/mime/packages/kelvoran.xml usr/share/man/man1/kelvoran.1.gz
        usr/share/doc/kelvoran/copyright usr/share/doc/kelvoran/changelog.gz
        usr/share/kelvoran/maps/harbour.bmp usr/share/kelvoran/samples/harbour.zol)
  if(NOT contents MATCHES " \\./${file}\n")
    message(FATAL_ERROR "the package lacks /${file}:\n${contents}")
  endif()
endforeach()
if(NOT contents MATCHES " \\./usr/lib/([^/\n]+/)?kelvoran/libkelvoran-live\\.so\n")
  message(FATAL_ERROR "the package lacks the live room's module "
                      "/usr/lib/<multiarch>/kelvoran/libkelvoran-live.so:\n${contents}")
endif()

find_program(LINTIAN lintian)
if(LINTIAN)
  execute_process(COMMAND "${LINTIAN}" --fail-on error --info "${package}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  message(STATUS "lintian on ${package}:\n${output}")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "lintian reports errors on the package (${status})")
  endif()
else()
  message(STATUS "lintian is not installed: the package was not checked by it")
endif()
message(STATUS "the package ${package} is kelvoran ${Version} in ${Section}")
