// The request a page makes once its checks pass: what it asks the service
// to encode, and the URL that asks for it. Plain C++, no GUI.
#pragma once

#include <string>
#include <string_view>

namespace payload {

// Which request prefix a page uses: TextMessage, the text-message page's,
// puts "smsto" in front of the payload; every other page's is Plain.
enum class RequestKind { Plain, TextMessage };

// What a page asks the service for: its plain payload (in the system code
// page, as the page built it) and the kind of request it goes out as.
struct PagePlan {
    RequestKind kind = RequestKind::Plain;
    std::string payload;
    bool operator==(const PagePlan&) const = default;
};

// serviceBase + "/api.php?el=l&m=10&w=300&text=", with "smsto" appended
// for RequestKind::TextMessage.
std::string RequestPrefix(RequestKind kind, std::string_view serviceBase);

// The URL that asks serviceBase for the plan's picture: RequestPrefix, then
// the payload encoded by EncodePayload.
std::string RequestUrl(const PagePlan& plan, std::string_view serviceBase);

// The bytes the symbol the service draws for the plan holds: the payload as
// UTF-8, after "smsto" for RequestKind::TextMessage. What a picture must read
// back as.
std::string SymbolText(const PagePlan& plan);

}  // namespace payload
