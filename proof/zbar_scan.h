// Reading a picture back with zbar, the other decoder common on Linux
// desktops, for the places where "a common decoder reads it" is the question.
#pragma once

#include "proof/found_symbol.h"

#include <cstdint>

namespace proof {

// Every symbol zbar finds in an 8-bit RGB picture (rows top to bottom,
// `rowBytes` apart), as `search` says: every kind it knows, dark on light
// first, then light on dark (at most kMaxSymbolsRead each); or QR Code symbols
// dark on light. The bytes exactly as encoded (zbar's binary mode, as
// `zbarimg -Sbinary`); a QR symbol's corners as it located them. Unbounded in
// time on a hostile picture: run it where it can be stopped.
DecoderFindings ReadWithZbar(const std::uint8_t* rgb, int width, int height, int rowBytes,
                             Search search = Search::Everything);

}  // namespace proof
