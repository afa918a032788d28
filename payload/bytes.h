// The byte buffer the program passes around: a service's answer, a picture
// file, a UTF-16 text.
#pragma once

#include <cstdint>
#include <vector>

namespace payload {

// Raw bytes, not necessarily text.
using Bytes = std::vector<std::uint8_t>;

}  // namespace payload
