// zxing-cpp's settings for a reading under the name each release gives them:
// DecodeHints up to 1.4, ReaderOptions from 2.0 on. QRGEN_ZXING_MAJOR is the
// major version the build found.
#pragma once

#include <ZXing/ReadBarcode.h>

#ifndef QRGEN_ZXING_MAJOR
#error "the build names the zxing-cpp major version it found (proof/CMakeLists.txt)"
#endif

namespace proof {

#if QRGEN_ZXING_MAJOR >= 2
using ZxingOptions = ZXing::ReaderOptions;
#else
using ZxingOptions = ZXing::DecodeHints;
#endif

}  // namespace proof
