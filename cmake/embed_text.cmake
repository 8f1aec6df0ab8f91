# Writes a C++ source that holds a text file as one array, for a script the program carries.
#   cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DNAMESPACE=<ns> -DNAME=<array> -DHEADER=<include> -P embed_text.cmake
file(READ "${INPUT}" text)
string(FIND "${text}" ")KELVORAN_TEXT\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} holds the raw string's delimiter")
endif()
string(LENGTH "${text}" size)
file(WRITE "${OUTPUT}.tmp" "// Made at build time from ${INPUT}; do not edit.\n#include \"${HEADER}\"\n\nnamespace ${NAMESPACE} {\n\nconst char ${NAME}[] = R\"KELVORAN_TEXT(${text})KELVORAN_TEXT\";\nconst std::size_t ${NAME}Size = ${size};\n\n} // namespace ${NAMESPACE}\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
