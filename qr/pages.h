// The five generator pages' rules: each page's field checks in their order,
// and the payload it builds from its fields. Plain C++, no GUI: the window
// reads its controls, calls these and acts on the outcome.
#pragma once

#include "qr/request.h"

#include <string>
#include <string_view>
#include <variant>

namespace qr {

// A failed field check: shown in a message box with the stop icon.
struct FieldRefusal {
    std::string message;
    std::string title;
    bool operator==(const FieldRefusal&) const = default;
};

// What a click on a page's button comes to: the first failed check's
// refusal, or the plan of the request to make.
using PageOutcome = std::variant<FieldRefusal, PagePlan>;

// The business-card page's fields, in the order of the lines of its payload
// (BuildCardPayload); positional initialisers rely on this order.
struct CardFields {
    std::string name, mobile, qq, wechat, email, jobTitle, employer, address, website;
};

// The payload texts; fields are inserted exactly as typed.
std::string BuildCardPayload(const CardFields& card);
std::string BuildSmsPayload(std::string_view number, std::string_view body);
std::string BuildWifiPayload(std::string_view networkName, std::string_view password);

// Each page's checks in their order, then its plan: the payload built, not
// yet encoded. Texts are in the system code page; multi-line texts carry
// CR LF.
PageOutcome PlanTextQr(std::string_view text);
PageOutcome PlanCardQr(const CardFields& card);
PageOutcome PlanUrlQr(std::string_view address);
PageOutcome PlanSmsQr(std::string_view number, std::string_view body);
PageOutcome PlanWifiQr(std::string_view networkName, std::string_view password);

}  // namespace qr
