// The QR image service's request handling, free of any HTTP library: a
// method and a raw request target in, a status and a body out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace service {

// The one path served, and the methods it answers (the Allow field of a 405).
inline constexpr std::string_view kImagePath = "/api.php";
inline constexpr std::string_view kAllowedMethods = "GET, HEAD";

// The desktop program's targets stay below 2048 characters; twice that leaves
// room for hand-written requests while bounding the work per request.
inline constexpr std::size_t kMaxTargetLength = 4096;
// The desktop program sends two short header fields; this is generous.
inline constexpr std::size_t kMaxHeaderBytes = 8192;

// The ranges of the query's w and m, and their values when it leaves them out.
inline constexpr int kMinWidthPx = 21;  // a version 1 symbol, one pixel a module, no margin
inline constexpr int kMaxWidthPx = 4096;
inline constexpr int kMaxMarginPx = 2048;
inline constexpr int kDefaultWidthPx = 300;
inline constexpr int kDefaultMarginPx = 10;

// The QR error-correction levels, el=l, m, q and h.
enum class ErrorCorrection { Low, Medium, Quartile, High };

// What a well-formed query asks the renderer for.
struct RenderRequest {
    std::string text;  // the decoded bytes, UTF-8 or not
    ErrorCorrection level = ErrorCorrection::Low;
    int marginPx = kDefaultMarginPx;
    int widthPx = kDefaultWidthPx;
};

// A request the service turns down: an error status and a one-line reason,
// which AnswerRequest sends as a text/plain Answer.
struct ErrorAnswer {
    unsigned status;
    std::string reason;
};

// One complete answer: status, media type and body. Every refusal is plain
// text ending in a newline; every success is image/png.
struct Answer {
    unsigned status;
    std::string_view contentType;
    std::vector<std::uint8_t> body;
};

// A whole number within [min, max] written in decimal digits only: no sign,
// no blank, leading zeros allowed; nothing for anything else. The query's
// numbers and the command line's.
std::optional<unsigned> ParseBoundedNumber(std::string_view digits, unsigned min, unsigned max);

// `encoded` with its "%XX" escapes (hex, either case) decoded; every other byte
// must be one RFC 3986 lets stand in a query and is kept, "+" too. Else nullopt.
std::optional<std::string> PercentDecode(std::string_view encoded);

// The query string (after "?"): text, el (l, m, q, h, either case), m and w
// (digits) in any order, compared after decoding; other keys ignored. 400 for
// a key given twice, a bad escape, an empty or missing text, a value out of range.
std::variant<RenderRequest, ErrorAnswer> ParseQrQuery(std::string_view query);

// A widthPx-square 1-bit grey PNG: byte mode, the smallest version that holds
// the text, equal whole-pixel modules centred in at least marginPx of white.
// 413 for a text beyond the level's largest symbol, 400 for one that cannot fit
// at one pixel a module, 500 when the libraries run out of memory.
std::variant<std::vector<std::uint8_t>, ErrorAnswer> RenderQrPng(const RenderRequest& request);

// The answer to `method` on a raw `target` with `headerBytes` of header fields:
// the PNG for GET or HEAD of kImagePath with a query (the transport drops HEAD's
// body), else a text/plain refusal (414, 431, 405, 404 or those above).
Answer AnswerRequest(std::string_view method, std::string_view target, std::size_t headerBytes);

}  // namespace service
