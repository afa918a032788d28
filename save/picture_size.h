// The size boxes' numbers and the size a saved picture gets from them. Plain
// C++, no GUI.
#pragma once

#include <optional>
#include <string_view>

namespace save {

// The integer value of a size box's text, read like C atoi: leading white
// space skipped, an optional sign, then decimal digits up to the first other
// character; no digits give 0. Full-width digits (U+FF10..U+FF19), signs
// (U+FF0B, U+FF0D) and the ideographic space (U+3000) count as their ASCII
// forms. Values beyond the range of int saturate.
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
