// The saved file's name. Plain C++, no GUI.
#pragma once

#include "picture/image_file.h"

#include <ctime>
#include <string>
#include <string_view>

namespace save {

// The local date and time as the saved file's name begins: "2016年12月30日"
// then "21时5分2秒", or "21时5分" when the second is 0, or "21时" when minute
// and second are 0, or nothing at midnight. Numbers without leading zeros.
std::string DateTimeText(const std::tm& time);

// folder + "/" + DateTimeText(time) + "二维码文件." + Extension(format); the
// folder is used exactly as given, so "/" gives "//…".
std::string SavedFilePath(std::string_view folder, const std::tm& time, picture::ImageFormat format);

}  // namespace save
