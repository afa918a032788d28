#include "payload/pages.h"

#include "msgbox/msgbox.h"
#include "payload/encoding.h"

#include <initializer_list>
#include <optional>

namespace payload {
namespace {

// The labels and messages below are UTF-8 literals, the system code page's
// own form; another system code page would need them converted.
static_assert(kSystemCodePage == CodePage::Utf8);

// One check of a page: a field left empty, or holding `placeholder`, refuses
// with the message.
struct FieldCheck {
    std::string_view field;
    std::string_view message;
    std::string_view title = msgbox::kErrorTitle;
    std::optional<std::string_view> placeholder = std::nullopt;

    bool refuses() const { return field.empty() || field == placeholder; }
};

// Runs the checks in order; the first that refuses ends the plan, and no
// payload is built. Otherwise the payload is built.
template <typename BuildPayload>
PageOutcome PlanPage(std::initializer_list<FieldCheck> checks, RequestKind kind, BuildPayload buildPayload) {
    for (const auto& check : checks) {
        if (check.refuses()) return FieldRefusal{std::string(check.message), std::string(check.title)};
    }
    return PagePlan{kind, std::string(buildPayload())};
}

constexpr std::string_view kCardIncomplete = "请把个人资料填写完整，如果没有请填“无”。";

// The card page's checks, then the payload. The check order differs from the
// order of the card's lines.
template <typename BuildPayload>
PageOutcome PlanCardPage(const CardFields& card, BuildPayload buildPayload) {
    return PlanPage(
        {
            {card.qq, kCardIncomplete},
            {card.name, kCardIncomplete},
            {card.mobile, kCardIncomplete},
            {card.wechat, kCardIncomplete},
            {card.email, kCardIncomplete},
            {card.jobTitle, kCardIncomplete},
            {card.employer, kCardIncomplete},
            {card.address, kCardIncomplete},
            {card.website, kCardIncomplete},
        },
        RequestKind::Plain, buildPayload);
}

// The Wi-Fi page's checks, the password's refusing `passwordPlaceholder` as
// well when there is one, then the payload.
template <typename BuildPayload>
PageOutcome PlanWifiPage(std::string_view networkName, std::string_view password,
                         std::optional<std::string_view> passwordPlaceholder, BuildPayload buildPayload) {
    return PlanPage({{networkName, "请输入网络名称！"},
                     {password, "请输入密码！如果没有密码请输入“无”", msgbox::kErrorTitle, passwordPlaceholder}},
                    RequestKind::Plain, buildPayload);
}

// `text` with a backslash in front of each byte that is one of `special`.
std::string BackslashEscaped(std::string_view text, std::string_view special) {
    std::string escaped;
    for (const char c : text) {
        if (special.find(c) != std::string_view::npos) escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// A vCard 3.0 value: backslash, comma and semicolon escaped, each line break
// (CR LF, LF or CR) written as \n.
std::string VcardText(std::string_view value) {
    std::string escaped;
    for (std::size_t start = 0;;) {
        const std::size_t lineBreak = value.find_first_of("\r\n", start);
        escaped += BackslashEscaped(value.substr(start, lineBreak - start), "\\,;");
        if (lineBreak == std::string_view::npos) return escaped;
        escaped += "\\n";
        start = lineBreak + (value.substr(lineBreak, 2) == "\r\n" ? 2 : 1);
    }
}

// Wi-Fi join codes escape these in the network name and password.
constexpr std::string_view kWifiSpecials = "\\;,\":";

}  // namespace

std::string BuildCardPayload(const CardFields& card) {
    std::string payload;
    payload.append("这是来自").append(card.name).append("的名片！\r\n");
    payload.append("手机：").append(card.mobile).append("\r\n");
    payload.append("QQ：").append(card.qq).append("\r\n");
    payload.append("微信：").append(card.wechat).append("\r\n");
    payload.append("邮箱：").append(card.email).append("\r\n");
    payload.append("职位：").append(card.jobTitle).append("\r\n");
    payload.append("单位：").append(card.employer).append("\r\n");
    payload.append("联系地址：").append(card.address).append("\r\n");
    payload.append("网址：").append(card.website);
    return payload;
}

std::string BuildSmsPayload(std::string_view number, std::string_view body) {
    std::string payload(":");
    payload.append(number).append(":").append(body);
    return payload;
}

std::string BuildWifiPayload(std::string_view networkName, std::string_view password) {
    std::string payload("网络名称：");
    payload.append(networkName).append("，密码：").append(password);
    return payload;
}

// N takes the name as the family name, TEL is the cell and ADR a work address
// with the address as its street; NOTE goes when both its parts do.
std::string BuildContactPayload(const CardFields& card) {
    std::string vcard = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
    const auto addLine = [&](std::string_view field, std::string_view head, std::string_view tail = {}) {
        if (field != kNoValue) vcard.append(head).append(VcardText(field)).append(tail).append("\r\n");
    };
    addLine(card.name, "N:", ";;;;");
    addLine(card.name, "FN:");
    addLine(card.mobile, "TEL;TYPE=CELL:");
    addLine(card.email, "EMAIL:");
    addLine(card.jobTitle, "TITLE:");
    addLine(card.employer, "ORG:");
    addLine(card.address, "ADR;TYPE=WORK:;;", ";;;;");
    addLine(card.website, "URL:");
    // QQ and WeChat have no property of their own that phones show.
    std::string note;
    const auto addNote = [&](std::string_view field, std::string_view label) {
        if (field == kNoValue) return;
        if (!note.empty()) note += "\\n";
        note.append(label).append(VcardText(field));
    };
    addNote(card.qq, "QQ：");
    addNote(card.wechat, "微信：");
    if (!note.empty()) vcard.append("NOTE:").append(note).append("\r\n");
    vcard += "END:VCARD\r\n";
    return vcard;
}

std::string BuildWifiJoinPayload(std::string_view networkName, std::string_view password) {
    const std::string name = BackslashEscaped(networkName, kWifiSpecials);
    if (password == kNoValue) return "WIFI:T:nopass;S:" + name + ";;";
    return "WIFI:T:WPA;S:" + name + ";P:" + BackslashEscaped(password, kWifiSpecials) + ";;";
}

PageOutcome PlanTextQr(std::string_view text) {
    return PlanPage({{text, "生成失败！请输入文本内容！", "错误！"}}, RequestKind::Plain, [&] { return text; });
}

PageOutcome PlanCardQr(const CardFields& card) {
    return PlanCardPage(card, [&] { return BuildCardPayload(card); });
}

PageOutcome PlanUrlQr(std::string_view address) {
    return PlanPage({{address, "请输入网址！"}}, RequestKind::Plain, [&] { return address; });
}

PageOutcome PlanSmsQr(std::string_view number, std::string_view body) {
    // The body is checked first although the number leads the payload.
    return PlanPage({{body, "请输入短信内容！"}, {number, "请输入电话号码！"}}, RequestKind::TextMessage,
                    [&] { return BuildSmsPayload(number, body); });
}

PageOutcome PlanWifiQr(std::string_view networkName, std::string_view password) {
    return PlanWifiPage(networkName, password, std::nullopt, [&] { return BuildWifiPayload(networkName, password); });
}

PageOutcome PlanContactQr(const CardFields& card) {
    return PlanCardPage(card, [&] { return BuildContactPayload(card); });
}

// The hint refused as a password: no network has it, and the phone would fail to join.
PageOutcome PlanWifiJoinQr(std::string_view networkName, std::string_view password) {
    return PlanWifiPage(networkName, password, kWifiPasswordHint,
                        [&] { return BuildWifiJoinPayload(networkName, password); });
}

}  // namespace payload
