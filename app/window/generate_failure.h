// The message a generate shows when it has no picture to show.
#pragma once

#include "client/private_service.h"

#include <string>
#include <string_view>

// The first line of that message.
inline constexpr std::string_view kGenerateFailedMessage = "生成二维码失败！建议减少字数试试！";

// kGenerateFailedMessage and, unless the text was too long to be sent
// (NotSent), a second line that names the cause: why the service could not be
// asked, the failure of the fetch, or, for an answer that came, what is wrong
// with its bytes (none, no picture, a picture too large or a damaged one).
std::string GenerateFailedMessage(const qr::ServiceReply& reply);
