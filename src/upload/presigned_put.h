#pragma once
// One HTTP PUT of a whole object to a presigned object-storage URL.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace veltro::upload {

// Worker thread (blocks for the whole exchange, without time limits). Sends `body` with the given
// Content-Type and server-side encryption, following up to 10 redirects; succeeds on 200..299.
// Fails with "Upload request failed: ..." or "S3 upload failed (...)...".
Status put_bytes_to_presigned_url(std::string_view url, std::string_view content_type,
                                  std::vector<std::uint8_t> body);

// As above, verifying servers against `root_certificates` (PEM) instead of the carried set.
Status put_bytes_to_presigned_url(std::string_view url, std::string_view content_type,
                                  std::vector<std::uint8_t> body,
                                  std::span<const unsigned char> root_certificates);

}  // namespace veltro::upload
