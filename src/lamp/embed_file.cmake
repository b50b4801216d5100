# SPDX-License-Identifier: MIT
# cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DHEADER=<include> -DFUNCTION=<qualified name> -P embed_file.cmake
# Writes a source file whose FUNCTION returns the bytes of INPUT, so the program carries its
# resources and looks up no file at run time.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hexLength)
if(hexLength EQUAL 0)
  message(FATAL_ERROR "embed_file: ${INPUT} is empty")
endif()
string(REGEX REPLACE "(................................)" "\\1\n" hex "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
string(REGEX REPLACE "\n" "\n    " hex "${hex}")
get_filename_component(inputName "${INPUT}" NAME)
file(WRITE "${OUTPUT}.partial"
"// Generated from ${inputName} at build time; edit that file, not this one.
#include \"${HEADER}\"

namespace {
constexpr uint8_t kBytes[] = {
    ${hex}
};
}  // namespace

std::span<const uint8_t> ${FUNCTION}() { return kBytes; }
")
file(RENAME "${OUTPUT}.partial" "${OUTPUT}")
