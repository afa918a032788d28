// The saved file's name and the size boxes' numbers. Plain C++, no GUI.
#pragma once

#include "save/image_file.h"

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace save {

// The local date and time as the saved file's name begins: "2016年12月30日"
// then "21时5分2秒", or "21时5分" when the second is 0, or "21时" when minute
// and second are 0, or nothing at midnight. Numbers without leading zeros.
std::string DateTimeText(const std::tm& time);

// folder + "/" + DateTimeText(time) + "二维码文件." + Extension(format); the
// folder is used exactly as given, so "/" gives "//…".
std::string SavedFilePath(std::string_view folder, const std::tm& time, ImageFormat format);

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
