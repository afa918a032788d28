/*
 * Builds the desktop program's request text: each payload byte percent-escaped after the fixed
 * target prefix, then a HTTP/1.0 request line with fixed header fields and the closing blank line.
 */
#include "support/desktop_request.h"

namespace testsupport {

std::string EscapeEveryByte(std::string_view bytes) {
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    std::string escaped;
    for (const unsigned char byte : bytes) {
        escaped += '%';
        // High nibble first, then low: byte 0x2F becomes "%2F", and letters and digits are escaped
        // too.
        escaped += kHexDigits[byte >> 4];
        escaped += kHexDigits[byte & 0x0F];
    }
    return escaped;
}

std::string DesktopTarget(std::string_view payload) {
    return std::string(kDesktopTargetPrefix) + EscapeEveryByte(payload);
}

std::string DesktopRequest(std::string_view target, std::string_view method) {
    return std::string(method) + " " + std::string(target) +
           " HTTP/1.0\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)\r\n"
           "Accept: */*\r\n\r\n";
}

}  // namespace testsupport
