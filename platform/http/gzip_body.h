#pragma once
// Unpacking a downloaded gzip file (not a body the client already decoded for its Content-Encoding),
// through GIO's zlib converter.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform::http {

class GzipError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr std::size_t kDefaultMaxUnpackedBytes = std::size_t{64} << 20;

// True when the bytes begin with the gzip signature 1F 8B.
bool hasGzipSignature(std::string_view bytes);

// The unpacked bytes of the first gzip member. Throws GzipError when the bytes do not begin with the
// gzip signature, are damaged or cut short, or unpack to more than maxUnpackedBytes.
std::string unpackGzip(std::string_view bytes, std::size_t maxUnpackedBytes = kDefaultMaxUnpackedBytes);

}  // namespace platform::http
