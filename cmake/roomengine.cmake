# The live room engine's script, made at build time from the system's packages (Debian: esbuild,
# node-typescript, node-yjs, node-y-protocols, node-y-websocket, node-lib0): esbuild joins
# src/live/engine.js and the modules, and TypeScript's compiler writes them as ES5, since Qt's
# script engine loses `this` in arrow functions made in a derived class's constructor, which Yjs
# and its websocket client are full of. The result is compiled in as live::kRoomEngineScript.
# Used by the program's build and by the fuzz targets' build alike:
#   kelvoran_room_engine(<folder for the generated files> <variable for the generated source>)
find_program(KELVORAN_ESBUILD esbuild REQUIRED)
find_program(KELVORAN_TSC tsc REQUIRED)
set(KELVORAN_NODE_MODULES /usr/share/nodejs CACHE PATH "Where the Yjs packages for the live room lie")
set(KELVORAN_ROOT_DIR ${CMAKE_CURRENT_LIST_DIR}/..)

function(kelvoran_room_engine folder out)
  set(modules ${folder}/modules/roomengine.js)
  set(bundle ${folder}/roomengine.js)
  add_custom_command(
    OUTPUT ${bundle}
    COMMAND ${CMAKE_COMMAND} -E env NODE_PATH=${KELVORAN_NODE_MODULES} ${KELVORAN_ESBUILD}
            ${KELVORAN_ROOT_DIR}/src/live/engine.js --bundle --format=iife --target=es2016
            --platform=browser --log-level=warning --outfile=${modules}
    COMMAND ${KELVORAN_TSC} --allowJs --target ES5 --downlevelIteration --lib es2017,dom
            --skipLibCheck --outDir ${folder} ${modules}
    DEPENDS ${KELVORAN_ROOT_DIR}/src/live/engine.js ${KELVORAN_NODE_MODULES}/yjs/package.json
            ${KELVORAN_NODE_MODULES}/y-websocket/package.json
            ${KELVORAN_NODE_MODULES}/y-protocols/package.json
            ${KELVORAN_NODE_MODULES}/lib0/package.json
    COMMENT "Bundling the live room engine from the system's Yjs packages")
  add_custom_command(
    OUTPUT ${folder}/roomengine.cpp
    COMMAND ${CMAKE_COMMAND} -DINPUT=${bundle} -DOUTPUT=${folder}/roomengine.cpp
            -DNAMESPACE=live -DNAME=kRoomEngineScript -DHEADER=live/roomengine.h
            -P ${KELVORAN_ROOT_DIR}/cmake/embed_text.cmake
    DEPENDS ${bundle} ${KELVORAN_ROOT_DIR}/cmake/embed_text.cmake)
  set(${out} ${folder}/roomengine.cpp PARENT_SCOPE)
endfunction()
