/*
 * Builds the Answer for one request: size limits first, then method and path, then ParseQrQuery
 * and RenderQrPng. Any ErrorAnswer from those steps becomes a text/plain body through TextAnswer.
 */
#include "service/core/qr_service.h"

namespace service {
namespace {

constexpr std::string_view kTextType = "text/plain; charset=utf-8";
constexpr std::string_view kPngType = "image/png";

// The body is the reason's bytes plus a newline, so the reason "text is missing or empty" (24
// bytes) gives a 25-byte body.
Answer TextAnswer(const ErrorAnswer& error) {
    std::vector<std::uint8_t> body(error.reason.begin(), error.reason.end());
    body.push_back('\n');
    return Answer{error.status, kTextType, std::move(body)};
}

}  // namespace

Answer AnswerRequest(std::string_view method, std::string_view target, std::size_t headerBytes) {
    // The size checks come before the method check, so an over-long target gets 414 even from a
    // POST.
    if (target.size() > kMaxTargetLength) {
        return TextAnswer({414, "request target longer than " + std::to_string(kMaxTargetLength) + " bytes"});
    }
    if (headerBytes > kMaxHeaderBytes) {
        return TextAnswer({431, "header fields longer than " + std::to_string(kMaxHeaderBytes) + " bytes"});
    }
    if (method != "GET" && method != "HEAD") {
        return TextAnswer({405, "method not allowed; use GET or HEAD"});
    }
    // Without a '?', question is npos and substr keeps the whole target, so a bare "/api.php"
    // reaches ParseQrQuery with an empty query and gets its 400 for a missing text.
    const std::size_t question = target.find('?');
    if (target.substr(0, question) != kImagePath) {
        return TextAnswer({404, "not found; the QR picture is at " + std::string(kImagePath)});
    }
    const std::string_view query =
        question == std::string_view::npos ? std::string_view() : target.substr(question + 1);

    std::variant<RenderRequest, ErrorAnswer> parsed = ParseQrQuery(query);
    if (const ErrorAnswer* error = std::get_if<ErrorAnswer>(&parsed)) return TextAnswer(*error);
    std::variant<std::vector<std::uint8_t>, ErrorAnswer> rendered = RenderQrPng(std::get<RenderRequest>(parsed));
    if (const ErrorAnswer* error = std::get_if<ErrorAnswer>(&rendered)) return TextAnswer(*error);
    return Answer{200, kPngType, std::move(std::get<std::vector<std::uint8_t>>(rendered))};
}

}  // namespace service
