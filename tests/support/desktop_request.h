// The desktop program's request written out apart from payload/, for the tests
// of the pages, the window and the service to hold it to byte for byte.
#pragma once

#include <string>
#include <string_view>

namespace testsupport {

// The request target before the text parameter's value.
inline constexpr std::string_view kDesktopTargetPrefix = "/api.php?el=l&m=10&w=300&text=";

// Every byte as "%" and two upper-case hex digits.
std::string EscapeEveryByte(std::string_view bytes);

// kDesktopTargetPrefix + EscapeEveryByte(payload): a plain request's target.
std::string DesktopTarget(std::string_view payload);

// "<method> <target> HTTP/1.0", the User-Agent and Accept fields and the
// blank line: the desktop program's request without its Host field.
std::string DesktopRequest(std::string_view target, std::string_view method = "GET");

}  // namespace testsupport
