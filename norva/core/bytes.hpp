#pragma once
#include <cstdint>
#include <vector>

namespace norva {

// Raw bytes: a page's binary arguments, decompressed pages, response bodies.
using Bytes = std::vector<std::uint8_t>;

}  // namespace norva
