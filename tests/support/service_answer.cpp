/*
 * Gets the bundled service's answers by calling its core functions in process, with no server
 * running. ServiceAnswer splits the request line into method and target and wraps the service's
 * answer for the fixture server. ServiceQrPng throws on a refusal. ServiceSymbolText runs the
 * service's own query parser.
 */
#include "support/service_answer.h"

#include "service/core/qr_service.h"

#include <stdexcept>

namespace testsupport {

Answer ServiceAnswer(const std::string& request) {
    const std::size_t methodEnd = request.find(' ');
    // For example, "GET /qr?text=a HTTP/1.1" gives methodEnd 3 and targetEnd 14, so the target is
    // the 10 characters "/qr?text=a".
    const std::size_t targetEnd = request.find(' ', methodEnd + 1);
    const service::Answer answer = service::AnswerRequest(
        std::string_view(request).substr(0, methodEnd),
        std::string_view(request).substr(methodEnd + 1, targetEnd - methodEnd - 1), request.size());
    return HttpAnswer(static_cast<int>(answer.status), std::string(answer.body.begin(), answer.body.end()),
                      answer.contentType);
}

std::string ServiceQrPng(const std::string& text) {
    const auto png = service::RenderQrPng({.text = text});
    // A refusal throws with the service's own reason as the message.
    if (const auto* refusal = std::get_if<service::ErrorAnswer>(&png)) throw std::runtime_error(refusal->reason);
    const auto& bytes = std::get<std::vector<std::uint8_t>>(png);
    return std::string(bytes.begin(), bytes.end());
}

std::optional<std::string> ServiceSymbolText(const std::string& target) {
    const std::size_t question = target.find('?');
    // A target without a query yields nothing, without asking the parser.
    if (question == std::string::npos) return std::nullopt;
    auto parsed = service::ParseQrQuery(std::string_view(target).substr(question + 1));
    if (auto* request = std::get_if<service::RenderRequest>(&parsed)) return std::move(request->text);
    return std::nullopt;
}

}  // namespace testsupport
