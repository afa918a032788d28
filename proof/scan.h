// Reading a picture with zxing-cpp: every symbol it finds, of any kind, dark
// on light and light on dark. Plain C++, no GUI.
#pragma once

#include "proof/found_symbol.h"

#include <cstdint>

namespace proof {

// What zxing-cpp finds in an 8-bit RGB picture (rows `rowBytes` apart) with
// its usual settings (local threshold, the harder search, turned symbols), as
// `search` says, at most kMaxSymbolsRead a polarity; a QR symbol's corners as
// it located them. Unbounded in time on a hostile picture: read one from
// outside through ReadInReaderProcess.
DecoderFindings ReadWithZxing(const std::uint8_t* rgb, int width, int height, int rowBytes,
                              Search search = Search::Everything);

}  // namespace proof
