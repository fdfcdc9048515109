# veltro_embed's build step (embed.cmake), run with cmake -P: writes OUTPUT, a header holding the bytes of
# INPUT as veltro::embedded::NAME, and with SIZE_OF the size of that file as NAME_size. SOURCE names the
# file in the header's first line.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
if(hex_length EQUAL 0)
  message(FATAL_ERROR "${INPUT} is empty")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
if(DEFINED SIZE_OF)
  file(SIZE "${SIZE_OF}" size)
  set(size_line "inline constexpr std::size_t ${NAME}_size = ${size};\n")
endif()
file(WRITE "${OUTPUT}.tmp" "#pragma once
// Generated from ${SOURCE}; do not edit.
#include <cstddef>

namespace veltro::embedded {

inline constexpr unsigned char ${NAME}[] = {
${bytes}
};
${size_line}
}  // namespace veltro::embedded
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
