// The size boxes' numbers and the size a saved picture gets from them. Plain
// C++, no GUI.
#pragma once

#include <optional>
#include <string_view>

namespace save {

// A size box's text read like C atoi (blanks, a sign, digits; none give 0),
// full-width digits, signs and the ideographic space (U+FF10..U+FF19, U+FF0B,
// U+FF0D, U+3000) as ASCII; values beyond int saturate.
int ParseSize(std::string_view text);

// The largest width or height a saved picture is scaled to.
inline constexpr int kMaxPictureSize = 4096;

// The pixels a saved file may have: reading one back takes this bound, a file
// this program wrote at a size the user chose.
inline constexpr long long kMaxSavedPixels = static_cast<long long>(kMaxPictureSize) * kMaxPictureSize;

// A picture's width and height in pixels.
struct PictureSize {
    int width = 0;
    int height = 0;
    bool operator==(const PictureSize&) const = default;
};

// The size the saved picture is scaled to: both texts' ParseSize values when
// both are in 1..kMaxPictureSize; nothing otherwise (the picture then keeps
// its decoded size).
std::optional<PictureSize> RequestedPictureSize(std::string_view widthText, std::string_view heightText);

}  // namespace save
