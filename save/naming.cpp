// The saved file's name.
#include "save/naming.h"

namespace save {

// tm_year counts from 1900 and tm_mon from 0, which is why the offsets are added. The time part
// drops trailing zero fields: 21:05:00 gives "21时5分", and 00:00:00 gives nothing.
std::string DateTimeText(const std::tm& time) {
    using std::to_string;
    std::string text =
        to_string(time.tm_year + 1900) + "年" + to_string(time.tm_mon + 1) + "月" + to_string(time.tm_mday) + "日";
    if (time.tm_sec != 0)
        text += to_string(time.tm_hour) + "时" + to_string(time.tm_min) + "分" + to_string(time.tm_sec) + "秒";
    else if (time.tm_min != 0)
        text += to_string(time.tm_hour) + "时" + to_string(time.tm_min) + "分";
    else if (time.tm_hour != 0)
        text += to_string(time.tm_hour) + "时";
    return text;
}

std::string SavedFilePath(std::string_view folder, const std::tm& time, picture::ImageFormat format) {
    std::string path(folder);
    path += "/";
    path += DateTimeText(time);
    path += "二维码文件.";
    path += picture::Extension(format);
    return path;
}

}  // namespace save
