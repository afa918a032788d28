#include "payload/request.h"

#include "payload/encoding.h"

namespace payload {

std::string RequestPrefix(RequestKind kind, std::string_view serviceBase) {
    std::string prefix(serviceBase);
    prefix += "/api.php?el=l&m=10&w=300&text=";
    if (kind == RequestKind::TextMessage) prefix += "smsto";
    return prefix;
}

std::string RequestUrl(const PagePlan& plan, std::string_view serviceBase) {
    return RequestPrefix(plan.kind, serviceBase) + EncodePayload(plan.payload);
}

std::string SymbolText(const PagePlan& plan) {
    // The prefix's "smsto" goes out unescaped, and the service decodes it
    // with the payload into the same text parameter.
    const std::string utf8 = AnsiToUtf8(plan.payload);
    return plan.kind == RequestKind::TextMessage ? "smsto" + utf8 : utf8;
}

}  // namespace payload
