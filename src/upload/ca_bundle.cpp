/*
 * Hands out a view of the embedded certificates without copying them.
 */
#include "upload/ca_bundle.h"

#include "embedded/ca_bundle_pem.h"

namespace veltro::upload {

std::span<const unsigned char> ca_bundle() { return embedded::ca_bundle_pem; }

}  // namespace veltro::upload
