// The five generator pages' rules: each page's field checks and the payload it
// builds, the contact and network-join codes included. Plain C++, no GUI.
#pragma once

#include "payload/request.h"

#include <string>
#include <string_view>
#include <variant>

namespace payload {

// A failed field check: shown in a message box with the stop icon.
struct FieldRefusal {
    std::string message;
    std::string title;
    bool operator==(const FieldRefusal&) const = default;
};

// What a click on a page's button comes to: the first failed check's
// refusal, or the plan of the request to make.
using PageOutcome = std::variant<FieldRefusal, PagePlan>;

// What a user types for a field that has no value.
inline constexpr std::string_view kNoValue = "无";

// The Wi-Fi password box's first content: a hint, never a password.
inline constexpr char kWifiPasswordHint[] = "如果没有密码请输入“无”";

// The business-card page's fields, in the order of the lines of its payload
// (BuildCardPayload); positional initialisers rely on this order.
struct CardFields {
    std::string name, mobile, qq, wechat, email, jobTitle, employer, address, website;
};

// The payload texts; fields are inserted exactly as typed.
std::string BuildCardPayload(const CardFields& card);
std::string BuildSmsPayload(std::string_view number, std::string_view body);
std::string BuildWifiPayload(std::string_view networkName, std::string_view password);

// A vCard 3.0 (CR LF lines BEGIN, VERSION, N, FN, TEL, EMAIL, TITLE, ORG, ADR,
// URL, NOTE "QQ：<qq>\n微信：<wechat>", END); a field exactly kNoValue drops its
// line or NOTE part. Values escaped "\\", "\,", "\;", line breaks as "\n".
std::string BuildContactPayload(const CardFields& card);
// A network a phone joins: "WIFI:T:WPA;S:<name>;P:<password>;;", or, for the
// password kNoValue, the open network "WIFI:T:nopass;S:<name>;;". Each of
// \ ; , " : in name and password gets a backslash in front.
std::string BuildWifiJoinPayload(std::string_view networkName, std::string_view password);

// Each page's checks in their order, then its plan: the payload built, not
// yet encoded. Texts are in the system code page; multi-line texts carry
// CR LF.
PageOutcome PlanTextQr(std::string_view text);
PageOutcome PlanCardQr(const CardFields& card);
PageOutcome PlanUrlQr(std::string_view address);
PageOutcome PlanSmsQr(std::string_view number, std::string_view body);
PageOutcome PlanWifiQr(std::string_view networkName, std::string_view password);

// The page's own checks and messages, then BuildContactPayload or
// BuildWifiJoinPayload as a plain request; the Wi-Fi join also refuses
// kWifiPasswordHint as a password, with the page's password message.
PageOutcome PlanContactQr(const CardFields& card);
PageOutcome PlanWifiJoinQr(std::string_view networkName, std::string_view password);

}  // namespace payload
