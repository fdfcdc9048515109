#pragma once
#include <span>

namespace veltro::upload {

// The root certificate authorities (PEM) that server certificates are verified against; carried in
// the program, so the system's trust settings play no part.
std::span<const unsigned char> ca_bundle();

}  // namespace veltro::upload
