#pragma once
// Packs bytes as a gzip file, for test fixtures and benchmarks.

#include <string>
#include <string_view>

namespace platform::http::testing {

std::string packGzip(std::string_view bytes);

}  // namespace platform::http::testing
