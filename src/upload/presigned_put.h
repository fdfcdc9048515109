#pragma once
// One HTTP PUT of a whole object to a presigned object-storage URL.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace veltro::upload {

// What a PUT sends, read piece by piece while it goes out (and again from the start when a redirect
// repeats the request).
class RequestBody {
 public:
  virtual ~RequestBody() = default;
  // The Content-Length.
  virtual std::uint64_t size() const = 0;
  // Fills `into` from `offset` (never past size()); fails with the text the upload then answers.
  virtual Status read(std::uint64_t offset, std::span<std::uint8_t> into) = 0;
};

// Worker thread (blocks for the whole exchange; a dead peer ends it through TCP keepalive, a slow live
// one never does). Sends `body` with the given Content-Type and server-side encryption, following up to
// 10 redirects, never from https to http. Succeeds on 200..299 once the whole body went out.
// Fails with "Upload request failed: ...", "S3 upload failed (...)..." or the body's own read failure.
Status put_to_presigned_url(std::string_view url, std::string_view content_type, RequestBody& body);

// As above, verifying servers against `root_certificates` (PEM) instead of the carried set.
Status put_to_presigned_url(std::string_view url, std::string_view content_type, RequestBody& body,
                            std::span<const unsigned char> root_certificates);

// put_to_presigned_url of bytes held in memory.
Status put_bytes_to_presigned_url(std::string_view url, std::string_view content_type, std::vector<std::uint8_t> body);
Status put_bytes_to_presigned_url(std::string_view url, std::string_view content_type, std::vector<std::uint8_t> body,
                                  std::span<const unsigned char> root_certificates);

}  // namespace veltro::upload
