// zxing-cpp's settings for a reading under the name each release gives them:
// DecodeHints up to 1.4, ReaderOptions from 2.0 on.
#pragma once

#include <ZXing/ReadBarcode.h>
#include <ZXing/ZXVersion.h>

namespace qr {

#if ZXING_VERSION_MAJOR >= 2
using ZxingOptions = ZXing::ReaderOptions;
#else
using ZxingOptions = ZXing::DecodeHints;
#endif

}  // namespace qr
