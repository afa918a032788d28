// The message a generate shows when it has no picture to show.
#pragma once

#include "client/private_service.h"

#include <string>
#include <string_view>

namespace app {

// The first line of that message.
inline constexpr std::string_view kGenerateFailedMessage = "生成二维码失败！建议减少字数试试！";
// Its second line when memory ran out, wherever in the generate.
inline constexpr std::string_view kGenerateOutOfMemoryText = "内存不足，请关闭一些程序后再试。";

// kGenerateFailedMessage and, except for NotSent (text too long), a line with
// the cause: the service unreachable, the fetch's failure, or what is wrong
// with the answer's bytes (none, no picture, one too large or damaged).
std::string GenerateFailedMessage(const client::ServiceReply& reply);

}  // namespace app
