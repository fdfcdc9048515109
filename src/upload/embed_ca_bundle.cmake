# Writes OUTPUT, a C++ source holding the bytes of INPUT (a PEM bundle of root certificates) as
# veltro::upload::ca_bundle(). Run with cmake -P at build time.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
if(hex_length EQUAL 0)
  message(FATAL_ERROR "root certificate bundle ${INPUT} is empty")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp" "// Generated from ${INPUT}; do not edit.
#include \"upload/ca_bundle.h\"

namespace veltro::upload {
namespace {
const unsigned char bundle[] = {
${bytes}
};
}  // namespace

std::span<const unsigned char> ca_bundle() { return bundle; }

}  // namespace veltro::upload
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
